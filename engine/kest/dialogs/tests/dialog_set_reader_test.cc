// The bounded reader over small sets built here byte by byte: a sound set
// reads back field by field, and each damage is refused without a read
// outside the bytes (the vectors are exact-size, so ASan sees any overrun).
#include "engine/kest/dialogs/dialog_set_reader.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace kest {
namespace dialogs {
namespace {

// Builds dialog sets in memory and checks that the reader returns their fields or refuses them.
// Bytes appends little-endian values, OneDialog uses it to lay out a sound set, and PictureSet
// replaces that set's controls with one picture. Offsets are written as zeros first and patched
// once the positions are known. Tests damage the bytes or the arguments, take a view, read the
// layout and only then read controls or pictures through it. A view points into the vector, so it
// must be taken after the last change to the bytes.
struct Bytes {
  std::vector<uint8_t> b;
  uint32_t size() const { return static_cast<uint32_t>(b.size()); }
  void U8(uint8_t v) { b.push_back(v); }
  void U16(uint16_t v) { U8(v & 0xFF); U8(v >> 8); }
  void U32(uint32_t v) { U16(v & 0xFFFF); U16(v >> 16); }
  void Sz(const std::string& s) { b.insert(b.end(), s.begin(), s.end()); U8(0); }
  void Wide(const char* s) { while (*s) U16(static_cast<uint8_t>(*s++)); U16(0); }
  // Pads relative to from, not to the start of the set, because items are aligned within their
  // template.
  void Align4(uint32_t from) { while ((size() - from) % 4) U8(0); }
  // Overwrites four bytes that must already exist; it does not grow the vector.
  void Put32(uint32_t at, uint32_t v) { WriteU32(&b[at], v); }
};

// A one-dialog set, two languages: a template with two items (ids 3, 4),
// one font, titles, placement 0x21 and three controls: a text, a Next
// button with link colours, a directory chooser with its 256-byte field.
struct OneDialog {
  // tmpl, extra and table are offsets from the start of the set, kept so that tests can aim their
  // damage at a given field.
  Bytes s;
  uint32_t tmpl, extra, table, controlRecords[3];
  OneDialog() {
    // The dialog's table entry: template offset, extra offset and event script offset. The first
    // two are patched at the end; the third stays 0, which reads back as no script.
    s.U32(0); s.U32(0); s.U32(0);
    tmpl = s.size();
    // A Win32 dialog template header. The 0x40 bit in the style (DS_SETFONT) announces the point
    // size and face name that follow the title; without it a parser would take those for the first
    // item.
    s.U32(0x80C80040); s.U32(0); s.U16(2); s.U16(0); s.U16(0); s.U16(200); s.U16(100);
    s.U16(0); s.U16(0); s.Wide("T"); s.U16(8); s.Wide("MS Sans Serif");
    for (uint16_t id : {3, 4}) {
      s.Align4(tmpl);
      s.U32(0x50000000); s.U32(0); s.U16(1); s.U16(2); s.U16(30); s.U16(10); s.U16(id);
      // 0xFFFF marks the class as an ordinal rather than a string. The final zero is the length of
      // the creation data.
      s.U16(0xFFFF); s.U16(0x0080); s.Wide("x"); s.U16(0);
    }
    extra = s.size();
    s.U8(1);
    // One font record of 60 bytes, so with the count byte the titles start at extra + 61.
    for (int i = 0; i < 60; ++i) s.U8(static_cast<uint8_t>(i));
    s.Sz("Title %A%"); s.Sz("Titel");
    s.U16(0x21);
    table = s.size();
    // The control table: a count byte, then one 32-bit offset per control, measured from the count
    // byte and not from the start of the set.
    s.U8(3);
    for (int i = 0; i < 3; ++i) s.U32(0);
    controlRecords[0] = s.size();
    // The end id is exclusive: 3 to 4 is one id, and the chooser's 10 to 14 covers four. After the
    // head come one text per language, the variable and the value.
    Head(kKindStatic, 3, 4, 0, kStaticText, 0, 0x0100);
    s.Sz("Hello"); s.Sz("Hallo"); s.Sz(""); s.Sz("");
    controlRecords[1] = s.size();
    Head(kKindButton, 4, 5, 0, kActionNext, 0, 0);
    s.Sz("&Next"); s.Sz("&Weiter"); s.Sz("NEXT\x7F" "100"); s.Sz("Yes");
    s.U32(0x00FF0000); s.U32(0x000000FF);
    controlRecords[2] = s.size();
    Head(kKindListBox, 10, 14, 0, 0, 0, kListDirectoryChooser | kPathCreatable);
    s.Sz("C:\\A"); s.Sz("C:\\B"); s.Sz("MAINDIR");
    // The chooser's value is a fixed field rather than a string that ends at its zero, so it has
    // room for a longer path to be written in place.
    for (uint32_t i = 0; i < kDirectoryFieldSize; ++i) s.U8(0);
    s.Put32(0, tmpl);
    s.Put32(4, extra);
    for (int i = 0; i < 3; ++i) s.Put32(table + 1 + 4 * i, controlRecords[i] - table);
  }
  // Writes the 11 bytes that every control record starts with; what follows depends on the kind
  // and action.
  void Head(uint8_t kind, uint8_t first, uint8_t end, uint8_t target, uint8_t action,
            uint32_t param, uint16_t flags) {
    s.U8(kind); s.U8(first); s.U8(end); s.U8(target); s.U8(action); s.U32(param); s.U16(flags);
  }
  DialogSetView View() const { return DialogSetView{s.b.data(), s.size()}; }
};

TEST(DialogSetReader, ReadsEveryField) {
  OneDialog d;
  DialogSetView v = d.View();
  EXPECT_EQ(1u, DialogCount(v));
  DialogLayout layout;
  ASSERT_TRUE(ReadDialogLayout(v, 0, 2, 1, &layout));
  EXPECT_EQ(1, layout.fontCount);
  EXPECT_STREQ("Titel", layout.title);
  EXPECT_EQ(0x21, layout.placement);
  EXPECT_EQ(d.table, layout.controlTable);
  EXPECT_EQ(3, layout.controlCount);
  EXPECT_EQ(nullptr, layout.eventScript);

  DialogTemplateHeader th;
  DialogTemplateItem items[2];
  // The template has no stored length: it runs up to the extra block, so the difference of the two
  // offsets bounds the parse.
  ASSERT_TRUE(ParseDialogTemplate(v.data + d.tmpl, d.extra - d.tmpl, &th, items, 2));
  EXPECT_EQ(2, th.itemCount);
  EXPECT_TRUE(th.hasFont);
  EXPECT_EQ(8, th.pointSize);
  EXPECT_EQ(13u, th.face.length);
  EXPECT_EQ(3, items[0].id);
  EXPECT_EQ(4, items[1].id);
  EXPECT_EQ(0u, items[1].offset % 4);
  EXPECT_TRUE(items[1].windowClass.isOrdinal);
  EXPECT_EQ(kClassButton, items[1].windowClass.ordinal);

  ControlRecord c;
  ASSERT_TRUE(ReadControlRecord(v, layout, 0, 2, 0, &c));
  EXPECT_EQ(kKindStatic, c.kind);
  EXPECT_STREQ("Hello", c.text);
  EXPECT_EQ(0x0100, c.flags);
  ASSERT_TRUE(ReadControlRecord(v, layout, 1, 2, 1, &c));
  EXPECT_TRUE(c.kind == kKindButton && c.action == kActionNext);
  EXPECT_STREQ("&Weiter", c.text);
  EXPECT_STREQ("NEXT\x7F" "100", c.variable);
  EXPECT_STREQ("Yes", reinterpret_cast<const char*>(v.data + c.valueOffset));
  // Capacity counts the terminator: "Yes" takes 4 bytes. The chooser below reports its whole field
  // although its value is empty.
  EXPECT_EQ(4u, c.valueCapacity);
  EXPECT_EQ(0x00FF0000u, c.colour);
  EXPECT_EQ(0x000000FFu, c.hoverColour);
  ASSERT_TRUE(ReadControlRecord(v, layout, 2, 2, 0, &c));
  EXPECT_TRUE(IsDirectoryChooser(c));
  EXPECT_EQ(kDirectoryFieldSize, c.valueCapacity);
  EXPECT_FALSE(ReadControlRecord(v, layout, 3, 2, 0, &c));
  EXPECT_FALSE(ReadControlRecord(v, layout, -1, 2, 0, &c));
}

// Each case damages the sound set one way; the layout must then be refused.
TEST(DialogSetReader, RefusesDamage) {
  // Some of the sizes: 16 fonts need 1 + 16 * 60 = 961 bytes where 900 are left; an offset 5 bytes
  // before the end leaves no room for an 11-byte head; 0xFFFFFFF0 added to the table offset wraps
  // in 32 bits to a place before the table; cutting at extra + 65 leaves four letters of the first
  // title and no terminator.
  struct Case {
    const char* what;
    void (*damage)(OneDialog* d);
    int languages;
  } cases[] = {
      {"languages wrong", [](OneDialog*) {}, 0},
      {"template shorter than its header",
       [](OneDialog* d) { d->s.Put32(4, d->tmpl + kTemplateHeaderSize - 1); }, 2},
      {"extra before template", [](OneDialog* d) { d->s.Put32(4, d->tmpl - 4); }, 2},
      {"extra past end", [](OneDialog* d) { d->s.Put32(4, d->s.size()); }, 2},
      {"event script past end", [](OneDialog* d) { d->s.Put32(8, d->s.size() + 5); }, 2},
      {"template item count past block", [](OneDialog* d) { d->s.b[d->tmpl + 8] = 9; }, 2},
      {"17 fonts", [](OneDialog* d) { d->s.b[d->extra] = 17; }, 2},
      {"fonts past end", [](OneDialog* d) { d->s.b[d->extra] = 16; d->s.b.resize(d->extra + 900); }, 2},
      {"control offset past end",
       [](OneDialog* d) { d->s.Put32(d->table + 1, d->s.size() - d->table - 5); }, 2},
      {"control offset wraps", [](OneDialog* d) { d->s.Put32(d->table + 1, 0xFFFFFFF0u); }, 2},
      {"control count past end", [](OneDialog* d) { d->s.b[d->table] = 127; }, 2},
      {"id above 127", [](OneDialog* d) { d->s.b[d->controlRecords[0] + 1] = 128; }, 2},
      {"chooser ids pass 127", [](OneDialog* d) { d->s.b[d->controlRecords[2] + 1] = 125; }, 2},
      {"go-to outside the table",
       [](OneDialog* d) {
         d->s.b[d->controlRecords[1] + kHeadAction] = kActionGoTo;
         // The set has one dialog, so index 0 is the only valid target and 1 is just past it.
         d->s.b[d->controlRecords[1] + kHeadTarget] = 1;
       }, 2},
      {"nested target negative",
       [](OneDialog* d) {
         d->s.b[d->controlRecords[1] + kHeadAction] = kActionNested;
         // As a signed byte 0xFF is -1.
         d->s.b[d->controlRecords[1] + kHeadTarget] = 0xFF;
       }, 2},
      {"chooser field cut", [](OneDialog* d) { d->s.b.resize(d->s.size() - 1); }, 2},
      {"title runs off the end",
       [](OneDialog* d) { d->s.b.resize(d->extra + 65); }, 2},
  };
  for (const Case& c : cases) {
    // A new set for each case, so that damages do not add up.
    OneDialog d;
    c.damage(&d);
    // A vector that grew by push_back or was cut by resize can keep spare capacity, where an
    // overrun might go unnoticed. This may move the buffer, so the view is taken afterwards.
    d.s.b.shrink_to_fit();
    DialogLayout layout;
    EXPECT_FALSE(ReadDialogLayout(d.View(), 0, c.languages, 0, &layout)) << c.what;
  }
  // An undamaged set, so the refusals below come from the arguments alone.
  OneDialog d;
  DialogLayout layout;
  EXPECT_FALSE(ReadDialogLayout(d.View(), 1, 2, 0, &layout)) << "dialog outside the table";
  EXPECT_FALSE(ReadDialogLayout(d.View(), -1, 2, 0, &layout));
  EXPECT_FALSE(ReadDialogLayout(d.View(), 0, 2, 2, &layout)) << "chosen language outside";
  // 11 bytes cannot hold one 12-byte table entry.
  EXPECT_EQ(0u, DialogCount(DialogSetView{d.s.b.data(), 11}));
}

// A picture control; bitmaps of each depth and damage of each kind.
struct PictureSet {
  OneDialog d;
  uint32_t pictureAt;
  PictureSet(uint16_t bits, uint32_t used, uint32_t extraInfo, int32_t w, int32_t h) {
    Bytes& s = d.s;
    // The first control's offset stays valid, because the new record starts at the same place.
    // With the count set to 1, the other two offset slots remain in the bytes but are no longer
    // read as controls.
    s.b.resize(d.controlRecords[0]);  // replace the text control and the rest
    s.b[d.table] = 1;
    d.Head(kKindStatic, 3, 4, 0, kStaticPicture, 0, 0);
    s.U16(1); s.U16(2); s.U16(30); s.U16(40);
    uint32_t offsets = s.size();
    // One picture offset per language, measured from the control table. Both languages share the
    // same picture.
    s.U32(0); s.U32(0);
    pictureAt = s.size();
    s.Put32(offsets, pictureAt - d.table);
    s.Put32(offsets + 4, pictureAt - d.table);
    // Up to 8 bits a used count of 0 means a full table, so 8 bits gives 256 entries; deeper
    // pictures get none. For 8 bits with 16 used, the info size is 40 + 4 * 16 = 104.
    uint32_t table = bits <= 8 ? (used ? used : 1u << bits) : 0;
    uint32_t info = 40 + 4 * table + extraInfo;
    s.U8(0); s.U16(static_cast<uint16_t>(w)); s.U16(static_cast<uint16_t>(h)); s.U32(info);
    s.U16(static_cast<uint16_t>(table));
    // A 40-byte BITMAPINFOHEADER, followed by the colour table.
    s.U32(40); s.U32(static_cast<uint32_t>(w)); s.U32(static_cast<uint32_t>(h)); s.U16(1);
    s.U16(bits); s.U32(0); s.U32(0); s.U32(0); s.U32(0); s.U32(used); s.U32(0);
    for (uint32_t i = 0; i < 4 * table + extraInfo; ++i) s.U8(0);
    // Rows are padded to 32 bits: 33 pixels at 1 bit give (33 + 31) / 32 = 2 words, or 8 bytes. A
    // negative height means rows stored top-down, so the row count is its absolute value.
    uint32_t stride = ((static_cast<uint32_t>(w) * bits + 31) / 32) * 4;
    for (uint32_t i = 0; i < stride * static_cast<uint32_t>(h < 0 ? -h : h); ++i) s.U8(0x55);
    s.b.shrink_to_fit();
  }
};

TEST(DialogSetReader, Pictures) {
  struct Case {
    uint16_t bits;
    uint32_t used, extraInfo;
    int32_t w, h;
    int cut;  // bytes cut off the end
    PictureStatus want;
    uint16_t colours;
  } cases[] = {
      {8, 0, 0, 3, 2, 0, kPictureOk, 256},
      {8, 16, 0, 3, 2, 0, kPictureOk, 16},
      {4, 0, 0, 5, -2, 0, kPictureOk, 16},
      {1, 0, 0, 33, 1, 0, kPictureOk, 2},
      {24, 0, 0, 3, 2, 0, kPictureOk, 0},
      {16, 0, 0, 3, 2, 0, kPictureOk, 0},
      {32, 0xFFFFFFFFu, 0, 3, 2, 0, kPictureOk, 0},  // no table, whatever it says
      {8, 300, 0, 3, 2, 0, kPictureBad, 0},          // more colours than the depth
      {7, 0, 0, 3, 2, 0, kPictureBad, 0},
      {8, 0, 0, 0, 2, 0, kPictureBad, 0},
      {24, 0, 0, 3, 0, 0, kPictureBad, 0},
      {24, 0, 0, 3, 2, 1, kPictureOutside, 0},
  };
  for (const Case& c : cases) {
    PictureSet p(c.bits, c.used, c.extraInfo, c.w, c.h);
    p.d.s.b.resize(p.d.s.size() - c.cut);
    p.d.s.b.shrink_to_fit();
    DialogSetView v = p.d.View();
    DialogLayout layout;
    bool readable = ReadDialogLayout(v, 0, 2, 1, &layout);
    // A picture that runs past the end already fails the layout. One that is inside the set but
    // malformed passes it and is refused only by ReadDialogPicture.
    EXPECT_EQ(c.want != kPictureOutside, readable) << c.bits << " bits";
    if (!readable) continue;
    ControlRecord control;
    ASSERT_TRUE(ReadControlRecord(v, layout, 0, 2, 1, &control));
    ASSERT_TRUE(IsPicture(control));
    // The control's own width from its record, not the bitmap's.
    EXPECT_EQ(30, control.picture.width);
    DialogPictureView pic;
    EXPECT_EQ(c.want, ReadDialogPicture(v, layout, control, 1, &pic)) << c.bits << " bits";
    if (c.want == kPictureOk) {
      EXPECT_EQ(c.colours, pic.colourCount) << c.bits << " bits";
      EXPECT_EQ(c.bits, pic.bitCount);
      // The picture is the last thing in the set, so its bits must end exactly where the set does.
      // This catches a wrong stride, table size or row count.
      EXPECT_EQ(v.data + v.size, pic.bits + pic.bitsSize);
    }
  }
  // An info size that passes the end.
  PictureSet p(8, 0, 0, 3, 2);
  // The info size lies 5 bytes into the picture, after one byte and the 16-bit width and height.
  // Added to an offset, this value would wrap in 32 bits.
  WriteU32(&p.d.s.b[p.pictureAt + 5], 0xFFFFFFF0u);
  DialogLayout layout;
  EXPECT_FALSE(ReadDialogLayout(p.d.View(), 0, 2, 0, &layout));
}

TEST(DialogSetReader, EventOperationLengths) {
  // Lengths include the opcode. An If stores its strings once, so two languages still give 1 + 1 +
  // 2 + 2 = 6, while a message repeats title and text per language: 2 + 2 * 4 = 10. An operation
  // whose last string is missing or unterminated is refused.
  struct Case {
    std::vector<uint8_t> op;
    int languages;
    bool ok;
    uint32_t length;
  } cases[] = {
      {{kEventElse}, 1, true, 1},
      {{kEventScriptEnd}, 1, true, 1},
      {{kEventEnd, 1}, 1, true, 2},
      {{kEventIf, 0x10, 'A', 0, 'B', 0}, 2, true, 6},
      {{kEventIf, 0x10, 'A', 0, 'B'}, 2, false, 0},
      {{kEventMessage, 1, 't', 0, 'x', 0, 'T', 0, 'X', 0}, 2, true, 10},
      {{kEventMessage, 1, 't', 0, 'x', 0, 'T', 0}, 2, false, 0},
      {{kEventEnableControl, 0, 3}, 1, true, 3},
      {{kEventEnableControl, 0}, 1, false, 0},
      {{8}, 1, false, 0},
      {{15}, 1, false, 0},
      {{16}, 1, false, 0},
      {{kEventCallDll, 0, 0, 'f', '9', 0, 0, 0, 'p', 0}, 1, true, 10},
  };
  for (const Case& c : cases) {
    std::vector<uint8_t> op = c.op;
    uint32_t length = 0;
    EXPECT_EQ(c.ok, EventOperationLength(op.data(), op.data() + op.size(), c.languages, &length))
        << int(op[0]);
    if (c.ok) {
      EXPECT_EQ(c.length, length) << int(op[0]);
    }
  }
  std::vector<uint8_t> msg = {kEventMessage, 1, 't', 0, 'x', 0, 'T', 0, 'X', 0};
  const uint8_t* end = msg.data() + msg.size();
  // The last argument numbers the strings within the chosen language: 0 is the title and 1 the
  // text. Beyond those the result is null.
  EXPECT_STREQ("T", EventOperationString(msg.data(), end, 2, 1, 0));
  EXPECT_STREQ("X", EventOperationString(msg.data(), end, 2, 1, 1));
  EXPECT_STREQ("x", EventOperationString(msg.data(), end, 2, 0, 1));
  EXPECT_EQ(nullptr, EventOperationString(msg.data(), end, 2, 0, 2));
  std::vector<uint8_t> call = {kEventCallDll, 2, 'd', 0, 'f', 0, 0, 0, 'a', 0, 'b', 0};
  // A call's first four strings are shared by all languages; number 4 is the one stored per
  // language, so language 1 gets "b".
  EXPECT_STREQ("f", EventOperationString(call.data(), call.data() + call.size(), 2, 0, 1));
  EXPECT_STREQ("b", EventOperationString(call.data(), call.data() + call.size(), 2, 1, 4));
}

TEST(DialogSetReader, Placement) {
  // W 800, H 600, dialog 200 x 100, caption 20, base (300, 250).
  struct Case {
    uint16_t placement;
    int32_t x, y;
  } cases[] = {
      {0x00, 300, 250}, {0x11, 0, 0},     {0x02, 100, 250}, {0x03, 300, 250},
      {0x04, 500, 250}, {0x05, 600, 250}, {0x50, 300, 520}, {0x20, 300, 100},
      {0x40, 300, 400}, {0x06, 300, 250}, {0x0F, 300, 250}, {0x150, 300, 250},
      {0x33, 300, 250},
  };
  for (const Case& c : cases) {
    int32_t x, y;
    PlaceByPlacement(c.placement, 800, 600, 200, 100, 20, 300, 250, &x, &y);
    EXPECT_EQ(c.x, x) << std::hex << c.placement;
    EXPECT_EQ(c.y, y) << std::hex << c.placement;
  }
  // Kept inside: a dialog wider than a quarter at the first quarter.
  int32_t x, y;
  // Centred on the first quarter x would be 200 - 250 = -50 and y 150 - 250 = -100; both are
  // raised to 0.
  PlaceByPlacement(0x22, 800, 600, 500, 500, 20, 0, 0, &x, &y);
  EXPECT_EQ(0, x);
  EXPECT_EQ(0, y);
  // On the third quarter x would be 350 and y 200, pushing the dialog out. They are lowered to 800
  // - 500 = 300 and 600 - 500 = 100.
  PlaceByPlacement(0x44, 800, 600, 500, 500, 20, 0, 0, &x, &y);
  EXPECT_EQ(300, x);
  EXPECT_EQ(100, y);
}

}  // namespace
}  // namespace dialogs
}  // namespace kest
