// Edit Registry (0x0A): sets a value or creates a key from the script's
// text after reading what was there for the log, or deletes a value or a
// key tree; mirrors changes under HKEY_CURRENT_USER for per-user replay.
#include <windows.h>

#include "engine/contract/bounded_string.h"
#include "engine/core/interpreter.h"
#include "engine/core/script_format.h"
#include "engine/core/variables.h"
#include "engine/kest/dll/core_seam.h"
#include "engine/kest/dll/engine_state.h"
#include "engine/kest/log/install_log.h"
#include "engine/kest/records/records_family.h"
#include "engine/kest/records/registry.h"
#include "engine/kest/records/run_marks.h"

namespace kest {
namespace {

constexpr uint8_t kRootMask = 0x1F;
constexpr uint8_t kKeepExisting = 0x20;
constexpr uint8_t kKeyOnly = 0x40;
constexpr uint8_t kDelete = 0x80;
constexpr uint32_t kCurrentUser = 1, kLocalMachine = 2;
constexpr uint32_t kKeySize = 512, kNameSize = 256, kFormerSize = 1024;
constexpr uint32_t kDataSize = engine::kLargeTextSize;

char g_data[kDataSize];

const char* NextString(const char* s) { return s + lstrlenA(s) + 1; }

// The value names of the per-user mirror: a former value under its own name
// (one more "*" when it begins with one), an absent one under "*1" + name.
void MirrorNames(const char* name, contract::BoundedString<kNameSize + 2>* existed,
                 contract::BoundedString<kNameSize + 2>* absent) {
  if (name[0] == '*') existed->AppendChar('*');
  existed->Append(name);
  absent->Append("*1");
  absent->Append(name);
}

void WritePerUserMirror(const char* key, const char* name, bool keyOnly, uint8_t type,
                        const char* data, uint32_t size, bool existed, const char* former,
                        char formerDigit) {
  contract::BoundedString<kKeySize * 2> mirror;
  if (!mirror.Append("Software\\Kest Solutions\\PUXUser\\") ||
      !mirror.Append(engine::g_header.perUserId) || !mirror.Append("\\Registry\\") ||
      !mirror.Append(key))
    return;
  WriteRegistryValue(kLocalMachine, mirror.c_str(), keyOnly ? nullptr : name, type, data, size,
                     false);
  if (keyOnly) {
    WriteRegistryValue(kCurrentUser, mirror.c_str(), nullptr, kRegText, nullptr, 0, false);
  } else {
    contract::BoundedString<kNameSize + 2> existedName, absentName;
    MirrorNames(name, &existedName, &absentName);
    // The first record of a value keeps what was there before the run.
    if (!RegistryValueExists(kCurrentUser, mirror.c_str(), existedName.c_str()) &&
        !RegistryValueExists(kCurrentUser, mirror.c_str(), absentName.c_str())) {
      if (existed) {
        char bytes[kFormerSize + 8];
        lstrcpynA(bytes, former, sizeof bytes);
        uint8_t formerType = uint8_t(formerDigit - '0');
        uint32_t formerSize = 0;
        if (ConvertRegistryData(formerType, bytes, sizeof bytes, &formerSize))
          WriteRegistryValue(kCurrentUser, mirror.c_str(), existedName.c_str(), formerType,
                             bytes, formerSize, false);
      } else {
        WriteRegistryValue(kCurrentUser, mirror.c_str(), absentName.c_str(), kRegText, "", 1,
                           false);
      }
    }
  }
  MarkPerUserDataStored();
}

void LogRegistryEntry(const char* key, const char* dataText, uint8_t type, const char* former,
                      const char* name, char formerDigit, uint8_t flags) {
  // The data buffer holds converted bytes now: the log wants text.
  char number[12] = "";
  const char* newText = g_data;
  char* expanded = nullptr;
  if (type == kRegNumber) {
    uint32_t v = uint8_t(g_data[0]) | uint32_t(uint8_t(g_data[1])) << 8 |
                 uint32_t(uint8_t(g_data[2])) << 16 | uint32_t(uint8_t(g_data[3])) << 24;
    wsprintfA(number, "%lu", v);
    newText = number;
  } else if (type == kRegBinary || type == kRegMultiText) {
    expanded = static_cast<char*>(HeapAlloc(GetProcessHeap(), 0, kDataSize));
    if (!expanded) return;
    engine::ExpandVariables(expanded, dataText, kDataSize);
    newText = expanded;
  }
  char digit[2] = {formerDigit, '\0'};
  WriteRegistryLogEntry(key, newText, former, name, digit, flags, type == kRegMultiText);
  if (expanded) HeapFree(GetProcessHeap(), 0, expanded);
}

}  // namespace

int EditRegistryRecord() {
  const uint8_t* r = engine::g_ip;
  uint8_t flags = r[1], type = r[2];
  uint32_t root = flags & kRootMask;
  // Only five roots and five types exist: anything else is a damaged record.
  if (root >= kRegistryRootCount || type > kRegBinary) return engine::CorruptScript();
  if (g.runMode == kRunTest) return engine::kContinue;
  const char* keyText = reinterpret_cast<const char*>(r + 3);
  const char* dataText = NextString(keyText);
  const char* nameText = NextString(dataText);
  char key[kKeySize], name[kNameSize];
  engine::ExpandVariables(key, keyText, sizeof key);
  engine::ExpandVariables(g_data, dataText, kDataSize);
  engine::ExpandVariables(name, nameText, sizeof name);

  if (flags & kDelete) {
    if (flags & kKeyOnly)
      DeleteRegistryValue(root, key, name);
    else
      DeleteRegistryTree(key, root);
    return engine::kContinue;
  }

  char former[kFormerSize], digit[2];
  bool existed = ReadRegistryText(root, key, former, name, digit, sizeof former, false) == 0;
  if (flags & kKeepExisting) {
    // A value too long to read back exists all the same.
    if (existed || RegistryValueExists(root, key, name)) return engine::kContinue;
  }
  if (!existed) {
    former[0] = '\0';
    digit[0] = '0';
  }
  MarkSystemSettingsChanged();
  uint32_t size = 0;
  ConvertRegistryData(type, g_data, kDataSize, &size);
  bool keyOnly = (flags & kKeyOnly) != 0;
  if (WriteRegistryValue(root, key, keyOnly ? nullptr : name, type, g_data, size, true) != 0)
    return 1;
  const char* id = engine::g_header.perUserId;
  if (id && *id && root == kCurrentUser)
    WritePerUserMirror(key, name, keyOnly, type, g_data, size, existed, former, digit[0]);
  LogRegistryEntry(key, dataText, type, former, name, digit[0], flags);
  return engine::kContinue;
}

}  // namespace kest
