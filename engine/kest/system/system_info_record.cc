/*
 * Answers one question about the machine, chosen by a selector byte, as text in a script variable.
 * The registered executor passes engine::g_ip to GetSystemInfoRecord, which splits the record,
 * expands the parameter, has QuerySystemInfo fill a local buffer and then copies that text to the
 * variable. QuerySystemInfo empties its output first, so a helper that gives up early leaves empty
 * text. Output buffers hold kValueSize bytes, terminator included.
 */
#include "engine/kest/system/system_info_record.h"

#include <windows.h>

#include "engine/core/interpreter.h"
#include "engine/core/script_format.h"
#include "engine/core/variables.h"
#include "engine/kest/dll/engine_state.h"
#include "engine/kest/install/file_versions.h"
#include "engine/kest/system/file_primitives.h"
#include "engine/kest/system/free_space.h"
#include "engine/kest/system/path_convert.h"
#include "engine/kest/system/system_info_text.h"
#include "engine/kest/system/system_services.h"
#include "engine/kest/system/windows_version.h"

namespace kest {
namespace {

constexpr uint32_t kValueSize = 256;

char UpperLetter(char c) { return c >= 'a' && c <= 'z' ? char(c - 'a' + 'A') : c; }

bool IsDriveLetter(char c) {
  c = UpperLetter(c);
  return c >= 'A' && c <= 'Z';
}

// The lowest matching letter wins; without a match out keeps the empty string it came with.
void FirstDriveOfKind(uint32_t kind, char* out) {
  for (int d = 0; d < 26; ++d) {
    if (GetDriveKind(d) == kind) {
      out[0] = char('A' + d);
      out[1] = ':';
      out[2] = 0;
      return;
    }
  }
}

void ReadOwnerValue(const char* name, char* out) {
  HKEY key;
  if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, OwnerKeyName(WindowsVersion().WinNT), 0, KEY_QUERY_VALUE,
                    &key) != ERROR_SUCCESS)
    return;
  // One byte is held back because a registry string may be stored without its terminator, which is
  // then added at out[bytes]. A value longer than 255 bytes makes the query fail and gives empty
  // text.
  DWORD type = 0, bytes = kValueSize - 1;
  if (RegQueryValueExA(key, name, nullptr, &type, reinterpret_cast<BYTE*>(out), &bytes) ==
          ERROR_SUCCESS &&
      (type == REG_SZ || type == REG_EXPAND_SZ))
    out[bytes < kValueSize ? bytes : kValueSize - 1] = 0;
  else
    out[0] = 0;
  RegCloseKey(key);
}

void FileStamp(const char* path, bool fourDigitYear, char* out) {
  // The open shares reading only, so a file that another process holds open for writing yields no
  // stamp.
  int32_t h = OpenFileHandle(path, kOpenRead, false);
  if (h < 0) return;
  uint16_t date, time;
  if (GetFileDosTime(h, &date, &time)) FormatDosStampText(out, kValueSize, date, time, fourDigitYear);
  CloseFileHandle(h);
}

void FileSize(const char* path, char* out) {
  int32_t h = OpenFileHandle(path, kOpenRead, false);
  if (h < 0) return;
  // The position at the end is the size, in 64 bits, so files beyond 4 GB are measured too.
  int64_t size = SeekFile(h, 0, 2);
  if (size >= 0) FormatUnsignedText(out, kValueSize, uint64_t(size));
  CloseFileHandle(h);
}

void FileVersion(const char* parameter, char* out) {
  // ConvertPathName rewrites its argument, so it gets a copy. Its result can be ignored: a path
  // that cannot be converted stays as it was and is used in that form.
  char path[kConvertPathSize];
  lstrcpynA(path, parameter, sizeof path);
  ConvertPathName(path, false);
  VersionStamp stamp;
  if (ReadFileVersion(path, &stamp) == 0)
    FormatFileVersionText(out, kValueSize, stamp.versionMS, stamp.versionLS);
}

}  // namespace

