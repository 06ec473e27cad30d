// The compiled installation script: its header, the language block, the
// MessageTable, and the cursor moves over strings and records.
//
// Layout: a 37-byte fixed part, the header strings, the language block, L
// groups of 55 per-language texts (window title and 54 messages), then the
// records up to the end of the entry. In memory the engine puts the end mark
// 0x3F at offset = script length; every read stays below that offset.
#ifndef ENGINE_CORE_SCRIPT_FORMAT_H_
#define ENGINE_CORE_SCRIPT_FORMAT_H_

#include <stdint.h>

#include "record_tables.h"

namespace engine {

constexpr uint32_t kScriptFixedSize = 37;
constexpr int kMessageCount = 54;
constexpr int kLanguageGroupSize = 1 + kMessageCount;  // title + messages
constexpr int kStatusStringCount = 7;
constexpr int kMaxLanguages = 127;

// ScriptFlags, the first byte of the header.
constexpr uint8_t kFlagDialogPositionMask = 0x0F;
constexpr uint8_t kFlagPauseUpdates = 0x20;
constexpr uint8_t kFlagNoInstallLog = 0x40;
constexpr uint8_t kFlagPlaceDialogs = 0x80;

// Offsets of the fixed part.
enum ScriptFixedOffset : uint32_t {
  kOffScriptFlags = 0x00,
  kOffProgressMaximum = 0x05,
  kOffDiskSize = 0x09,
  kOffBuildStamp = 0x11,
  kOffScriptOptions = 0x15,
};

// Where each header text of a script lies; pointers into the script. Read
// by ParseScriptHeaderLayout, used by the loader and the dumper.
struct ScriptHeaderLayout {
  uint8_t scriptFlags;
  uint32_t progressMaximum, diskSize, buildStamp, scriptOptions;
  const char* installPassword;
  const char* perUserId;
  const char* perUserDisplay;
  const char* perUserLocal;
  const char* perUserUser;
  uint8_t perUserVersion;
  const char* webBase;
  const char* logPath;
  const char* dialogFontFace;
  uint8_t dialogPointSize, dialogCharset;
  uint32_t diskOffsetAdjust;
  int languageCount;
  const char* status[kStatusStringCount];
  const char* languageCaption;  // L >= 2 only, else nullptr
  const char* languagePrompt;
  const char* languageName[kMaxLanguages];
  const char* languageCode[kMaxLanguages];  // L >= 2 only
  const uint8_t* groups;                    // first window title
  const uint8_t* records;                   // first record
};

// Reads the header of script[0, size) without side effects. Returns false
// for a corrupt header: too short, a string that runs past the end, a
// languageCount of 0 or less, or language groups that pass the end.
bool ParseScriptHeaderLayout(const uint8_t* script, uint32_t size, ScriptHeaderLayout* out);

// The 54 messages of the chosen language, copied at load.
struct MessageTable {
  const char* text[kMessageCount];
  char* storage;
};

// The header state kept for the run.
struct ScriptHeader {
  uint8_t scriptFlags;
  uint8_t dialogPosition;
  bool pauseUpdates, noInstallLog, placeDialogs;
  uint32_t progressMaximum, diskSize, buildStamp, scriptOptions;
  char installPassword[64];
  const char* perUserId;
  const char* perUserDisplay;
  const char* perUserLocal;
  const char* perUserUser;
  uint8_t perUserVersion;
  char webBase[256];
  char logPath[256];
  char dialogFontFace[256];
  uint8_t dialogPointSize, dialogCharset;
  uint32_t diskOffsetAdjust;
  int languageCount;
  const char* status[kStatusStringCount];
  int chosenLanguage;
  char windowTitle[256];
  MessageTable messages;
  uint32_t headerLength;
  uint32_t recordsLength;
};

// The script of the run and its cursor.
struct ScriptImage {
  uint8_t* data;   // script bytes; data[size] holds the end mark
  uint32_t size;   // entry length
};

extern ScriptImage g_script;
extern ScriptHeader g_header;
// The instruction pointer: the record the interpreter, the skipping
// routines and the executors work on.
extern uint8_t* g_ip;

// Takes over script (size + 1 bytes; the caller keeps the memory) and
// writes the end mark 0x3F at data[size]. Frees a previous MessageTable.
void AttachScript(uint8_t* data, uint32_t size);

// Run settings that the header load reads.
struct HeaderLoadSettings {
  uint8_t runMode;          // 0 normal, 1 test, 2 manual, 3/4 extract
  bool silent;
  bool alwaysAskLanguage;   // HeaderFlags bit 20
  const char* packagePath;  // the package file, for INST
};

enum LoadResult {
  kLoadOk = 0,
  kLoadCancelled = -2,  // the language dialog or a directory prompt
  kLoadCorrupt = -3,    // the header does not frame; nothing shown
};

// Loads the header of the attached script: the header state, the chosen
// language (dialog with two or more languages), the window title and the
// MessageTable, and the predefined variables LANG, %%, WIN, SYS, SYS32,
// TEMP, INST, FONTS, DISK_NUMBER, CRLF and INSTALL_SDTVAL (a variable
// table must be in use and slot 0 set). On success g_ip is on the first
// record.
LoadResult LoadScriptHeader(const HeaderLoadSettings& settings);

// Message index of the MessageTable, or "" before the header is loaded.
const char* Message(int index);

// Moves g_ip behind the next NUL. False when none lies before the end.
bool SkipString();
// Moves g_ip over the record at it. False for an invalid opcode or a record
// that passes the end of the script; g_ip is then unchanged.
bool SkipRecord();
// Moves cursor over chosen x n strings; nullptr when that passes the end.
const uint8_t* SkipLanguageStrings(const uint8_t* cursor, int n);

// Places a w x h dialog on a W x H screen at DialogPosition code (0-8, a
// 3 x 3 grid); code < 0 centres it.
void CenterDialog(int code, int32_t W, int32_t H, int32_t w, int32_t h, int32_t* x, int32_t* y);

// Offset of a pointer into the script.
inline uint32_t ScriptOffset(const uint8_t* p) { return static_cast<uint32_t>(p - g_script.data); }
inline const uint8_t* ScriptEnd() { return g_script.data + g_script.size; }

}  // namespace engine

#endif  // ENGINE_CORE_SCRIPT_FORMAT_H_
