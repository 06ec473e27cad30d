/*
 * Reads the header of the script image and moves g_ip over the strings and records behind it.
 * AttachScript sets the image; LoadScriptHeader has ParseScriptHeaderLayout map it, then fills
 * g_header, settles the language, copies the messages, puts g_ip on the first record and sets the
 * predefined variables. The skip functions depend on the language count and chosen language this
 * leaves in g_header. Strings in the layout point into the image, so it must outlive them.
 */
#include "script_format.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "bounded_string.h"
#include "core_system.h"
#include "variables.h"

namespace engine {

ScriptImage g_script = {nullptr, 0};
ScriptHeader g_header;
uint8_t* g_ip = nullptr;

namespace {

// Little-endian, assembled from bytes, so p needs no alignment.
uint32_t ReadU32(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) |
         (static_cast<uint32_t>(p[2]) << 16) | (static_cast<uint32_t>(p[3]) << 24);
}

// A cursor over [p, end) that refuses every read past end.
struct Reader {
  const uint8_t* p;
  const uint8_t* end;
  // Once false it stays false, and further reads give "" or 0 without moving p. A caller can
  // therefore read a run of fields and test ok once at the end.
  bool ok = true;

  const char* String() {
    if (!ok) return "";
    const uint8_t* next = SkipStringBounded(p, end);
    if (!next) {
      ok = false;
      return "";
    }
    const char* s = reinterpret_cast<const char*>(p);
    p = next;
    return s;
  }
  uint8_t Byte() {
    if (!ok || p >= end) {
      ok = false;
      return 0;
    }
    return *p++;
  }
  uint32_t U32() {
    if (!ok || end - p < 4) {
      ok = false;
      return 0;
    }
    uint32_t v = ReadU32(p);
    p += 4;
    return v;
  }
};

// Also works before any load, since free accepts nullptr. The text pointers lead into storage and
// must be cleared with it.
void FreeMessages() {
  free(g_header.messages.storage);
  g_header.messages.storage = nullptr;
  for (auto& t : g_header.messages.text) t = nullptr;
}

// Copies the 54 messages behind the title at group into the heap.
bool CopyMessages(const uint8_t* group) {
  FreeMessages();
  const uint8_t* first = SkipStringBounded(group, ScriptEnd());
  const uint8_t* p = first;
  // Measures all messages first, so a single block holds them with their NULs; text[i] then points
  // at the i-th string inside it.
  for (int i = 0; i < kMessageCount && p; ++i) p = SkipStringBounded(p, ScriptEnd());
  if (!p) return false;
  size_t bytes = static_cast<size_t>(p - first);
  char* storage = static_cast<char*>(malloc(bytes));
  if (!storage) return false;
  memcpy(storage, first, bytes);
  g_header.messages.storage = storage;
  char* s = storage;
  for (int i = 0; i < kMessageCount; ++i) {
    g_header.messages.text[i] = s;
    s += strlen(s) + 1;
  }
  return true;
}

// Removes one backslash at most: "C:\" becomes "C:", and an empty text stays empty.
void StripTrailingBackslash(char* s) {
  size_t n = strlen(s);
  if (n > 0 && s[n - 1] == '\\') s[n - 1] = '\0';
}

// Chooses the language; -1 when the dialog was cancelled.
int ChooseLanguage(const ScriptHeaderLayout& h, const HeaderLoadSettings& settings) {
  BoundedString<64> caption;
  BoundedString<512> prompt;
  caption.Assign(h.languageCaption);
  prompt.Assign(h.languagePrompt);
  char code[256];
  System().readSystemLanguage(code, sizeof code);
  // Keeps the comparisons below inside code even if the service filled it to the last byte.
  code[sizeof code - 1] = '\0';
  int preselected = -1;
  // The loop does not stop at a match, so the last of several equal codes wins.
  for (int i = 0; i < h.languageCount; ++i)
    if (System().compareTextNoCase(h.languageCode[i], code) == 0) preselected = i;
  // A silent run never asks and falls back to language 0 without a match. Other runs skip the
  // dialog only with a match, outside test mode and when asking is not forced.
  bool automatic = settings.silent ||
                   (preselected >= 0 && settings.runMode != 1 && !settings.alwaysAskLanguage);
  if (automatic) return preselected < 0 ? 0 : preselected;
  LanguageDialogRequest request = {caption.c_str(), prompt.c_str(), h.languageCount,
                                   h.languageName, preselected};
  int chosen = System().chooseLanguage(&request);
  // Only the upper end is limited: with 3 languages an answer of 5 becomes 2, while a negative one
  // passes through as a cancel.
  if (chosen >= h.languageCount) chosen = h.languageCount - 1;
  return chosen;
}

// Slots 3-7: a directory, asked for in manual mode. False on Cancel.
bool SetDirectorySlot(uint32_t slot, const char* name, const char* title, char* value,
                      const HeaderLoadSettings& settings) {
  StripTrailingBackslash(value);
  if (settings.runMode == 2) {
    BoundedString<512> prompt;
    prompt.Append(Message(8));
    prompt.Append(title);
    prompt.Append(Message(9));
    // The service may write up to 256 bytes into value, so callers must pass an array of that
    // size.
    if (!System().askDirectory(Message(10), prompt.c_str(), value, 256)) return false;
    StripTrailingBackslash(value);
    System().createDirectoryChain(value);
  }
  SetFixedSlot(slot, name, value);
  return true;
}

bool SetPredefinedVariables(const HeaderLoadSettings& settings) {
  SetFixedSlot(2, "%%", "%");
  char win[256] = "", sys[256] = "", temp[256] = "", inst[256] = "", fonts[256] = "";
  System().getWindowsDirectory(win, sizeof win);
  System().getSystemDirectory(sys, sizeof sys);
  System().getTempDirectory(temp, sizeof temp);
  if (settings.packagePath) {
    BoundedCopy(inst, sizeof inst, settings.packagePath);
    // INST is the package path without its last part: "D:\SETUP\A.EXE" gives "D:\SETUP". A path
    // without a backslash stays whole.
    char* slash = strrchr(inst, '\\');
    if (slash) *slash = '\0';
  }
  char sys32[256];
  // Copied before the slots are set, because manual mode may change sys. SYS32 thus starts from
  // the directory the system reported, not from the answer for SYS.
  memcpy(sys32, sys, sizeof sys32);
  // Stops at the first Cancel; the later slots are then left unset.
  if (!SetDirectorySlot(3, "WIN", "Windows", win, settings) ||
      !SetDirectorySlot(4, "SYS", "System", sys, settings) ||
      !SetDirectorySlot(5, "SYS32", "System32", sys32, settings) ||
      !SetDirectorySlot(6, "TEMP", "Temp", temp, settings) ||
      !SetDirectorySlot(7, "INST", "Source", inst, settings))
    return false;
  // Comes after the slots so that it sees the directories as finally chosen.
  System().getFontsDirectory(win, sys, fonts, sizeof fonts);
  SetVariable("FONTS", fonts);
  SetVariable("DISK_NUMBER", "1");
  SetVariable("CRLF", "\r\n");
  char stamp[16];
  snprintf(stamp, sizeof stamp, "%ld", static_cast<long>(static_cast<int32_t>(System().currentTime())));
  SetVariable("INSTALL_SDTVAL", stamp);
  return true;
}

}  // namespace

