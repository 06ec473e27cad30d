// f34 (download a file) and f38 (ask an address) over DownloadFile.
#include <windows.h>

#include <string>

#include "engine/core/text_routines.h"
#include "engine/core/variables.h"
#include "engine/kest/builtins/builtin_exports.h"
#include "engine/kest/builtins/builtin_support.h"
#include "engine/kest/builtins/download.h"
#include "engine/kest/dll/engine_state.h"

namespace {

std::string Field(const std::string& text, size_t* at, bool rest) {
  if (*at > text.size()) return std::string();
  size_t end = rest ? std::string::npos : text.find('\x7f', *at);
  std::string f = text.substr(*at, end == std::string::npos ? std::string::npos : end - *at);
  *at = end == std::string::npos ? text.size() + 1 : end + 1;
  return f;
}

std::string Expand(const std::string& text) {
  char out[256];
  engine::ExpandVariables(out, text.c_str(), sizeof out);
  return out;
}

}  // namespace

// DownloadToFile: flags; source; target (the rest). Bit 0 of the flags
// shows a failure with Retry; without it the failure is only written to
// INSTALL_RESULT.
extern "C" int32_t f34(contract::CompactDllCallParams* params) {
  if (params->runMode == 1) return 0;
  std::string text = params->parameterString ? params->parameterString : "";
  size_t at = 0;
  int32_t flags = engine::ReadLong(Field(text, &at, false).c_str());
  std::string source = Expand(Field(text, &at, false));
  std::string target = Expand(Field(text, &at, true));
  int32_t r = kest::DownloadFile(source.c_str(), target.c_str(), -1 - flags, 0, 0, 0, nullptr);
  if (r == kest::kNoDownloadHelper) {
    // No helper: message 15 with error 11 in INSTALL_RESULT, as a failed
    // download without the dialog.
    char number[16];
    wsprintfA(number, "%d", 11);
    const char* m = kest::StandardMessage(15, "Could not communicate to the network server, error %d.");
    std::string t = m;
    size_t p = t.find("%d");
    if (p != std::string::npos) t.replace(p, 2, number);
    engine::SetVariable("INSTALL_RESULT", t.c_str());
  }
  return r != 0 ? 1 : 0;
}

// QueryUrl: address; text variable; result variable; two more variables.
extern "C" int32_t f38(contract::CompactDllCallParams* params) {
  std::string text = params->parameterString ? params->parameterString : "";
  size_t at = 0;
  std::string address = Field(text, &at, false);
  std::string textVar = Field(text, &at, false);
  std::string resultVar = Field(text, &at, false);
  std::string var4 = Field(text, &at, false);
  std::string var5 = Field(text, &at, false);
  char reason[2048] = "";
  int32_t r = kest::DownloadFile(address.c_str(), nullptr, 0, 0, 0, 0, reason);
  DeleteFileA("C:\\~QMHTTP1.TMP");
  reason[sizeof reason - 1] = '\0';
  if (!textVar.empty()) kest::builtins::StoreVariable(textVar.c_str(), reason);
  char number[16];
  wsprintfA(number, "%d", r);
  if (!resultVar.empty()) kest::builtins::StoreVariable(resultVar.c_str(), number);
  if (!var4.empty()) kest::builtins::StoreVariable(var4.c_str(), "");
  if (!var5.empty()) kest::builtins::StoreVariable(var5.c_str(), "");
  return 0;
}
