// The compiler against the engine's reader: a source with every kind of
// control, pictures, fonts, go-to targets by name and an event script
// reads back field by field; compile, dump, compile gives the same bytes;
// each bad source is refused with its line.
#include <gtest/gtest.h>

#include <stdio.h>
#include <stdlib.h>
#include <unistd.h>

#include <fstream>
#include <string>
#include <vector>

#include "engine/kest/dialogs/dialog_set_reader.h"
#include "tools/dialogc/compiler.h"
#include "tools/dialogc/dumper.h"

namespace dialogc {
namespace {
namespace kd = kest::dialogs;

// Owns one fresh directory from construction to destruction. The destructor deletes by path, so a
// copy would remove the directory while the other object still uses it.
struct TempDir {
  std::string path;
  TempDir() {
    // mkdtemp overwrites the six X characters in place, so the template has to be a writable
    // array; the string copies the result before the array goes out of scope.
    char t[] = "/tmp/dialogcXXXXXX";
    path = mkdtemp(t);
  }
  ~TempDir() { system(("rm -rf " + path).c_str()); }
  void Write(const std::string& name, const std::vector<uint8_t>& b) const {
    std::ofstream(path + "/" + name, std::ios::binary)
        .write(reinterpret_cast<const char*>(b.data()), static_cast<std::streamsize>(b.size()));
  }
};

// A w x h bitmap file of `bits` per pixel.
std::vector<uint8_t> Bmp(int w, int h, int bits) {
  // Depths up to 8 carry a colour table with one 4-byte entry per possible pixel value, 256 of
  // them at 8 bits; at 24 bits there is none.
  int table = bits <= 8 ? 1 << bits : 0;
  // Rows are padded to whole 32-bit words: 50 pixels at 8 bits give (400 + 31) / 32 = 13 words, so
  // 52 bytes, while 76 pixels at 24 bits fill 228 bytes without padding.
  int stride = ((w * bits + 31) / 32) * 4;
  // Pixels start after the 14-byte file header, the 40-byte info header and the table. For the 50
  // x 383 picture at 8 bits, off is 54 + 1024 = 1078 and size is 1078 + 52 * 383 = 20994.
  uint32_t off = 14 + 40 + 4 * table, size = off + stride * h;
  std::vector<uint8_t> b;
  // BMP fields are little-endian: the low byte goes first here and the low half first in u32,
  // whatever the byte order of the host.
  auto u16 = [&](uint32_t v) { b.push_back(v & 255); b.push_back((v >> 8) & 255); };
  auto u32 = [&](uint32_t v) { u16(v & 0xFFFF); u16(v >> 16); };
  b = {'B', 'M'};
  u32(size); u32(0); u32(off);
  // A positive height means rows stored bottom up, and zero colours used means the full table for
  // the depth, which is what the next loop writes.
  u32(40); u32(w); u32(h); u16(1); u16(bits); u32(0); u32(stride * h); u32(0); u32(0); u32(0); u32(0);
  for (int i = 0; i < table; ++i) u32(0x00102030 + i);
  for (int i = 0; i < stride * h; ++i) b.push_back(static_cast<uint8_t>(i * 7));
  return b;
}

std::vector<uint8_t> Wmf() {
  // Placeable header, then a metafile header and its end record.
  std::vector<uint8_t> b = {0xD7, 0xCD, 0xC6, 0x9A};
  // Pads the four leading bytes with zeros to 22; the 24 bytes appended below bring the file to
  // 46.
  b.resize(22, 0);
  std::vector<uint8_t> mf = {1, 0, 9, 0, 0, 3, 12, 0, 0, 0, 0, 0, 3, 0, 0, 0, 0, 0,
                             3, 0, 0, 0, 0, 0};
  b.insert(b.end(), mf.begin(), mf.end());
  return b;
}

// Being a raw string, this passes \x7F and \r\n on as written, and the dialog compiler has to
// decode them. Welcome lists 13 items and 11 controls, the figures the first test expects. A
// control's end is exclusive: first=30 end=32 covers items 30 and 31, one for each line of its
// text. The goto target Directory is defined further down, so names must resolve forwards as well
// as back.
const char kSource[] = R"(languages 2
dialog Welcome title={ " Zib %VERSION%" "Willkommen" } placement=0x21
  template style=0x90C80080 x=0 y=0 cx=293 cy=271 caption="" font="Helv" size=8
  item button id=5 x=7 y=4 cx=28 cy=233 style=0x40000000
  item static id=15 x=120 y=17 cx=102 cy=14 style=0x50000000 text="Welcome"
  item edit id=11 x=180 y=184 cx=78 cy=8 style=0x50810800
  item static id=3 x=244 y=247 cx=45 cy=19 style=0x50000100
  item button id=4 x=35 y=251 cx=44 cy=15 style=0x50010000 text="&Cancel"
  item button id=18 x=294 y=271 cx=0 cy=0 style=0x50010001 text="&N"
  item button id=20 x=1 y=1 cx=10 cy=10 style=0x50010000
  item button id=30 x=1 y=1 cx=10 cy=10 style=0x50000009
  item button id=31 x=1 y=1 cx=10 cy=10 style=0x50000009
  item button id=32 x=1 y=1 cx=10 cy=10 style=0x50000003
  item button id=33 x=1 y=1 cx=10 cy=10 style=0x50000003
  item combobox id=40 x=1 y=1 cx=10 cy=50 style=0x50010003
  item listbox id=41 x=1 y=1 cx=10 cy=50 style=0x50010001
  font height=19 weight=700 face="Arial"
  control picture first=5 x=6 y=3 width=24 height=189 centred=0 pictures={ "side.bmp" "side.bmp" }
  control text first=15 flags=0x0100 text={ "Welcome To Zib!" "Willkommen" }
  control edit first=11 min=1 max=255 flags=0x400 text={ "%MAINDIR%" "%MAINDIR%" }
  control button first=3 action=next colour=0xFF hover=0xFF0000 flags=2 variable="DIALOG" value="Y" text={ "" "" }
  control button first=4 action=cancel text={ "&Cancel" "&Abbrechen" }
  control button first=18 action=goto target=Directory variable="DIALOG" value="B" text={ "&N" "&N" }
  control button first=20 action=run exec="0\x7F%ERROR_URL%\x7F\x7F" text={ "x" "y" }
  control radio first=30 end=32 variable="R" text={ "One\r\nTwo" "Eins\r\nZwei" }
  control check first=32 end=34 variable="C" text={ "A\r\nB" "A\r\nB" }
  control combo first=40 flags=2 variable="DRIVE" text={ "" "" }
  control list first=41 flags=0x84 variable="L" text={ "a\r\nb\r\nc" "a\r\nb\r\nc" }
  events
    If "DLG_EVENT_TYPE" eq "INIT"
      Enable mode=1 control=2
    ElseIf "DLG_EVENT_TYPE" eq "VERIFY"
      Message style=3 title={ "t" "T" } text={ "x" "X" }
        SetVariable flags=0 fields="DLG_EVENT_TYPE\x7F" refresh="0 2"
      End
    Else
      If "N" lt "3" while
        SetText unused=0 control=1 text={ "%N%" "%N%" }
      End
    End
  endevents
end
dialog Directory title={ "Dir" "Verz" }
  template style=0x90C80000 cx=293 cy=271 caption="x"
  item edit id=6 x=71 y=54 cx=201 cy=13
  item listbox id=7 x=72 y=70 cx=199 cy=136
  item combobox id=8 x=71 y=209 cx=201 cy=52
  item listbox id=9 x=71 y=209 cx=201 cy=52
  item static id=10 x=1 y=1 cx=30 cy=20
  control list first=6 end=10 flags=0x0C02 variable="MAINDIR" text={ "%MAINDIR%\r\n" "%MAINDIR%\r\n" }
  control picture first=10 centred=1 pictures={ "next.bmp" "logo.wmf" }
  control button first=10 action=nested target=Welcome text={ "" "" }
end
)";

// Compiles a source to set bytes in its constructor and keeps the outcome. When ok is false, error
// tells why and bytes must not be used, so tests assert ok first.
struct Compiled {
  TempDir dir;
  std::vector<uint8_t> bytes;
  std::string error;
  bool ok;
  explicit Compiled(const std::string& source) {
    // The pictures must exist before the compile, since the source names them without a path and
    // dir.path is the directory handed to the compiler.
    dir.Write("side.bmp", Bmp(50, 383, 8));
    dir.Write("next.bmp", Bmp(76, 25, 24));
    dir.Write("logo.wmf", Wmf());
    DialogSet set;
    ok = CompileDialogSource(source, "test.dlg", dir.path, &set, &error) &&
         WriteDialogSet(set, &bytes, &error);
  }
};

TEST(Dialogc, CompilesWhatTheEngineReads) {
  Compiled c(kSource);
  ASSERT_TRUE(c.ok) << c.error;
  // The view points into c.bytes, so c must stay alive and unchanged for as long as v, or a layout
  // read through it, is in use.
  kd::DialogSetView v{c.bytes.data(), static_cast<uint32_t>(c.bytes.size())};
  ASSERT_EQ(2u, kd::DialogCount(v));
  kd::DialogLayout l;
  // The arguments after the view are dialog 0, two languages and language index 1, hence the
  // second title of the source.
  ASSERT_TRUE(kd::ReadDialogLayout(v, 0, 2, 1, &l));
  EXPECT_STREQ("Willkommen", l.title);
  EXPECT_EQ(0x21, l.placement);
  EXPECT_EQ(1, l.fontCount);
  EXPECT_EQ(11, l.controlCount);
  ASSERT_NE(nullptr, l.eventScript);
  // Template items begin on 4-byte boundaries from the template's start.
  kd::DialogTemplateHeader th;
  // Sized for the 13 items of Welcome; the same number is passed as the limit of what the parser
  // may fill in.
  std::vector<kd::DialogTemplateItem> items(13);
  ASSERT_TRUE(kd::ParseDialogTemplate(v.data + l.entry.templateOffset,
                                      l.entry.extraOffset - l.entry.templateOffset, &th,
                                      items.data(), 13));
  EXPECT_EQ(13, th.itemCount);
  for (auto& it : items) EXPECT_EQ(0u, it.offset % 4);
  kd::ControlRecord r;
  ASSERT_TRUE(kd::ReadControlRecord(v, l, 0, 2, 1, &r));
  ASSERT_TRUE(kd::IsPicture(r));
  kd::DialogPictureView pic;
  ASSERT_EQ(kd::kPictureOk, kd::ReadDialogPicture(v, l, r, 1, &pic));
  EXPECT_EQ(50, pic.width);
  EXPECT_EQ(256, pic.colourCount);
  // Both languages share one stored copy of the same file.
  EXPECT_EQ(kd::ReadU32(v.data + r.picture.offsetsAt), kd::ReadU32(v.data + r.picture.offsetsAt + 4));
  // Record 2 is the edit control, counting from 0 in source order. Its min=1 sits in the low half
  // of param and its max=255 in the high half, giving 0x00FF0001.
  ASSERT_TRUE(kd::ReadControlRecord(v, l, 2, 2, 0, &r));
  EXPECT_EQ(0x00FF0001u, r.param);
  ASSERT_TRUE(kd::ReadControlRecord(v, l, 5, 2, 0, &r));
  EXPECT_EQ(kd::kActionGoTo, r.action);
  // Targets are stored as dialog indexes: Directory is the second dialog, so 1.
  EXPECT_EQ(1, r.target);
  ASSERT_TRUE(kd::ReadControlRecord(v, l, 6, 2, 0, &r));
  // Here the C++ compiler turns \x7F into the byte itself, so a match proves that the dialog
  // compiler decoded the escapes in the raw source.
  EXPECT_STREQ("0\x7F%ERROR_URL%\x7F\x7F", r.extra);
  ASSERT_TRUE(kd::ReadDialogLayout(v, 1, 2, 0, &l));
  ASSERT_TRUE(kd::ReadControlRecord(v, l, 0, 2, 0, &r));
  // Items 6 to 9 are an edit, a listbox, a combobox and a listbox, and the reader must take the
  // control over them for a directory chooser.
  EXPECT_TRUE(kd::IsDirectoryChooser(r));
  EXPECT_EQ(kd::kDirectoryFieldSize, r.valueCapacity);
  // Language 1 of this control names logo.wmf where language 0 names a bitmap, so one control can
  // mix both picture kinds.
  ASSERT_TRUE(kd::ReadControlRecord(v, l, 1, 2, 1, &r));
  ASSERT_EQ(kd::kPictureOk, kd::ReadDialogPicture(v, l, r, 1, &pic));
  EXPECT_NE(nullptr, pic.metafile);
  EXPECT_EQ(kd::kPictureOwnSize | kd::kPictureMetafile, pic.flags);
  ASSERT_TRUE(kd::ReadControlRecord(v, l, 2, 2, 0, &r));
  EXPECT_EQ(0, r.target);
}

// compile -> dump -> compile, for the full source and for fixtures that
// only raw lines can express.
TEST(Dialogc, RoundTrip) {
  Compiled c(kSource);
  ASSERT_TRUE(c.ok) << c.error;
  std::vector<std::vector<uint8_t>> sets = {c.bytes};
  std::vector<uint8_t> damaged = c.bytes;
  // One flipped bit gives a set that the dumper must still express in source form without losing
  // the difference.
  damaged[20] ^= 0x40;
  sets.push_back(damaged);
  // Starts again from the intact bytes, so the truncated set does not also carry the flipped bit.
  damaged = c.bytes;
  damaged.resize(damaged.size() / 2);
  sets.push_back(damaged);
  for (size_t i = 0; i < sets.size(); ++i) {
    // A new directory for each set keeps pictures dumped from one from being picked up when the
    // next is compiled.
    TempDir out;
    std::string source, error;
    ASSERT_TRUE(DumpDialogSet(sets[i], 2, out.path, "s", &source, &error)) << error;
    DialogSet again;
    std::vector<uint8_t> bytes;
    // Compiles against out.path because the dumped source refers to the files the dumper wrote
    // there.
    ASSERT_TRUE(CompileDialogSource(source, "dump", out.path, &again, &error) &&
                WriteDialogSet(again, &bytes, &error))
        << error << "\n" << source;
    EXPECT_EQ(sets[i], bytes) << "set " << i << "\n" << source;
    if (i == 0) {
      // The bytes hold an index and not the source's dialog name, so the dump makes up Dialog1 for
      // Directory. These text checks apply to the intact set alone.
      EXPECT_NE(std::string::npos, source.find("target=Dialog1")) << source;
      EXPECT_NE(std::string::npos, source.find("ElseIf")) << source;
      EXPECT_NE(std::string::npos, source.find(".bmp")) << source;
      EXPECT_NE(std::string::npos, source.find(".wmf")) << source;
    }
  }
}

TEST(Dialogc, Refusals) {
  const std::string head = "languages 1\ndialog A title=\"t\"\n  template cx=10 cy=10\n";
  // Each case gives the body, the line the error must name and a part of its message. Two cases
  // sit just past the limit of 26: ids 3 up to but not including 30 make 27 items, and the texts a
  // to z plus 0 make 27 as well.
  struct Case {
    std::string body;
    int line;
    const char* reason;
  } cases[] = {
      {"  item static id=0\nend\n", 4, "outside 1-127"},
      {"  item static id=128\nend\n", 4, "outside 1-127"},
      {"  item static id=3\n  control text first=4\nend\n", 5, "no item 4"},
      {"  item static id=3\n  control text first=3 end=5\nend\n", 5, "no item 4"},
      {"  item edit id=125\n  control list first=125 flags=2\nend\n", 5, "up to 127"},
      {std::string(17, 'x'), 0, ""},  // replaced below: 17 fonts
      {"  item button id=3\n  item button id=4\n  control radio first=3 end=30\nend\n", 6, "26 items"},
      {"  item listbox id=3\n  control list first=3 flags=4 text=\"a\\rb\\rc\\rd\\re\\rf\\rg\\rh\\ri\\rj\\rk\\rl\\rm\\rn\\ro\\rp\\rq\\rr\\rs\\rt\\ru\\rv\\rw\\rx\\ry\\rz\\r0\"\nend\n", 5, "26 items"},
      {"  item static id=3\n  control text first=3 text={ \"a\" \"b\" }\nend\n", 5, "1 languages"},
      {"  item button id=3\n  control button first=3 action=goto target=Nowhere\nend\n", 5, "no dialog named"},
      {"  events\n    If \"A\" eq \"B\"\n  endevents\nend\n", 5, "without End"},
      {"  events\n    End\n  endevents\nend\n", 5, "End without"},
      {"  events\n    Else\n  endevents\nend\n", 5, "Else outside"},
      {"  item static id=3\n  control text first=3 color=1\nend\n", 5, "unknown field"},
      {"", 3, "dialog without end"},
  };
  for (Case& c : cases) {
    if (c.body == std::string(17, 'x')) {
      c.body.clear();
      for (int i = 0; i < 17; ++i) c.body += "  font face=\"Arial\"\n";
      c.body += "end\n";
      c.line = 20;
      c.reason = "16 fonts";
    }
    DialogSet set;
    std::string error;
    EXPECT_FALSE(CompileDialogSource(head + c.body, "bad.dlg", ".", &set, &error)) << c.body;
    std::string where = "bad.dlg:" + std::to_string(c.line) + ": ";
    // Position 0 is required: the message has to begin with the file name and line, not merely
    // contain them.
    EXPECT_EQ(0u, error.find(where)) << error << " / want " << where;
    EXPECT_NE(std::string::npos, error.find(c.reason)) << error;
  }
  DialogSet set;
  std::string error;
  EXPECT_FALSE(CompileDialogSource("languages 2\ndialog A title=\"t\"\n", "l.dlg", ".", &set, &error));
  EXPECT_EQ(0u, error.find("l.dlg:2: ")) << error;
}

// The directory chooser's field is reserved whatever its value.
TEST(Dialogc, ReservesTheChooserField) {
  Compiled c("languages 1\ndialog A title=\"t\"\n  template cx=10 cy=10\n"
             "  item edit id=3\n  item listbox id=4\n  item combobox id=5\n  item listbox id=6\n"
             "  control list first=3 end=7 flags=2 variable=\"V\" text=\"%V%\"\nend\n");
  ASSERT_TRUE(c.ok) << c.error;
  kd::DialogSetView v{c.bytes.data(), static_cast<uint32_t>(c.bytes.size())};
  kd::DialogLayout l;
  kd::ControlRecord r;
  ASSERT_TRUE(kd::ReadDialogLayout(v, 0, 1, 0, &l));
  ASSERT_TRUE(kd::ReadControlRecord(v, l, 0, 1, 0, &r));
  // The value is the last thing in the set, so the full field must end exactly at the end of the
  // bytes. Storing just the text "%V%" and its terminator would take 4 bytes and make the set too
  // short for the reader.
  EXPECT_EQ(c.bytes.size(), r.valueOffset + kd::kDirectoryFieldSize);
}

}  // namespace
}  // namespace dialogc
