// A stand-in for the installer stub, for the launcher's tests and the demo.
// Records what the launcher handed it into the file named by QM_STANDIN_LOG,
// as key=value lines:
//   cmdhex     the whole command line, hex
//   copy       its first token (the stub copy's path)
//   exists     1 when that file exists while the stub runs
//   short      1 when that path is already its own short form
//   image_ok   1 when the package file holds this image at the image offset
//   flags      headerFlags read at imageOffset + stubImageSize, hex
// and ends with the exit code in QM_STANDIN_EXIT (default 0). No C runtime,
// like the real stub.
#include <windows.h>

#include "launcher/stub_command_line.h"
#include "stub/layout/package_layout.h"

extern "C" const volatile layout::StubSizeMarker g_stubSize = {{LAYOUT_STUB_SIZE_TAG}, 0};

extern "C" void* memset(void* d, int c, size_t n) {
  unsigned char* p = static_cast<unsigned char*>(d);
  while (n--) *p++ = static_cast<unsigned char>(c);
  return d;
}

namespace {

// No C runtime runs constructors of globals: the writer is made in Run().
char g_log[8192];
launcher::BoundedText* g_outp;

void Hex(const unsigned char* p, size_t n) {
  const char* digits = "0123456789ABCDEF";
  for (size_t i = 0; i < n; ++i) {
    g_outp->AppendChar(digits[p[i] >> 4]);
    g_outp->AppendChar(digits[p[i] & 15]);
  }
}

void Line(const char* key, const char* value) {
  g_outp->Append(key);
  g_outp->AppendChar('=');
  g_outp->Append(value);
  g_outp->AppendChar('\n');
}

bool Same(const char* a, const char* b) {
  while (*a && *a == *b) ++a, ++b;
  return *a == *b;
}

bool ReadAt(HANDLE f, DWORD offset, void* buf, DWORD n) {
  DWORD got = 0;
  return SetFilePointer(f, LONG(offset), nullptr, FILE_BEGIN) == offset &&
         ReadFile(f, buf, n, &got, nullptr) && got == n;
}

// Checks the package file against the offsets in the command line: the
// image must stand at imageOffset, the header behind it.
void RecordPackage(const char* cmd) {
  const char* marker = nullptr;
  for (const char* p = cmd; *p; ++p)
    if (*p == launcher::kMarker) marker = p;  // the launcher's marker is the last
  if (!marker) return;
  DWORD offset = 0;
  const char* p = marker + 1;
  while (*p >= '0' && *p <= '9') offset = offset * 10 + DWORD(*p++ - '0');
  if (*p != ' ') return;
  const char* packagePath = p + 1;

  char own[MAX_PATH];
  unsigned char mine[64], there[64], header[5];
  bool imageOk = false, flagsOk = false;
  DWORD n = GetModuleFileNameA(nullptr, own, MAX_PATH);
  HANDLE self = n && n < MAX_PATH ? CreateFileA(own, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                                OPEN_EXISTING, 0, nullptr)
                                  : INVALID_HANDLE_VALUE;
  HANDLE pkg = CreateFileA(packagePath, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
  if (self != INVALID_HANDLE_VALUE && pkg != INVALID_HANDLE_VALUE) {
    if (ReadAt(self, 0, mine, sizeof mine) && ReadAt(pkg, offset, there, sizeof there)) {
      imageOk = true;
      for (DWORD i = 0; i < sizeof mine; ++i)
        if (mine[i] != there[i]) imageOk = false;
    }
    flagsOk = ReadAt(pkg, offset + g_stubSize.stubImageSize, header, sizeof header);
  }
  if (self != INVALID_HANDLE_VALUE) CloseHandle(self);
  if (pkg != INVALID_HANDLE_VALUE) CloseHandle(pkg);
  Line("image_ok", imageOk ? "1" : "0");
  if (flagsOk) {
    unsigned char be[4] = {header[4], header[3], header[2], header[1]};
    g_outp->Append("flags=");
    Hex(be, 4);
    g_outp->AppendChar('\n');
  }
}

UINT Run() {
  char logPath[MAX_PATH];
  DWORD n = GetEnvironmentVariableA("QM_STANDIN_LOG", logPath, MAX_PATH);
  if (n == 0 || n >= MAX_PATH) return 3;

  launcher::BoundedText out(g_log, sizeof g_log);
  g_outp = &out;
  const char* cmd = GetCommandLineA();
  g_outp->Append("cmdhex=");
  Hex(reinterpret_cast<const unsigned char*>(cmd), launcher::TextLength(cmd));
  g_outp->AppendChar('\n');

  // The first token: the launcher quotes it only when it holds a blank.
  char copy[MAX_PATH];
  launcher::BoundedText c(copy, sizeof copy);
  const char* p = cmd;
  if (*p == '"') {
    for (++p; *p && *p != '"'; ++p) c.AppendChar(*p);
  } else {
    for (; *p && *p != ' '; ++p) c.AppendChar(*p);
  }
  Line("copy", copy);
  Line("exists", GetFileAttributesA(copy) != INVALID_FILE_ATTRIBUTES ? "1" : "0");
  char shortPath[MAX_PATH];
  DWORD s = GetShortPathNameA(copy, shortPath, MAX_PATH);
  Line("short", s && s < MAX_PATH && Same(shortPath, copy) ? "1" : "0");
  RecordPackage(cmd);

  HANDLE log = CreateFileA(logPath, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (log == INVALID_HANDLE_VALUE) return 4;
  DWORD written = 0;
  WriteFile(log, g_log, DWORD(g_outp->length()), &written, nullptr);
  CloseHandle(log);

  char code[16];
  UINT exitCode = 0;
  n = GetEnvironmentVariableA("QM_STANDIN_EXIT", code, sizeof code);
  if (n && n < sizeof code)
    for (const char* q = code; *q >= '0' && *q <= '9'; ++q) exitCode = exitCode * 10 + UINT(*q - '0');
  return exitCode;
}

}  // namespace

extern "C" void WINAPI StandinMain() { ExitProcess(Run()); }
