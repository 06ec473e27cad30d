// Helper of the whole-setup tests, run under Wine:
//   qmwhole_tool tlb PATH   writes a small type library (fixed GUID) to PATH
//   qmwhole_tool lnk PATH   prints the fields of a shortcut, one per line
#define WIN32_LEAN_AND_MEAN
#include <windows.h>
#include <objbase.h>
#include <oleauto.h>
#include <shlobj.h>
#include <shobjidl.h>
#include <stdio.h>
#include <string.h>

namespace {

// {5A0C1E3B-7D2F-4C61-9B8E-2F1D3C4B5A69}
const GUID kLibGuid = {0x5a0c1e3b, 0x7d2f, 0x4c61, {0x9b, 0x8e, 0x2f, 0x1d, 0x3c, 0x4b, 0x5a, 0x69}};

void Widen(const char* text, wchar_t* out, int size) {
  // The length of -1 makes the terminator part of the conversion, and size counts wide characters.
  // Text that doesn't fit fails as a whole and leaves an empty string, not a shortened path.
  if (MultiByteToWideChar(CP_ACP, 0, text, -1, out, size) == 0) out[0] = 0;
}

int WriteTypeLib(const char* path) {
  wchar_t wide[MAX_PATH];
  Widen(path, wide, MAX_PATH);
  ICreateTypeLib2* lib = nullptr;
  if (FAILED(CreateTypeLib2(SYS_WIN32, wide, &lib))) return 2;
  wchar_t name[] = L"QmWholeLib";
  // The chain stops at the first failure, so SaveAllChanges, which writes the file, runs only when
  // the library's attributes are all set. Exit code 3 then tells this from 2, where the library
  // could not be created at all.
  bool ok = SUCCEEDED(lib->SetGuid(kLibGuid)) && SUCCEEDED(lib->SetName(name)) &&
            SUCCEEDED(lib->SetVersion(1, 0)) && SUCCEEDED(lib->SetLcid(0)) &&
            SUCCEEDED(lib->SaveAllChanges());
  lib->Release();
  return ok ? 0 : 3;
}

// Returns -1 when the file can't be opened or is shorter than the 0x4C-byte header. The field is
// little-endian: bytes 03 00 00 00 at 0x3C give 3.
int HeaderShowCommand(const char* path) {
  HANDLE f = CreateFileA(path, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
  if (f == INVALID_HANDLE_VALUE) return -1;
  unsigned char header[0x4C];
  DWORD got = 0;
  BOOL ok = ReadFile(f, header, sizeof header, &got, nullptr);
  CloseHandle(f);
  if (!ok || got != sizeof header) return -1;
  return header[0x3C] | header[0x3D] << 8 | header[0x3E] << 16 | header[0x3F] << 24;
}

int ReadLink(const char* path) {
  if (FAILED(CoInitialize(nullptr))) return 2;
  IShellLinkA* link = nullptr;
  IPersistFile* file = nullptr;
  // Stays 3 unless the link loads and its fields are printed, so a failure in creating the object,
  // getting IPersistFile or loading shares one exit code.
  int rc = 3;
  if (SUCCEEDED(CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkA,
                                 reinterpret_cast<void**>(&link))) &&
      SUCCEEDED(link->QueryInterface(IID_IPersistFile, reinterpret_cast<void**>(&file)))) {
    wchar_t wide[MAX_PATH];
    Widen(path, wide, MAX_PATH);
    if (SUCCEEDED(file->Load(wide, STGM_READ))) {
      char text[1024];
      int number = 0;
      WORD key = 0;
      // Cleared before each getter, so that one that fails prints an empty field and not the
      // previous field's text.
      text[0] = 0;
      // SLGP_RAWPATH keeps environment variables in the target unexpanded.
      link->GetPath(text, sizeof text, nullptr, SLGP_RAWPATH);
      printf("target=%s\n", text);
      text[0] = 0;
      link->GetArguments(text, sizeof text);
      printf("arguments=%s\n", text);
      text[0] = 0;
      link->GetWorkingDirectory(text, sizeof text);
      printf("directory=%s\n", text);
      text[0] = 0;
      link->GetDescription(text, sizeof text);
      printf("description=%s\n", text);
      text[0] = 0;
      link->GetIconLocation(text, sizeof text, &number);
      printf("icon=%s,%d\n", text, number);
      // Wine's link object reads every show command back as 1: the file's
      // header holds the one saved.
      printf("show=%d\n", HeaderShowCommand(path));
      link->GetHotkey(&key);
      // The low byte is the virtual key, the high byte the modifiers: Ctrl+Alt+A is 0x0641,
      // printed as 1601.
      printf("hotkey=%u\n", static_cast<unsigned>(key));
      rc = 0;
    }
  }
  // Both interfaces must be released before CoUninitialize; each is still null if its step was not
  // reached or failed.
  if (file) file->Release();
  if (link) link->Release();
  CoUninitialize();
  return rc;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) return 1;
  if (strcmp(argv[1], "tlb") == 0) return WriteTypeLib(argv[2]);
  if (strcmp(argv[1], "lnk") == 0) return ReadLink(argv[2]);
  return 1;
}