bool ParseScriptHeaderLayout(const uint8_t* script, uint32_t size, ScriptHeaderLayout* h) {
  memset(h, 0, sizeof *h);
  // The fixed part must be present in full before the reads at fixed offsets.
  if (!script || size < kScriptFixedSize) return false;
  h->scriptFlags = script[kOffScriptFlags];
  h->progressMaximum = ReadU32(script + kOffProgressMaximum);
  h->diskSize = ReadU32(script + kOffDiskSize);
  h->buildStamp = ReadU32(script + kOffBuildStamp);
  h->scriptOptions = ReadU32(script + kOffScriptOptions);
  Reader r{script + kScriptFixedSize, script + size};
  h->installPassword = r.String();
  h->perUserId = r.String();
  h->perUserDisplay = r.String();
  h->perUserLocal = r.String();
  h->perUserUser = r.String();
  h->perUserVersion = r.Byte();
  h->webBase = r.String();
  h->logPath = r.String();
  h->dialogFontFace = r.String();
  h->dialogPointSize = r.Byte();
  h->dialogCharset = r.Byte();
  h->diskOffsetAdjust = r.U32();
  // Signed, so bytes from 0x80 up count as negative and are refused below together with 0; at most
  // 127 languages remain.
  h->languageCount = static_cast<int8_t>(r.Byte());
  for (auto& s : h->status) s = r.String();
  if (!r.ok || h->languageCount <= 0) return false;
  // A script in one language stores just the name, without caption, prompt or code, and so
  // LoadScriptHeader does not call ChooseLanguage for it.
  if (h->languageCount == 1) {
    h->languageName[0] = r.String();
  } else {
    h->languageCaption = r.String();
    h->languagePrompt = r.String();
    for (int i = 0; i < h->languageCount; ++i) {
      h->languageName[i] = r.String();
      h->languageCode[i] = r.String();
    }
  }
  h->groups = r.p;
  // Walks over the string groups of all languages, which lie one after another; the first record
  // follows them.
  for (int i = 0; i < h->languageCount * kLanguageGroupSize; ++i) r.String();
  if (!r.ok) return false;
  h->records = r.p;
  return true;
}

void AttachScript(uint8_t* data, uint32_t size) {
  FreeMessages();
  g_script.data = data;
  g_script.size = size;
  g_ip = data;
  // The end mark goes behind the script, so the buffer must hold size + 1 bytes. It lets the
  // interpreter read an opcode at the very end.
  if (data) data[size] = kOpEndMark;
}

