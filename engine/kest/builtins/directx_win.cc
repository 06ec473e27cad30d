// f30, InstallDirectX: the DirectX set-up library's DirectXSetup run from
// the library's own folder.
#include <windows.h>

#include <string>

#include "engine/contract/bounded_string.h"
#include "engine/core/text_routines.h"
#include "engine/core/variables.h"
#include "engine/kest/builtins/builtin_exports.h"
#include "engine/kest/dll/core_seam.h"
#include "engine/kest/dll/engine_state.h"
#include "engine/kest/dll/message_dialog.h"
#include "engine/kest/install/file_helpers.h"

namespace {

// The built-in reads its fields, adjusts the flags, loads the named library with its folder as the
// current directory, and calls the set-up export. Only a library that cannot be loaded gives 1;
// set-up errors go to the install log and the script continues. The current directory belongs to
// the whole process, so it is restored on both ways out after the change.
typedef int(WINAPI* DirectXSetupFn)(HWND, LPSTR, DWORD);
constexpr int kMissingExport = -999;

// After the last field the position is one past the text's length, so further calls give empty
// strings and trailing fields may be left out.
std::string Field(const std::string& text, size_t* at) {
  if (*at > text.size()) return std::string();
  size_t end = text.find('\x7f', *at);
  if (end == std::string::npos) end = text.size();
  std::string f = text.substr(*at, end - *at);
  *at = end + 1;
  return f;
}

std::string Expand(const std::string& text) {
  char out[256];
  engine::ExpandVariables(out, text.c_str(), sizeof out);
  return out;
}

}  // namespace

// flags; source directory; set-up library; flags override.
extern "C" int32_t f30(contract::CompactDllCallParams* params) {
  std::string text = params->parameterString ? params->parameterString : "";
  size_t at = 0;
  uint32_t flags = uint32_t(engine::ReadLong(Field(text, &at).c_str()));
  std::string source = Field(text, &at), library = Field(text, &at), override = Field(text, &at);
  // An override that is empty or begins with "0" leaves the first field's flags in force.
  if (!override.empty() && override[0] != '0') flags = uint32_t(engine::ReadLong(override.c_str()));
  // Bit 0x40 is passed on as 0x200, so 0x41 becomes 0x201.
  if (flags & 0x40) flags = (flags & ~0x40u) | 0x200u;
  // Bits 0x80, 0x40000000 and 0x80000000 do not count as work: flags of 0x80 alone end here.
  if ((flags & 0x3FFFFF7Fu) == 0 || params->runMode == 1) return 0;
  source = Expand(source);
  library = Expand(library);
  char saved[256] = "";
  DWORD n = GetCurrentDirectoryA(sizeof saved, saved);
  // An empty string marks a directory that could not be read, and nothing is restored then.
  if (n == 0 || n >= sizeof saved) saved[0] = '\0';
  size_t slash = library.rfind('\\');
  // The backslash is kept: "D:\x.dll" must give the root "D:\", as "D:" alone means that drive's
  // current folder.
  if (slash != std::string::npos) SetCurrentDirectoryA(library.substr(0, slash + 1).c_str());
  HMODULE m = LoadLibraryA(library.c_str());
  if (!m) {
    contract::BoundedString<1024> message;
    kest::FormatMessageWith(6, "%s", library.c_str(), &message);
    kest::ShowErrorMessage(message.c_str());
    if (saved[0]) SetCurrentDirectoryA(saved);
    return 1;
  }
  auto setup = reinterpret_cast<DirectXSetupFn>(reinterpret_cast<void*>(GetProcAddress(m, "DirectXSetup")));
  if (!setup)
    setup = reinterpret_cast<DirectXSetupFn>(reinterpret_cast<void*>(GetProcAddress(m, "DirectXSetupA")));
  // The export takes a writable string, hence the address of the first character, which is valid
  // for an empty source too. A missing export yields a negative number and is logged like a set-up
  // error.
  int r = setup ? setup(kest::g.hwndMain, &source[0], flags) : kMissingExport;
  if (r < 0) {
    char line[96];
    wsprintfA(line, "DirectX: Could not install, error %d.", r);
    kest::seam::WriteInstallLogLine(line);
  }
  if (r == 1) engine::SetVariable("RESTART", "S");
  // Released only after the result has been used and the call is over.
  FreeLibrary(m);
  if (saved[0]) SetCurrentDirectoryA(saved);
  return 0;
}
