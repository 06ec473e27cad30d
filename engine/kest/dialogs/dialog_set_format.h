// The dialog-set file: one package entry holding one or more dialogs, each a
// standard in-memory dialog template plus a block of engine data that binds
// the template's items to script variables. The engine reads it; the
// dialog-set compiler (tools/dialogc) writes and dumps it.
//
// All integers little-endian; sz = NUL-terminated ANSI text; L = the
// script's language count (every per-language list has exactly L entries).
//
//   offset 0      DialogTableEntry[n]   12 bytes each, dialog 0 first; the
//                                       first template begins right behind
//                                       the table, so n = first offset / 12
//   per dialog    template, DialogExtra, control records and pictures
//   anywhere      DialogEventScript of each dialog that has one
//
// DialogExtra (at extraOffset):
//   i8   fontCount F (<= 0 none, at most 16)
//   F x 60 bytes  logical-font records (LOGFONTA)
//   L x sz        titles
//   u16  placement (DialogPlacement)
//   i8   controlCount C (at most 127)  <- the controlTable byte: every control
//                                          and picture offset counts from here
//   C x u32       control record offsets
//
// Control record head (11 bytes at controlTable + offset): kind, firstId,
// endId, target, action, u32 param, u16 flags. Then
//   picture (kind 0, sub-kind 2): u16 x, y, width, height; L x u32 picture
//     offsets (from the controlTable)
//   every other control: L x sz texts; sz variable; sz value (a directory
//     chooser's value is a 256-byte field the engine overwrites); kind 2
//     only: u32 colour, u32 hoverColour; with ButtonAction 6 the sz run
//     record (four 0x7F-separated fields), with ButtonAction 7 the sz event
//     name.
//
// Every reader of these bytes goes through dialog_set_reader.h, which
// checks that each offset, count and string lies inside the set.
#ifndef ENGINE_KEST_DIALOGS_DIALOG_SET_FORMAT_H_
#define ENGINE_KEST_DIALOGS_DIALOG_SET_FORMAT_H_

#include <stdint.h>

