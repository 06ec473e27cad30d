#include "test_context.h"

#include <fstream>
#include <sstream>

#include "engine/kest/dll/package_access.h"
#include "engine/kest/logic/message_style.h"

namespace {

std::vector<TestContext::Attempt> g_attempts;
int g_calls = 0;

// The counter keeps running past the end of the script. With two attempts, a third call writes
// nothing, returns 0 and leaves Calls() at 3.
int32_t __stdcall ScriptedInflate(int32_t, int32_t output, int32_t, uint32_t*) {
  size_t i = size_t(g_calls++);
  if (i < g_attempts.size()) g_attempts[i](kest::Ctx(), output);
  return 0;
}

LRESULT CALLBACK BackgroundProc(HWND w, UINT m, WPARAM wp, LPARAM lp) {
  // The window exists before the constructor sets g.ctx, so the pointer is tested first.
  if (m == WM_TIMER && wp == kest::kWaitTimerId && kest::g.ctx) kest::g.ctx->waitFlag = 0;
  return DefWindowProcA(w, m, wp, lp);
}

}  // namespace

TestContext::TestContext() {
  // A window class name can be registered once per process, while each test builds its own
  // context.
  static bool registered = false;
  if (!registered) {
    WNDCLASSA wc = {};
    wc.lpfnWndProc = BackgroundProc;
    wc.hInstance = GetModuleHandleA(nullptr);
    wc.lpszClassName = "KestTestBackground";
    RegisterClassA(&wc);
    registered = true;
  }
  ctx_.hwndMain = CreateWindowExA(0, "KestTestBackground", "Test Setup", WS_POPUP, 0, 0, 800,
                                  600, nullptr, nullptr, GetModuleHandleA(nullptr), nullptr);
  ctx_.hInstance = GetModuleHandleA(nullptr);
  ctx_.packageFile = -1;
  ctx_.clientWidth = 800;
  ctx_.clientHeight = 600;
  ctx_.inflateEntry = ScriptedInflate;
  for (int i = 0; i < 54; ++i) table_[i] = messages_[i].c_str();
  static const std::pair<int, const char*> kTexts[] = {
      {kest::kMsgErrorTitle, "Error"},     {kest::kMsgInstallTitle, "Install"},
      {kest::kMsgOk, "OK"},                {kest::kMsgCancel, "Cancel"},
      {kest::kMsgInstalling, "Installing"}, {kest::kMsgYes, "Yes"},
      {kest::kMsgNo, "No"},                {kest::kMsgAbort, "Abort"},
      {kest::kMsgRetry, "Retry"},          {kest::kMsgIgnore, "Ignore"},
      {kest::kMsgResume, "&Resume"},       {kest::kMsgExitSetup, "E&xit Setup"},
      {kest::kMsgCorrupt, "Corrupt installation file!"},
      {kest::kMsgQuitConfirm, "Are you sure you want to quit?"},
      {kest::kMsgIoError, "An I/O error occurred while installing a file."}};
  for (auto& t : kTexts) messages_[t.first] = t.second;
  // Assigning a string can move its text, so the pointers are taken again.
  for (int i = 0; i < 54; ++i) table_[i] = messages_[i].c_str();
  ctx_.messageTable = table_;
  // The reset comes before the pointers are filled in, so it cannot undo them.
  kest::ResetEngineState();
  kest::g.ctx = &ctx_;
  kest::g.module = GetModuleHandleA(nullptr);
  kest::g.hwndMain = static_cast<HWND>(ctx_.hwndMain);
}

TestContext::~TestContext() {
  DestroyWindow(static_cast<HWND>(ctx_.hwndMain));
  kest::ResetEngineState();
}

void TestContext::ScriptInflate(std::vector<Attempt> attempts) {
  g_attempts = std::move(attempts);
  g_calls = 0;
}

int TestContext::Calls() { return g_calls; }

void EmitBytes(StubContext& c, int32_t output, const std::string& bytes) {
  // Memory output moves the target pointer and leaves both byte counters alone.
  if (c.memoryTarget) {
    memcpy(c.memoryTarget, bytes.data(), bytes.size());
    c.memoryTarget += bytes.size();
    return;
  }
  if (c.headerFlags & (1u << 16)) c.progressBytes += int32_t(bytes.size());
  c.bytesWritten += int32_t(bytes.size());
  FileWrite(output, bytes.data(), uint32_t(bytes.size()));
}

std::string ReadWholeFile(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  std::stringstream s;
  s << f.rdbuf();
  return s.str();
}

std::string TempPath(const char* name) {
  char dir[MAX_PATH];
  GetTempPathA(sizeof dir, dir);
  return std::string(dir) + name;
}
