// The one bounded reader of dialog sets. Every offset, count and string it
// hands out lies inside the set; anything that does not (or a template
// shorter than its header, a dialog index outside the table, a control id
// above 127) makes the read fail, and the dialog cannot be created.
// Portable: the engine, the compiler's dumper and the fuzz target use it.
#ifndef ENGINE_KEST_DIALOGS_DIALOG_SET_READER_H_
#define ENGINE_KEST_DIALOGS_DIALOG_SET_READER_H_

#include <stdint.h>

#include "engine/kest/dialogs/dialog_set_format.h"

namespace kest {
namespace dialogs {

struct DialogSetView {
  const uint8_t* data;
  uint32_t size;
};

struct DialogEntry {
  uint32_t templateOffset;
  uint32_t extraOffset;        // the template is [templateOffset, extraOffset)
  uint32_t eventScriptOffset;  // 0 (or any value not above 0 as i32): none
};

// Number of dialogs the table holds: the first template offset / 12. 0 when
// the set is too short for one entry or the first offset is below 12.
uint32_t DialogCount(const DialogSetView& set);

// Entry `index`. False when index lies outside the table, the template is
// shorter than its header or does not end before the set does, or the
// event script offset lies outside the set.
bool ReadDialogEntry(const DialogSetView& set, int32_t index, DialogEntry* out);

// ---- templates ----
struct TemplateText {          // menu, class or title of a template or item
  bool isOrdinal;
  uint16_t ordinal;
  const uint8_t* text;         // UTF-16 code units (not aligned), or nullptr
  uint32_t length;             // code units, without the terminating 0
};
struct DialogTemplateHeader {
  uint32_t style, exStyle;
  uint16_t itemCount;
  int16_t x, y, cx, cy;
  TemplateText menu, windowClass, title;
  bool hasFont;
  uint16_t pointSize;
  TemplateText face;
  uint32_t firstItem;          // offset of item 0 from the template start
};
struct DialogTemplateItem {
  uint32_t offset;             // from the template start (a multiple of 4)
  uint32_t style, exStyle;
  int16_t x, y, cx, cy;
  uint16_t id;
  TemplateText windowClass, title;
  uint16_t dataSize;
  const uint8_t* data;
};
// Parses a template of `size` bytes. With items != nullptr fills up to
// maxItems of them. False when any part runs past size.
bool ParseDialogTemplate(const uint8_t* tmpl, uint32_t size, DialogTemplateHeader* header,
                         DialogTemplateItem* items, uint32_t maxItems);

// ---- the engine data of one dialog ----
struct DialogLayout {
  DialogEntry entry;
  int32_t fontCount;           // 0 to 16
  const uint8_t* fonts;        // fontCount x 60 bytes
  const char* title;           // the chosen language's title
  uint16_t placement;
  uint32_t controlTable;       // set offset of the controlCount byte
  int32_t controlCount;        // 0 to 127
  const uint8_t* eventScript;  // nullptr when none
  uint32_t eventScriptSize;    // bytes from eventScript to the set's end
};

struct PictureRecord {
  uint16_t x, y, width, height;  // dialog units
  uint32_t offsetsAt;            // set offset of the L picture offsets
};

struct ControlRecord {
  uint32_t offset;             // set offset of the head
  uint8_t kind, firstId, endId, target, action;
  uint32_t param;
  uint16_t flags;
  PictureRecord picture;       // kind 0 sub-kind 2 only
  const char* text;            // chosen language; "" for a picture
  const char* variable;        // name, then optionally 0x7F and size
                               // expressions; "" = none
  uint32_t valueOffset;        // set offset of the value text
  uint32_t valueCapacity;      // bytes at valueOffset that belong to it
  uint32_t colour, hoverColour;  // kind 2 only
  const char* extra;           // run record (action 6) or event name (7); else ""
};

// The DialogExtra of dialog `index` with the chosen language, and every
// control record checked. False when anything lies outside the set, more
// than 16 fonts, a control id above 127 or a directory chooser's 256-byte
// field passes the set's end, or a go-to or nested-dialog target outside
// the table. The chosen language's pictures must lie inside the set too.
bool ReadDialogLayout(const DialogSetView& set, int32_t index, int languageCount,
                      int chosenLanguage, DialogLayout* out);

// Control `index` (0 to controlCount - 1) of a layout read above.
bool ReadControlRecord(const DialogSetView& set, const DialogLayout& layout, int32_t index,
                       int languageCount, int chosenLanguage, ControlRecord* out);

inline bool IsPicture(const ControlRecord& c) {
  return c.kind == kKindStatic && c.action == kStaticPicture;
}
inline uint8_t ListTypeOf(const ControlRecord& c) {
  return static_cast<uint8_t>(c.flags & kListTypeMask);
}
inline bool IsDirectoryChooser(const ControlRecord& c) {
  return c.kind == kKindListBox && ListTypeOf(c) == kListDirectoryChooser;
}
inline bool IsLink(const ControlRecord& c) {
  return c.kind == kKindButton && (c.flags & kButtonLinkLook) != 0;
}

// ---- pictures ----
struct DialogPictureView {
  uint8_t flags;
  // Metafile (flags bit 0).
  const uint8_t* metafile;
  uint32_t metafileSize;
  // Bitmap.
  uint16_t width, height;
  const uint8_t* info;         // BITMAPINFOHEADER and colour table
  uint32_t infoSize;
  uint16_t storedColourCount;  // as the record holds it
  uint16_t colourCount;        // colour table entries (bounded by the depth)
  uint16_t bitCount;
  const uint8_t* bits;
  uint32_t bitsSize;
};
enum PictureStatus {
  kPictureOk = 1,
  kPictureBad = 0,       // inside the set but not drawable: skipped
  kPictureOutside = -1,  // runs past the set: the dialog cannot be created
};
// The picture of language `chosenLanguage` of a picture control. Bad: an
// info header that is not a BITMAPINFOHEADER, a depth other than 1, 4, 8,
// 16, 24 or 32, a zero or negative-size image, a colour table that does not
// fit its info. 16, 24 and 32 bits per pixel have no colour table; used
// colours are bounded by the depth.
PictureStatus ReadDialogPicture(const DialogSetView& set, const DialogLayout& layout,
                                const ControlRecord& control, int chosenLanguage,
                                DialogPictureView* out);

// ---- texts ----
// Cursor past `count` NUL-terminated strings starting at set offset `at`;
// false when one runs past the end.
bool SkipSetStrings(const DialogSetView& set, uint32_t* at, uint32_t count);

// ---- event scripts ----
// Length of the operation at p (end = one past the last readable byte):
// fixed part and strings. False for an opcode without a length (8, 15 and
// above 15) or an operation that runs past end. Opcode 14 is 1 byte.
bool EventOperationLength(const uint8_t* p, const uint8_t* end, int languageCount,
                          uint32_t* length);
// The string `n` of the operation at p (plain strings first, then the
// chosen language's strings); nullptr when it cannot be read.
const char* EventOperationString(const uint8_t* p, const uint8_t* end, int languageCount,
                                 int chosenLanguage, int n);

// ---- placement ----
// Where a w x h dialog goes on a W x H client area by `placement`; (baseX,
// baseY) is the base position. The "kept inside" codes are clamped to
// [0, W - w] x [0, H - h].
void PlaceByPlacement(uint16_t placement, int32_t W, int32_t H, int32_t w, int32_t h,
                      int32_t captionHeight, int32_t baseX, int32_t baseY, int32_t* x,
                      int32_t* y);

}  // namespace dialogs
}  // namespace kest

#endif  // ENGINE_KEST_DIALOGS_DIALOG_SET_READER_H_