LoadResult LoadScriptHeader(const HeaderLoadSettings& settings) {
  ScriptHeaderLayout h;
  // Parsed into a local first, so a header that fails here leaves g_header as it was.
  if (!ParseScriptHeaderLayout(g_script.data, g_script.size, &h)) return kLoadCorrupt;
  ScriptHeader& g = g_header;
  FreeMessages();
  g.scriptFlags = h.scriptFlags;
  g.dialogPosition = h.scriptFlags & kFlagDialogPositionMask;
  g.pauseUpdates = (h.scriptFlags & kFlagPauseUpdates) != 0;
  g.noInstallLog = (h.scriptFlags & kFlagNoInstallLog) != 0;
  g.placeDialogs = (h.scriptFlags & kFlagPlaceDialogs) != 0;
  g.progressMaximum = h.progressMaximum;
  g.diskSize = h.diskSize;
  g.buildStamp = h.buildStamp;
  g.scriptOptions = h.scriptOptions;
  BoundedCopy(g.installPassword, sizeof g.installPassword, h.installPassword);
  g.perUserId = h.perUserId;
  g.perUserDisplay = h.perUserDisplay;
  g.perUserLocal = h.perUserLocal;
  g.perUserUser = h.perUserUser;
  g.perUserVersion = h.perUserVersion;
  BoundedCopy(g.webBase, sizeof g.webBase, h.webBase);
  BoundedCopy(g.logPath, sizeof g.logPath, h.logPath);
  BoundedCopy(g.dialogFontFace, sizeof g.dialogFontFace, h.dialogFontFace);
  g.dialogPointSize = h.dialogPointSize;
  g.dialogCharset = h.dialogCharset;
  g.diskOffsetAdjust = h.diskOffsetAdjust;
  g.languageCount = h.languageCount;
  for (int i = 0; i < kStatusStringCount; ++i) g.status[i] = h.status[i];

  int chosen = 0;
  if (h.languageCount >= 2) {
    chosen = ChooseLanguage(h, settings);
    if (chosen < 0) return kLoadCancelled;
  }
  g.chosenLanguage = chosen;
  SetFixedSlot(1, "LANG", h.languageName[chosen]);

  const uint8_t* group = h.groups;
  // Needs no null test, as the parser has already walked over these same strings.
  for (int i = 0; i < chosen * kLanguageGroupSize; ++i) group = SkipStringBounded(group, ScriptEnd());
  BoundedCopy(g.windowTitle, sizeof g.windowTitle, reinterpret_cast<const char*>(group));
  System().setWindowTitle(g.windowTitle);
  // Has to precede SetPredefinedVariables, whose directory prompts use messages 8 to 10 in the
  // chosen language.
  if (!CopyMessages(group)) return kLoadCorrupt;

  g.headerLength = static_cast<uint32_t>(h.records - g_script.data);
  g.recordsLength = g_script.size - g.headerLength;
  g_ip = const_cast<uint8_t*>(h.records);
  if (!SetPredefinedVariables(settings)) return kLoadCancelled;
  return kLoadOk;
}

// Gives "" instead of nullptr for a bad index or before a load, so callers can use the result
// directly.
const char* Message(int index) {
  if (index < 0 || index >= kMessageCount || !g_header.messages.text[index]) return "";
  return g_header.messages.text[index];
}

bool SkipString() {
  const uint8_t* next = SkipStringBounded(g_ip, ScriptEnd());
  if (!next) return false;
  g_ip = const_cast<uint8_t*>(next);
  return true;
}

// On failure g_ip stays on the record that could not be measured.
bool SkipRecord() {
  const uint8_t* next = SkipRecordBounded(g_ip, ScriptEnd(), g_header.languageCount);
  if (!next) return false;
  g_ip = const_cast<uint8_t*>(next);
  return true;
}

// Moves to the chosen language's first string where each language has n: language 2 with n = 2
// passes 4 strings. Gives nullptr if they run out.
const uint8_t* SkipLanguageStrings(const uint8_t* cursor, int n) {
  int count = g_header.chosenLanguage * n;
  for (int i = 0; i < count && cursor; ++i) cursor = SkipStringBounded(cursor, ScriptEnd());
  return cursor;
}

// Codes 0 to 8 number a 3 x 3 grid row by row, with the dialog's centre on the quarter lines of
// the area; other codes centre it. Code 5 with W = 800 and w = 200 is column 2, so x = 600 - 100 =
// 500.
void CenterDialog(int code, int32_t W, int32_t H, int32_t w, int32_t h, int32_t* x, int32_t* y) {
  if (code < 0 || code > 8) {
    *x = (W - w) / 2;
    *y = (H - h) / 2;
    return;
  }
  int32_t column = code % 3, row = code / 3;
  int32_t px = ((column + 1) * W) / 4 - w / 2;
  int32_t py = ((row + 1) * H) / 4 - h / 2;
  if (px + w > W) px = W - w;
  if (py + h > H) py = H - h;
  // Applied after the far-edge limit, so a dialog larger than the area starts at 0: W = 300 and w
  // = 400 could otherwise give -100.
  if (px < 0) px = 0;
  if (py < 0) py = 0;
  *x = px;
  *y = py;
}

}  // namespace engine
