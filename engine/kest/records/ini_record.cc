// Edit INI File (0x05): items written, deleted or a whole section removed
// through the system's INI functions, each item logged with its former
// value.
#include <windows.h>

#include "engine/core/interpreter.h"
#include "engine/core/script_format.h"
#include "engine/core/variables.h"
#include "engine/kest/dll/core_seam.h"
#include "engine/kest/dll/engine_state.h"
#include "engine/kest/log/install_log.h"
#include "engine/kest/records/record_text.h"
#include "engine/kest/records/records_family.h"
#include "engine/kest/records/run_marks.h"

namespace kest {
namespace {

constexpr uint32_t kTextSize = 256;
constexpr uint32_t kItemsSize = engine::kLargeTextSize;
constexpr uint32_t kOldSize = 512;

// Shared by every call: a nested EditIniRecord would overwrite g_items while the outer one still
// walks it.
char g_items[kItemsSize];
char g_value[kItemsSize];

const char* NextString(const char* s) { return s + lstrlenA(s) + 1; }

}  // namespace

int EditIniRecord() {
  if (g.runMode == kRunTest) return engine::kContinue;
  const char* fileText = reinterpret_cast<const char*>(engine::g_ip + 1);
  const char* sectionText = NextString(fileText);
  const char* itemsText = NextString(sectionText);
  // An empty result stands for success; one failed write sets "E", and later good writes do not
  // clear it.
  engine::SetVariable("INSTALL_RESULT", "");
  MarkSystemSettingsChanged();
  char section[kTextSize], file[kTextSize], named[kTextSize + 8];
  engine::ExpandVariables(section, sectionText, kTextSize);
  lstrcpynA(g_items, itemsText, kItemsSize);
  engine::ExpandVariables(g_items, g_items, kItemsSize);
  // A bare name lives in the Windows directory; an absolute path stays.
  if (IniFileNeedsWindowsFolder(fileText)) {
    lstrcpyA(named, "%WIN%\\");
    // Starts at the NUL behind the six characters of "%WIN%\"; 6 plus 256 bytes fit the 264 of
    // named.
    lstrcpynA(named + 6, fileText, kTextSize);
    engine::ExpandVariables(file, named, kTextSize);
  } else {
    engine::ExpandVariables(file, fileText, kTextSize);
  }
  // Must be tested before the first write, which would create the file.
  if (GetFileAttributesA(file) == INVALID_FILE_ATTRIBUTES)
    seam::WriteInstallLogText("INI New: Created INI\r\n");

  if (!g_items[0]) {
    // A null item name makes the call remove the whole section.
    if (!WritePrivateProfileStringA(section, nullptr, nullptr, file))
      engine::SetVariable("INSTALL_RESULT", "E");
    return engine::kContinue;
  }
  const char* cursor = g_items;
  IniLine line;
  while (NextIniLine(&cursor, &line)) {
    char item[kTextSize], old[kOldSize];
    // The count includes the NUL: "Key=5" has a nameLength of 3, so a count of 4 copies "Key".
    // Longer names are cut at 255 characters.
    lstrcpynA(item, line.name, int(line.nameLength + 1 < kTextSize ? line.nameLength + 1 : kTextSize));
    lstrcpynA(g_value, line.value, int(line.valueLength + 1));
    // The former value must be read before the write replaces it, as the log entry needs it.
    GetPrivateProfileStringA(section, item, "", old, sizeof old, file);
    // A null value deletes the item, so both "Key=" and "Key" remove it.
    BOOL ok = WritePrivateProfileStringA(section, item, g_value[0] ? g_value : nullptr, file);
    if (!ok) engine::SetVariable("INSTALL_RESULT", "E");
    WriteIniLogEntry(file, section, item, g_value, old);
  }
  return engine::kContinue;
}

}  // namespace kest
