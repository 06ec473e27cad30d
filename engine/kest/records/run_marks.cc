/*
 * Keeps two flags for the run and writes the product's per-user record to the registry.
 * EditRegistryRecord sets the flags as it works, the seam functions report them, and they stay set
 * until ResetRunMarks clears both. Registry writes here show no message and their results are
 * dropped.
 */
#include "engine/kest/records/run_marks.h"

#include <windows.h>

#include "engine/core/script_format.h"
#include "engine/kest/dll/core_seam.h"
#include "engine/kest/records/registry.h"

namespace kest {
namespace {

bool g_settingsChanged = false;
bool g_perUserStored = false;

constexpr uint32_t kCurrentUser = 1, kLocalMachine = 2;

void WriteText(uint32_t root, const char* key, const char* name, const char* text) {
  // A missing or empty text writes nothing, so a value already stored under that name stays.
  if (!text || !*text) return;
  WriteRegistryValue(root, key, name, kRegText, text, uint32_t(lstrlenA(text) + 1), false);
}

void WriteNumber(uint32_t root, const char* key, const char* name, uint32_t value) {
  uint8_t bytes[4] = {uint8_t(value), uint8_t(value >> 8), uint8_t(value >> 16),
                      uint8_t(value >> 24)};
  WriteRegistryValue(root, key, name, kRegNumber, bytes, 4, false);
}

}  // namespace

void MarkSystemSettingsChanged() { g_settingsChanged = true; }
void MarkPerUserDataStored() { g_perUserStored = true; }
void ResetRunMarks() { g_settingsChanged = g_perUserStored = false; }

namespace seam {

bool SystemSettingsChanged() { return g_settingsChanged; }
bool PerUserDataStored() { return g_perUserStored; }

void WritePerUserRecord() {
  const engine::ScriptHeader& h = engine::g_header;
  if (!h.perUserId || !*h.perUserId) return;
  char key[512];
  lstrcpynA(key, "Software\\Kest Solutions\\PUXUser\\", sizeof key);
  int n = lstrlenA(key);
  // An id that would be cut is refused, as it would name another key. The prefix takes 32
  // characters, leaving room for 479 and the NUL.
  if (lstrlenA(h.perUserId) >= int(sizeof key) - n) return;
  lstrcpynA(key + n, h.perUserId, int(sizeof key) - n);
  const uint32_t roots[2] = {kCurrentUser, kLocalMachine};
  for (uint32_t root : roots) {
    WriteText(root, key, "Display", h.perUserDisplay);
    WriteText(root, key, "Local", h.perUserLocal);
    WriteText(root, key, "User", h.perUserUser);
    WriteNumber(root, key, "Version", h.perUserVersion);
    // Bits 3 and 4 of the options as a number from 0 to 3: 0x10 gives 2.
    WriteNumber(root, key, "Prompt", (h.scriptOptions >> 3) & 3u);
  }
}

}  // namespace seam
}  // namespace kest