namespace kest {
namespace dialogs {

// ---- dialog table ----
constexpr uint32_t kDialogEntrySize = 12;
enum DialogEntryOffset : uint32_t {
  kEntryTemplateOffset = 0,
  kEntryExtraOffset = 4,
  kEntryEventScriptOffset = 8,
};

// ---- dialog template (the fixed header form, not the extended one) ----
// style u32, exStyle u32, item count u16, x, y, cx, cy i16; then menu, class
// and title (each 0x0000, 0xFFFF + ordinal, or a UTF-16 text), with style
// DS_SETFONT a u16 point size and a UTF-16 face. Each item begins on a
// 4-byte boundary counted from the template's start: style u32, exStyle u32,
// x, y, cx, cy i16, id u16, class and title (0xFFFF + ordinal or UTF-16
// text), u16 size of creation data and the data.
constexpr uint32_t kTemplateHeaderSize = 18;
constexpr uint32_t kTemplateItemHeaderSize = 18;
constexpr uint32_t kTemplateStyleSetFont = 0x00000040;  // DS_SETFONT
// The style a level-0 page gets in wizard mode: child, visible, font given.
// Written into the per-show copy of the template only.
constexpr uint32_t kWizardPageStyle = 0x50000040;
// Predefined item classes by ordinal.
enum TemplateClassOrdinal : uint16_t {
  kClassButton = 0x0080,
  kClassEdit = 0x0081,
  kClassStatic = 0x0082,
  kClassListBox = 0x0083,
  kClassScrollBar = 0x0084,
  kClassComboBox = 0x0085,
};

// ---- DialogExtra ----
constexpr uint32_t kLogFontSize = 60;  // LOGFONTA with a 32-byte face
constexpr int kMaxDialogFonts = 16;
constexpr int kMaxControls = 127;
constexpr uint8_t kMaxItemId = 127;  // records hold ids in a byte read as signed

// ---- control records ----
constexpr uint32_t kControlHeadSize = 11;
enum ControlHeadOffset : uint32_t {
  kHeadKind = 0,
  kHeadFirstId = 1,
  kHeadEndId = 2,
  kHeadTarget = 3,
  kHeadAction = 4,
  kHeadParam = 5,
  kHeadFlags = 9,
};
constexpr uint32_t kPictureTailFixed = 8;       // x, y, width, height
constexpr uint32_t kDirectoryFieldSize = 256;   // the chooser's value field
constexpr uint32_t kLinkColourSize = 8;         // colour, hoverColour

enum ControlKind : uint8_t {
  kKindStatic = 0,
  kKindEdit = 1,
  kKindButton = 2,
  kKindRadioGroup = 3,
  kKindCheckGroup = 4,
  kKindComboBox = 5,
  kKindListBox = 6,
};
constexpr uint8_t kKindCount = 7;

// Kind 0: the action byte is the sub-kind.
enum StaticSubKind : uint8_t {
  kStaticText = 0,
  kStaticGroupCaption = 1,
  kStaticPicture = 2,
  kStaticFrame = 3,
  kStaticFrameAlt = 4,
};
// Kind 0 text: target bit 1 shortens a path to fit its item.
constexpr uint8_t kTargetShortenPath = 0x02;

enum ButtonAction : uint8_t {
  kActionBack = 0,
  kActionNext = 1,
  kActionGoTo = 2,
  kActionCancel = 3,
  kActionHelp = 4,
  kActionNested = 5,
  kActionRun = 6,
  kActionEvent = 7,
};

// Flags by kind.
constexpr uint16_t kEditRichText = 0x0001;       // kind 1
constexpr uint16_t kButtonNoChecks = 0x0001;     // kind 2
constexpr uint16_t kButtonLinkLook = 0x0002;     // kind 2
constexpr uint16_t kButtonLinkHover = 0x0080;    // kind 2, run time only
constexpr uint16_t kComboProgramGroups = 0x0001; // kind 5
constexpr uint16_t kComboDrives = 0x0002;        // kind 5
constexpr uint16_t kComboSelectValue = 0x0004;   // kind 5
constexpr uint16_t kCheckSizeLabels = 0x0002;    // kind 4
constexpr uint16_t kKeepLowercase = 0x0004;      // kinds 3, 4
constexpr uint16_t kListTypeMask = 0x0003;       // kind 6
constexpr uint16_t kListLetters = 0x0004;        // kind 6
constexpr uint16_t kChooserBrowseDefault = 0x0008;  // kind 6 type 2
constexpr uint16_t kListMultiple = 0x0010;       // kind 6
constexpr uint16_t kListSizes = 0x0040;          // kind 6 type 3
constexpr uint16_t kListNumbered = 0x0080;       // kind 6
constexpr uint16_t kPathCreatable = 0x0400;      // kinds 1, 5, 6 type 2
constexpr uint16_t kPathAskExisting = 0x0800;    // kinds 1, 5, 6 type 2
constexpr uint16_t kFontIndexMask = 0xFF00;      // kinds 0, 2 link: font n (1-based)

enum ListType : uint8_t {
  kListPlain = 0,
  kListProgramGroups = 1,
  kListDirectoryChooser = 2,
  kListCheckList = 3,
};
// A directory chooser spans firstId (path edit), +1 (tree), +2 (drive combo)
// and +3 (hidden list).
constexpr uint8_t kChooserItems = 4;

// Kind 1 param: low 16 bits minimum, high 16 bits maximum entry length.
inline uint16_t MinimumLength(uint32_t param) { return static_cast<uint16_t>(param & 0xFFFF); }
inline uint16_t MaximumLength(uint32_t param) { return static_cast<uint16_t>(param >> 16); }

// Separator of size expressions behind a variable name, and of run fields.
constexpr char kFieldSeparator = '\x7F';

// ---- pictures (at controlTable + picture offset) ----
constexpr uint8_t kPictureMetafile = 0x01;
constexpr uint8_t kPictureOwnSize = 0x02;
// Metafile: u8 flags, u32 size, bytes. Bitmap: u8 flags, u16 width, u16
// height, u32 infoSize, u16 colourCount, info (infoSize bytes), pixel bits.
constexpr uint32_t kPictureMetafileHead = 5;
constexpr uint32_t kPictureBitmapHead = 11;
constexpr uint32_t kBitmapInfoHeaderSize = 40;  // BITMAPINFOHEADER

// ---- placement ----
// Horizontal code bits 0-3, vertical code = value >> 4.
enum PlacementCode : uint8_t {
  kPlaceBase = 0,
  kPlaceNearEdge = 1,   // x 0 / y 0
  kPlaceQuarter1 = 2,
  kPlaceQuarter2 = 3,
  kPlaceQuarter3 = 4,
  kPlaceFarEdge = 5,    // x = W - w / y = H - h + caption height
};

// ---- results of a dialog ----
constexpr int32_t kAbortResult = 0x400;
constexpr int32_t kFinishResult = 0x800;
constexpr int32_t kNoTemplateMemory = -2;
constexpr int kMaxDialogLevels = 16;
constexpr int kMaxDialogHistory = 256;

// ---- text buffers ----
constexpr uint32_t kValueBufferSize = 256;     // titles, values, paths
constexpr uint32_t kControlTextSize = 0xF000;  // control texts and lists
constexpr uint32_t kEditFileLimit = 61439;     // bytes loaded into an edit

// ---- event scripts ----
// Each operation: opcode, fixed bytes (opcode included), plain sz strings,
// then per-language sz strings language-major (language 0's strings first).
enum EventOpcode : uint8_t {
  kEventIfConfiguration = 0,
  kEventSystemInfo = 1,
  kEventIf = 2,
  kEventEnd = 3,
  kEventElse = 4,
  kEventSetVariable = 5,
  kEventMessage = 6,
  kEventCallDll = 7,
  kEventEnableControl = 9,
  kEventFocusControl = 10,
  kEventSetControlText = 11,
  kEventBrowseFile = 12,
  kEventElseIf = 13,
  kEventScriptEnd = 14,
};
struct EventOpShape {
  uint8_t fixedBytes;     // 0: the opcode has no length and cannot be stepped
  uint8_t plainStrings;
  uint8_t languageStrings;
};
constexpr EventOpShape kEventOpShapes[16] = {
    {2, 0, 1},  // 0 If configuration: code byte; text
    {2, 2, 0},  // 1 Get system information
    {2, 2, 0},  // 2 If: condition byte; variable; value
    {2, 0, 0},  // 3 End: 0 If, else While
    {1, 0, 0},  // 4 Else
    {2, 2, 0},  // 5 Set variable: flags; fields; controls to refresh
    {2, 0, 2},  // 6 Message: style; per language title, text
    {2, 4, 1},  // 7 Call DLL Function
    {0, 0, 0},  // 8 none
    {3, 0, 0},  // 9 Enable control: mode; control index
    {3, 0, 0},  // 10 Focus control: unused; control index
    {3, 0, 1},  // 11 Set control text: unused; control index; text
    {2, 1, 1},  // 12 Browse for file: flags; fields; per language fields
    {2, 2, 0},  // 13 ElseIf
    {1, 0, 0},  // 14 End of event script
    {0, 0, 0},  // 15 none
};
// If / ElseIf condition byte.
constexpr uint8_t kConditionOperatorMask = 0x0F;
constexpr uint8_t kConditionWhile = 0x10;
constexpr uint8_t kConditionDoFirst = 0x20;   // body once before the test
constexpr uint8_t kConditionDoRunning = 0x40; // run time form of 0x20
// Message style bit 0 opens a block; Call DLL ResultMode 2 and 3 open one.
constexpr uint8_t kMessageOpensBlock = 0x01;
constexpr uint8_t kCallResultModeMask = 0x03;
// If configuration: code bits 6-7 give the form (2 = If); both set: form in
// bits 0-1.
constexpr uint8_t kConfigFormIf = 2;
inline uint8_t ConfigurationForm(uint8_t code) {
  uint8_t form = static_cast<uint8_t>(code >> 6);
  return form == 3 ? static_cast<uint8_t>(code & 0x03) : form;
}
constexpr int kMaxWhileDepth = 32;
// Enable control modes.
enum EnableMode : uint8_t { kEnableShow = 0, kDisableShow = 1, kDisableHide = 2 };

// The variable that holds the running event's name.
constexpr const char kEventTypeVariable[] = "DLG_EVENT_TYPE";

// ---- little-endian access ----
inline uint16_t ReadU16(const uint8_t* p) {
  return static_cast<uint16_t>(p[0] | (p[1] << 8));
}
inline uint32_t ReadU32(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) |
         (static_cast<uint32_t>(p[2]) << 16) | (static_cast<uint32_t>(p[3]) << 24);
}
inline void WriteU16(uint8_t* p, uint16_t v) {
  p[0] = static_cast<uint8_t>(v);
  p[1] = static_cast<uint8_t>(v >> 8);
}
inline void WriteU32(uint8_t* p, uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(v >> (8 * i));
}

}  // namespace dialogs
}  // namespace kest

#endif  // ENGINE_KEST_DIALOGS_DIALOG_SET_FORMAT_H_