void QuerySystemInfo(uint8_t selector, const char* p, char* out) {
  out[0] = 0;
  switch (selector) {
    case kInfoDateTime:
    case kInfoDateTimeFullYear:
      FormatDateTime(out, true, selector == kInfoDateTimeFullYear);
      break;
    case kInfoWindowsVersion:
    case kInfoServicePack: {
      OSVERSIONINFOA v = {};
      // GetVersionExA fails unless the structure's size is filled in first.
      v.dwOSVersionInfoSize = sizeof v;
      if (!GetVersionExA(&v)) break;
      if (selector == kInfoWindowsVersion)
        FormatWindowsVersionText(out, kValueSize, v.dwMajorVersion, v.dwMinorVersion,
                                 v.dwBuildNumber);
      else
        ServicePackText(out, kValueSize, v.szCSDVersion);
      break;
    }
    case kInfoDosVersion:
      FormatDosVersionText(out, kValueSize, GetVersion());
      break;
    case kInfoMemoryKb: {
      MEMORYSTATUS m = {};
      m.dwLength = sizeof m;
      GlobalMemoryStatus(&m);
      FormatUnsignedText(out, kValueSize, uint32_t(m.dwTotalPhys >> 10));
      break;
    }
    case kInfoFileDateTime:
    case kInfoFileDateTimeFullYear:
      FileStamp(p, selector == kInfoFileDateTimeFullYear, out);
      break;
    case kInfoFileVersion:
      FileVersion(p, out);
      break;
    case kInfoRegisteredOwner:
      ReadOwnerValue("RegisteredOwner", out);
      break;
    case kInfoRegisteredOrganization:
      ReadOwnerValue("RegisteredOrganization", out);
      break;
    case kInfoDriveKind:
      if (IsDriveLetter(p[0])) {
        // GetDriveKind counts from 0, so d: becomes 3. A kind without a letter gives 0, which
        // leaves the text empty.
        out[0] = DriveKindLetter(GetDriveKind(UpperLetter(p[0]) - 'A'));
        out[1] = 0;
      }
      break;
    case kInfoFirstNetworkDrive:
      FirstDriveOfKind(kDriveRemote, out);
      break;
    case kInfoFirstCdRomDrive:
      FirstDriveOfKind(kDriveCdRom, out);
      break;
    case kInfoRemoteName: {
      char remote[kValueSize];
      // With N: connected to \\srv\pub, N:\docs gives \\srv\pub\docs. Without a connection the
      // parameter itself is the answer.
      if (IsDriveLetter(p[0]) && p[1] == ':' && GetDriveConnection(UpperLetter(p[0]), remote, sizeof remote))
        JoinRemoteName(out, kValueSize, remote, p);
      else
        lstrcpynA(out, p, kValueSize);
      break;
    }
    case kInfoPackagePath:
      if (g.ctx && g.ctx->packagePath) lstrcpynA(out, g.ctx->packagePath, kValueSize);
      break;
    case kInfoFileSize:
      FileSize(p, out);
      break;
    case kInfoVolumeSerial: {
      uint32_t serial;
      // ReadVolumeSerial counts from 1, unlike GetDriveKind, hence the + 1. Its bool result tells
      // a failed read from a serial of 0.
      if (IsDriveLetter(p[0]) && ReadVolumeSerial(UpperLetter(p[0]) - 'A' + 1, &serial))
        FormatVolumeSerialText(out, kValueSize, serial);
      break;
    }
    case kInfoVolumeLabel: {
      FindRecord r;
      // A label search leaves no handle open, so no FindCloseEntry is needed.
      if (FindFirstEntry(p, kFindVolumeLabel, &r) == 0) LabelFromSearchName(out, kValueSize, r.name);
      break;
    }
    case kInfoNetworkUser:
      GetNetworkUserName(out, p);
      break;
    case kInfoFreeSpaceKb:
      // The parameter is not null here, so drive index 0 goes unused. A path whose root cannot be
      // formed yields the text 0, not an empty one.
      FormatUnsignedText(out, kValueSize, GetFreeDiskSpaceKb(p, 0));
      break;
    default:
      break;  // 11 and above 21: nothing
  }
}

int GetSystemInfoRecord(const uint8_t* record) {
  uint8_t selector = record[1];
  const char* name = reinterpret_cast<const char*>(record + 2);
  // A name AB fills bytes 2 to 4 with its terminator, so its parameter starts at byte 5.
  const char* parameter = name + lstrlenA(name) + 1;
  char* slot = engine::GetOrCreateVariable(name);
  if (!slot) return engine::kContinue;
  slot[0] = 0;
  char expanded[kValueSize];
  engine::ExpandVariables(expanded, parameter, sizeof expanded);
  char value[kValueSize];
  QuerySystemInfo(selector, expanded, value);
  // No slot address is held across the queries.
  slot = engine::GetOrCreateVariable(name);
  if (slot) lstrcpynA(slot, value, kValueSize);
  return engine::kContinue;
}

namespace {
int SystemInfoExecutor() { return GetSystemInfoRecord(engine::g_ip); }
}  // namespace

void RegisterSystemInfoExecutor() {
  engine::RegisterRecordExecutor(engine::kOpGetSystemInfo, SystemInfoExecutor);
}

}  // namespace kest
