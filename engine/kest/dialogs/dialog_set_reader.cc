/*
 * Decodes a packed dialog set straight from its bytes, checking each stored offset, count and
 * string against the set's size before using it. Control runs from the dialog table through
 * ReadDialogEntry to ReadDialogLayout, which checks the template, the controls and the chosen
 * language's pictures in one pass. Controls and pictures are then read through the resulting
 * layout, since their offsets are relative to its controlTable. Nothing is copied: the returned
 * texts, fonts, bitmaps and scripts point into the set, which must outlive them. Event operations
 * are walked separately, and placement codes are turned into coordinates by plain arithmetic.
 */
#include "engine/kest/dialogs/dialog_set_reader.h"

namespace kest {
namespace dialogs {
namespace {

// True when [at, at + n) lies inside a block of `size` bytes; 64-bit so
// that no sum of stored figures wraps.
inline bool Inside(uint64_t at, uint64_t n, uint32_t size) { return at + n <= size; }

// One template text (menu, class, title, face). Advances *at (an offset
// from the template start) past it.
bool ReadTemplateText(const uint8_t* t, uint32_t size, uint32_t* at, bool ordinalAllowed,
                      TemplateText* out) {
  out->isOrdinal = false;
  out->ordinal = 0;
  out->text = nullptr;
  out->length = 0;
  if (!Inside(*at, 2, size)) return false;
  uint16_t first = ReadU16(t + *at);
  // Where ordinals are not allowed, 0xFFFF is read as an ordinary code unit of the text.
  if (first == 0xFFFF && ordinalAllowed) {
    if (!Inside(*at, 4, size)) return false;
    out->isOrdinal = true;
    out->ordinal = ReadU16(t + *at + 2);
    *at += 4;
    return true;
  }
  uint32_t p = *at;
  out->text = t + p;
  // Each unit is checked before it is read, so a text without a terminator fails at size. "OK" at
  // offset 18 has its 0 at 22, which gives length 2 and moves *at to 24.
  while (true) {
    if (!Inside(p, 2, size)) return false;
    if (ReadU16(t + p) == 0) break;
    p += 2;
    ++out->length;
  }
  *at = p + 2;
  return true;
}

inline int32_t AsI32(uint32_t v) { return static_cast<int32_t>(v); }

}  // namespace

// The table starts at offset 0 and no count is stored, so the first template's offset marks the
// table's end: 36 gives 3 dialogs, and 40 also gives 3. As that offset may not exceed the set's
// size, each counted entry lies inside the set.
uint32_t DialogCount(const DialogSetView& set) {
  if (set.data == nullptr || set.size < kDialogEntrySize) return 0;
  uint32_t first = ReadU32(set.data + kEntryTemplateOffset);
  if (first < kDialogEntrySize || first > set.size) return 0;
  return first / kDialogEntrySize;
}

bool ReadDialogEntry(const DialogSetView& set, int32_t index, DialogEntry* out) {
  if (index < 0 || static_cast<uint32_t>(index) >= DialogCount(set)) return false;
  const uint8_t* e = set.data + static_cast<uint32_t>(index) * kDialogEntrySize;
  out->templateOffset = ReadU32(e + kEntryTemplateOffset);
  out->extraOffset = ReadU32(e + kEntryExtraOffset);
  out->eventScriptOffset = ReadU32(e + kEntryEventScriptOffset);
  // The order is tested first because the unsigned subtraction below would wrap for an extra that
  // starts before its template.
  if (out->extraOffset < out->templateOffset) return false;
  if (out->extraOffset - out->templateOffset < kTemplateHeaderSize) return false;
  // Together with the order test above, this also keeps the whole template inside the set.
  if (out->extraOffset >= set.size) return false;  // the extra needs its count byte
  // The offset is judged as signed: 0 and values with the top bit set mean no script and are not
  // checked against the size.
  if (AsI32(out->eventScriptOffset) > 0 && out->eventScriptOffset >= set.size) return false;
  return true;
}

// Walks the fixed header, the variable-length texts and then the items with one cursor, so each
// part must be read even when its value is not wanted. On failure, header and items may already be
// partly filled.
bool ParseDialogTemplate(const uint8_t* t, uint32_t size, DialogTemplateHeader* h,
                         DialogTemplateItem* items, uint32_t maxItems) {
  if (size < kTemplateHeaderSize) return false;
  h->style = ReadU32(t);
  h->exStyle = ReadU32(t + 4);
  h->itemCount = ReadU16(t + 8);
  h->x = static_cast<int16_t>(ReadU16(t + 10));
  h->y = static_cast<int16_t>(ReadU16(t + 12));
  h->cx = static_cast<int16_t>(ReadU16(t + 14));
  h->cy = static_cast<int16_t>(ReadU16(t + 16));
  uint32_t at = kTemplateHeaderSize;
  if (!ReadTemplateText(t, size, &at, true, &h->menu)) return false;
  if (!ReadTemplateText(t, size, &at, true, &h->windowClass)) return false;
  if (!ReadTemplateText(t, size, &at, false, &h->title)) return false;
  // Point size and face are present only with this style bit; reading them without it would shift
  // the start of the items.
  h->hasFont = (h->style & kTemplateStyleSetFont) != 0;
  h->pointSize = 0;
  h->face = TemplateText{false, 0, nullptr, 0};
  if (h->hasFont) {
    if (!Inside(at, 2, size)) return false;
    h->pointSize = ReadU16(t + at);
    at += 2;
    if (!ReadTemplateText(t, size, &at, false, &h->face)) return false;
  }
  // Items start on multiples of 4 counted from the template start, not from the memory address: 41
  // becomes 44, 44 stays. With no items, firstItem may lie up to 3 bytes past size.
  h->firstItem = (at + 3) & ~3u;
  at = h->firstItem;
  for (uint32_t i = 0; i < h->itemCount; ++i) {
    at = (at + 3) & ~3u;
    if (!Inside(at, kTemplateItemHeaderSize, size)) return false;
    DialogTemplateItem item;
    item.offset = at;
    item.style = ReadU32(t + at);
    item.exStyle = ReadU32(t + at + 4);
    item.x = static_cast<int16_t>(ReadU16(t + at + 8));
    item.y = static_cast<int16_t>(ReadU16(t + at + 10));
    item.cx = static_cast<int16_t>(ReadU16(t + at + 12));
    item.cy = static_cast<int16_t>(ReadU16(t + at + 14));
    item.id = ReadU16(t + at + 16);
    at += kTemplateItemHeaderSize;
    if (!ReadTemplateText(t, size, &at, true, &item.windowClass)) return false;
    if (!ReadTemplateText(t, size, &at, true, &item.title)) return false;
    if (!Inside(at, 2, size)) return false;
    item.dataSize = ReadU16(t + at);
    at += 2;
    // dataSize counts the bytes after the count word, not the word itself.
    if (!Inside(at, item.dataSize, size)) return false;
    item.data = item.dataSize != 0 ? t + at : nullptr;
    at += item.dataSize;
    // Items beyond maxItems are still parsed and checked, so a null items makes this a pure
    // validation pass.
    if (items != nullptr && i < maxItems) items[i] = item;
  }
  return true;
}

// *at moves only on success, so a caller's cursor is unchanged after a failure. A count of 0
// succeeds without looking at *at.
bool SkipSetStrings(const DialogSetView& set, uint32_t* at, uint32_t count) {
  uint32_t p = *at;
  for (uint32_t i = 0; i < count; ++i) {
    while (true) {
      if (p >= set.size) return false;
      if (set.data[p++] == 0) break;
    }
  }
  *at = p;
  return true;
}

namespace {

// The chosen language's string among L at *at; *at moves past all L.
bool PickLanguageString(const DialogSetView& set, uint32_t* at, int languageCount,
                        int chosenLanguage, const char** out) {
  // Two passes from the same start: the first finds the chosen string, the second skips all of
  // them and so proves that the chosen one is terminated. With "Yes", "Oui", "Ja" at 100 and
  // language 1, *out points at 104 and *at becomes 111.
  uint32_t p = *at;
  if (!SkipSetStrings(set, &p, static_cast<uint32_t>(chosenLanguage))) return false;
  *out = reinterpret_cast<const char*>(set.data + p);
  p = *at;
  if (!SkipSetStrings(set, &p, static_cast<uint32_t>(languageCount))) return false;
  *at = p;
  return true;
}

// Must hold before PickLanguageString, which casts both numbers to unsigned.
bool ValidLanguages(int languageCount, int chosenLanguage) {
  return languageCount >= 1 && languageCount <= 127 && chosenLanguage >= 0 &&
         chosenLanguage < languageCount;
}

// The caller must have checked that the head at `at` lies inside the set. After the head comes
// either a picture tail or, in this order, the texts per language, the variable name, the value
// and the button fields.
bool ReadControlFields(const DialogSetView& set, uint32_t at, int languageCount,
                       int chosenLanguage, ControlRecord* c) {
  c->offset = at;
  const uint8_t* h = set.data + at;
  c->kind = h[kHeadKind];
  c->firstId = h[kHeadFirstId];
  c->endId = h[kHeadEndId];
  c->target = h[kHeadTarget];
  c->action = h[kHeadAction];
  c->param = ReadU32(h + kHeadParam);
  c->flags = ReadU16(h + kHeadFlags);
  // Defaults for fields that this kind of control does not store; the strings become "" rather
  // than null.
  c->picture = PictureRecord{0, 0, 0, 0, 0};
  c->text = "";
  c->variable = "";
  c->valueOffset = 0;
  c->valueCapacity = 0;
  c->colour = c->hoverColour = 0;
  c->extra = "";
  if (c->firstId > kMaxItemId || c->endId > kMaxItemId + 1) return false;
  uint32_t p = at + kControlHeadSize;
  if (IsPicture(*c)) {
    // Only the room for one 4-byte offset per language is checked here; ReadDialogPicture checks
    // what the offsets lead to.
    if (!Inside(p, kPictureTailFixed + 4ull * static_cast<uint32_t>(languageCount), set.size))
      return false;
    c->picture.x = ReadU16(set.data + p);
    c->picture.y = ReadU16(set.data + p + 2);
    c->picture.width = ReadU16(set.data + p + 4);
    c->picture.height = ReadU16(set.data + p + 6);
    c->picture.offsetsAt = p + kPictureTailFixed;
    return true;
  }
  if (!PickLanguageString(set, &p, languageCount, chosenLanguage, &c->text)) return false;
  c->variable = reinterpret_cast<const char*>(set.data + p);
  if (!SkipSetStrings(set, &p, 1)) return false;
  c->valueOffset = p;
  uint32_t valueStart = p;
  if (!SkipSetStrings(set, &p, 1)) return false;
  // The capacity includes the terminating 0, so a stored "abc" gives 4.
  c->valueCapacity = p - valueStart;
  if (IsDirectoryChooser(*c)) {
    // A chooser takes kChooserItems consecutive ids from firstId, so the last of them must be
    // within the limit too.
    if (c->firstId + kChooserItems - 1 > kMaxItemId) return false;
    if (!Inside(valueStart, kDirectoryFieldSize, set.size)) return false;
    // The chooser's value is a fixed-size field, so its capacity does not depend on the length of
    // the string stored in it.
    c->valueCapacity = kDirectoryFieldSize;
  }
  // The two colours are stored for every button, whether or not it has the link look, so they must
  // be passed to reach the extra string.
  if (c->kind == kKindButton) {
    if (!Inside(p, kLinkColourSize, set.size)) return false;
    c->colour = ReadU32(set.data + p);
    c->hoverColour = ReadU32(set.data + p + 4);
    p += kLinkColourSize;
    if (c->action == kActionRun || c->action == kActionEvent) {
      c->extra = reinterpret_cast<const char*>(set.data + p);
      if (!SkipSetStrings(set, &p, 1)) return false;
    }
  }
  return true;
}

}  // namespace

// The layout's controlTable and controlCount must already be set. languageCount must be the number
// the set was written with, because strings are found by counting them.
bool ReadControlRecord(const DialogSetView& set, const DialogLayout& layout, int32_t index,
                       int languageCount, int chosenLanguage, ControlRecord* out) {
  if (!ValidLanguages(languageCount, chosenLanguage)) return false;
  if (index < 0 || index >= layout.controlCount) return false;
  // The offset list follows the count byte, and its values are relative to that byte. With
  // controlTable 500, control 2 has its slot at 509; a stored 60 puts its head at 560.
  uint64_t listAt = static_cast<uint64_t>(layout.controlTable) + 1 + 4ull * index;
  if (!Inside(listAt, 4, set.size)) return false;
  uint64_t at = static_cast<uint64_t>(layout.controlTable) + ReadU32(set.data + listAt);
  if (!Inside(at, kControlHeadSize, set.size)) return false;
  // The check above also proves that `at` fits in 32 bits, so the cast loses nothing.
  return ReadControlFields(set, static_cast<uint32_t>(at), languageCount, chosenLanguage, out);
}

// The parts are read in stored order, as each one's position depends on the length of the one
// before. On failure *out may be partly filled and must not be used.
bool ReadDialogLayout(const DialogSetView& set, int32_t index, int languageCount,
                      int chosenLanguage, DialogLayout* out) {
  if (!ValidLanguages(languageCount, chosenLanguage)) return false;
  if (!ReadDialogEntry(set, index, &out->entry)) return false;
  const DialogEntry& e = out->entry;
  DialogTemplateHeader th;
  // Run only for its verdict; the parsed header is dropped.
  if (!ParseDialogTemplate(set.data + e.templateOffset, e.extraOffset - e.templateOffset, &th,
                           nullptr, 0))
    return false;

  uint32_t p = e.extraOffset;
  // The count is a signed byte, so 0x80 to 0xFF mean no fonts. ReadDialogEntry has made sure that
  // this byte exists.
  int8_t fonts = static_cast<int8_t>(set.data[p++]);
  out->fontCount = fonts > 0 ? fonts : 0;
  if (out->fontCount > kMaxDialogFonts) return false;
  if (!Inside(p, static_cast<uint64_t>(out->fontCount) * kLogFontSize, set.size)) return false;
  out->fonts = set.data + p;
  p += static_cast<uint32_t>(out->fontCount) * kLogFontSize;
  if (!PickLanguageString(set, &p, languageCount, chosenLanguage, &out->title)) return false;
  // Two bytes of placement and the control count byte.
  if (!Inside(p, 3, set.size)) return false;
  out->placement = ReadU16(set.data + p);
  p += 2;
  out->controlTable = p;
  int8_t count = static_cast<int8_t>(set.data[p]);
  out->controlCount = count > 0 ? count : 0;
  if (!Inside(p + 1ull, 4ull * static_cast<uint32_t>(out->controlCount), set.size)) return false;
  if (AsI32(e.eventScriptOffset) > 0) {
    out->eventScript = set.data + e.eventScriptOffset;
    // The script carries no length here, so its limit is the end of the set.
    out->eventScriptSize = set.size - e.eventScriptOffset;
  } else {
    out->eventScript = nullptr;
    out->eventScriptSize = 0;
  }

  uint32_t dialogs = DialogCount(set);
  // Runs last because ReadControlRecord and ReadDialogPicture take controlTable and controlCount
  // from *out.
  for (int32_t i = 0; i < out->controlCount; ++i) {
    ControlRecord c;
    if (!ReadControlRecord(set, *out, i, languageCount, chosenLanguage, &c)) return false;
    if (c.kind == kKindButton && (c.action == kActionGoTo || c.action == kActionNested)) {
      // The target is a signed byte too: 0xFF is -1 and is refused.
      int8_t target = static_cast<int8_t>(c.target);
      if (target < 0 || static_cast<uint32_t>(target) >= dialogs) return false;
    }
    if (IsPicture(c)) {
      DialogPictureView v;
      // A picture that is merely bad does not stop the dialog; one that runs outside the set does.
      if (ReadDialogPicture(set, *out, c, chosenLanguage, &v) == kPictureOutside) return false;
    }
  }
  return true;
}

// chosenLanguage must be below the languageCount the control was read with; here it is only tested
// for being negative. On a result other than kPictureOk, *out may hold some fields already.
PictureStatus ReadDialogPicture(const DialogSetView& set, const DialogLayout& layout,
                                const ControlRecord& control, int chosenLanguage,
                                DialogPictureView* out) {
  *out = DialogPictureView{};
  if (!IsPicture(control) || chosenLanguage < 0) return kPictureOutside;
  uint64_t slot = static_cast<uint64_t>(control.picture.offsetsAt) + 4ull * chosenLanguage;
  if (!Inside(slot, 4, set.size)) return kPictureOutside;
  uint64_t at = static_cast<uint64_t>(layout.controlTable) + ReadU32(set.data + slot);
  // The flags byte is checked alone first, because it decides which of the two heads must fit.
  if (!Inside(at, 1, set.size)) return kPictureOutside;
  const uint8_t* p = set.data + at;
  out->flags = p[0];
  if (out->flags & kPictureMetafile) {
    if (!Inside(at, kPictureMetafileHead, set.size)) return kPictureOutside;
    out->metafileSize = ReadU32(p + 1);
    if (!Inside(at + kPictureMetafileHead, out->metafileSize, set.size)) return kPictureOutside;
    out->metafile = p + kPictureMetafileHead;
    return out->metafileSize != 0 ? kPictureOk : kPictureBad;
  }
  if (!Inside(at, kPictureBitmapHead, set.size)) return kPictureOutside;
  out->width = ReadU16(p + 1);
  out->height = ReadU16(p + 3);
  out->infoSize = ReadU32(p + 5);
  out->storedColourCount = ReadU16(p + 9);
  uint64_t infoAt = at + kPictureBitmapHead;
  if (!Inside(infoAt, out->infoSize, set.size)) return kPictureOutside;
  out->info = set.data + infoAt;
  if (out->infoSize < kBitmapInfoHeaderSize) return kPictureBad;
  const uint8_t* bi = out->info;
  // The header may be longer than a BITMAPINFOHEADER, but it must fit inside the info block.
  if (ReadU32(bi) < kBitmapInfoHeaderSize || ReadU32(bi) > out->infoSize) return kPictureBad;
  int32_t w = AsI32(ReadU32(bi + 4));
  int32_t h = AsI32(ReadU32(bi + 8));
  out->bitCount = ReadU16(bi + 14);
  uint32_t compression = ReadU32(bi + 16);
  uint32_t imageSize = ReadU32(bi + 20);
  uint32_t used = ReadU32(bi + 32);
  // A negative height means rows stored top-down. INT32_MIN is refused because its negation would
  // overflow.
  if (w <= 0 || h == 0 || h == INT32_MIN) return kPictureBad;
  uint32_t absH = static_cast<uint32_t>(h < 0 ? -h : h);
  uint32_t table = 0;
  switch (out->bitCount) {
    case 1: case 4: case 8: {
      uint32_t full = 1u << out->bitCount;
      // Zero used colours means a full table: 16 entries at 4 bits, 256 at 8.
      table = used == 0 ? full : used;
      if (table > full) return kPictureBad;
      break;
    }
    case 16: case 24: case 32:
      break;
    default:
      return kPictureBad;
  }
  uint64_t tableBytes = 4ull * table;
  uint64_t masks = 0;
  if (compression == 3) {  // BI_BITFIELDS
    if (out->bitCount != 16 && out->bitCount != 32) return kPictureBad;
    // Three 4-byte colour masks, counted between the header and the colour table.
    masks = 12;
  } else if (compression == 1 || compression == 2) {  // RLE8, RLE4
    if ((compression == 1 && out->bitCount != 8) || (compression == 2 && out->bitCount != 4))
      return kPictureBad;
  } else if (compression != 0) {
    return kPictureBad;
  }
  // For example, a 40-byte header with 256 colours needs an info block of at least 1064 bytes.
  if (ReadU32(bi) + masks + tableBytes > out->infoSize) return kPictureBad;
  out->colourCount = static_cast<uint16_t>(table);
  uint64_t bits;
  if (compression == 1 || compression == 2) {
    // The size of run-length data cannot be derived from the dimensions, so the header's own
    // figure is used; 0 is refused below.
    bits = imageSize;
  } else {
    // Rows are padded to whole 32-bit words: 10 pixels at 24 bits are 240 bits, which makes 32
    // bytes. Even at the largest accepted width, height and depth, the product plus bitsAt stays
    // below 2^64, so the check below cannot wrap.
    uint64_t stride = ((static_cast<uint64_t>(w) * out->bitCount + 31) / 32) * 4;
    bits = stride * absH;
  }
  if (bits == 0) return kPictureBad;
  uint64_t bitsAt = infoAt + out->infoSize;
  if (!Inside(bitsAt, bits, set.size)) return kPictureOutside;
  out->bits = set.data + bitsAt;
  out->bitsSize = static_cast<uint32_t>(bits);
  return kPictureOk;
}

// Gets the length by walking the strings that the opcode's shape announces. It is at least 1 on
// success, so a loop that advances by it makes progress.
bool EventOperationLength(const uint8_t* p, const uint8_t* end, int languageCount,
                          uint32_t* length) {
  if (p == nullptr || p >= end || languageCount < 1) return false;
  uint8_t op = p[0];
  // Keeps the opcode inside the shape table before it is used as an index.
  if (op > 15) return false;
  const EventOpShape& s = kEventOpShapes[op];
  if (s.fixedBytes == 0) return false;
  if (static_cast<uint64_t>(end - p) < s.fixedBytes) return false;
  const uint8_t* q = p + s.fixedBytes;
  // One plain string and two per language with 3 languages make 7 strings to pass.
  uint64_t strings = s.plainStrings + static_cast<uint64_t>(s.languageStrings) * languageCount;
  for (uint64_t i = 0; i < strings; ++i) {
    while (true) {
      if (q >= end) return false;
      if (*q++ == 0) break;
    }
  }
  *length = static_cast<uint32_t>(q - p);
  return true;
}

const char* EventOperationString(const uint8_t* p, const uint8_t* end, int languageCount,
                                 int chosenLanguage, int n) {
  uint32_t length;
  // This proves that all strings of the operation end before `end`, which is what lets the loop
  // below scan without a bound.
  if (!EventOperationLength(p, end, languageCount, &length)) return nullptr;
  if (chosenLanguage < 0 || chosenLanguage >= languageCount || n < 0) return nullptr;
  const EventOpShape& s = kEventOpShapes[p[0]];
  int skip;
  if (n < s.plainStrings) {
    skip = n;
  } else if (n < s.plainStrings + s.languageStrings) {
    // Strings are grouped by language. With 1 plain string, 2 per language, language 1 and n = 2,
    // the skip is 1 + 2 + 1 = 4.
    skip = s.plainStrings + chosenLanguage * s.languageStrings + (n - s.plainStrings);
  } else {
    return nullptr;
  }
  const uint8_t* q = p + s.fixedBytes;
  for (int i = 0; i < skip; ++i) {
    while (*q++ != 0) {
    }
  }
  return reinterpret_cast<const char*>(q);
}

namespace {

// Position along one axis, for a dialog of size w in an area of size W. Only the quarter codes are
// clamped; the far edge can come out negative when w exceeds W, and an unknown code gives the
// base.
int32_t PlaceAxis(uint8_t code, int32_t W, int32_t w, int32_t base, int32_t farExtra) {
  int32_t v;
  switch (code) {
    case kPlaceNearEdge:
      return 0;
    case kPlaceQuarter1:
    case kPlaceQuarter2:
    case kPlaceQuarter3: {
      int32_t quarters = code - kPlaceQuarter1 + 1;
      // Centres the dialog on the quarter line: W 800 and w 200 give 100, 300 and 500. The product
      // is 64-bit so that three times W cannot overflow.
      v = static_cast<int32_t>(static_cast<int64_t>(quarters) * W / 4 - w / 2);
      if (v > W - w) v = W - w;
      // Must follow the upper clamp: when w exceeds W, that one gives a negative value, and this
      // brings the near edge back to 0.
      if (v < 0) v = 0;
      return v;
    }
    case kPlaceFarEdge:
      return W - w + farExtra;
    default:
      return base;
  }
}

}  // namespace

void PlaceByPlacement(uint16_t placement, int32_t W, int32_t H, int32_t w, int32_t h,
                      int32_t captionHeight, int32_t baseX, int32_t baseY, int32_t* x,
                      int32_t* y) {
  uint8_t horizontal = static_cast<uint8_t>(placement & 0x0F);
  // Keeps all the bits above the low four, so that a placement with anything in its high byte
  // falls back to baseY. Narrowing to 8 bits before the test would turn 0x1000 into vertical code
  // 0.
  uint16_t vertical = static_cast<uint16_t>(placement >> 4);
  *x = PlaceAxis(horizontal, W, w, baseX, 0);
  *y = vertical > 0x0F ? baseY : PlaceAxis(static_cast<uint8_t>(vertical), H, h, baseY,
                                           captionHeight);
}

}  // namespace dialogs
}  // namespace kest
