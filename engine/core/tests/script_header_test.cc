/*
 * Loads headers built in memory and checks what the loader makes of them: header fields,
 * predefined variables, the chosen language, refusal of damaged input and the directory prompts.
 * The fixture supplies a new variable table and no core system; Load attaches a copy of the bytes
 * and runs the loader, and the tests read the outcome from g_header, Message and the table. Tests
 * that need a dialog or a system language install a CoreSystem with their own callbacks before
 * calling Load. Dialog placement is tested separately as plain arithmetic.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "engine/core/core_system.h"
#include "engine/core/interpreter.h"
#include "engine/core/script_format.h"
#include "engine/core/variables.h"
#include "script_builder.h"

namespace {

using namespace engine;
using engine_test::Bytes;
using engine_test::ScriptHeaderBytes;

class ScriptHeaderLoad : public testing::Test {
 protected:
  void SetUp() override {
    table_.reset(new VariableTable);
    UseVariableTable(table_.get());
    // Slot 0 is filled before the load; the loader's own variables follow in slots 1 to 11, as
    // OneLanguage checks.
    SetFixedSlot(0, "CMDLINE", "/T x");
    SetCoreSystem(nullptr);
  }
  // The script buffer belongs to the fixture and the CoreSystem objects to the test bodies, so
  // both are taken out of the engine before the next test.
  void TearDown() override {
    AttachScript(nullptr, 0);
    SetCoreSystem(nullptr);
  }
  // The copy goes into a member so that the buffer outlives the call and a test can inspect it
  // afterwards. The appended byte is room for the end mark and is not counted in size; empty input
  // therefore still gives a valid pointer, with size 0.
  LoadResult Load(Bytes bytes, HeaderLoadSettings settings = {0, false, false, "C:\\PKG\\s.exe"}) {
    data_ = bytes;
    uint32_t size = static_cast<uint32_t>(data_.size());
    data_.push_back(0);
    AttachScript(data_.data(), size);
    return LoadScriptHeader(settings);
  }
  std::string Get(const char* name) {
    char out[256];
    GetVariable(name, out, sizeof out);
    return out;
  }
  Bytes data_;
  std::unique_ptr<VariableTable> table_;
};

TEST_F(ScriptHeaderLoad, OneLanguage) {
  // 0xC4 is 0x80 + 0x40 + 4. The 4 comes back as dialogPosition, and the two high bits turn on
  // noInstallLog and placeDialogs.
  Bytes b = ScriptHeaderBytes(1, 0xC4);
  size_t header = b.size();
  // Opcode 0x18 is a record of one byte without strings, which is why recordsLength is 1 below.
  b.push_back(0x18);
  ASSERT_EQ(Load(b), kLoadOk);
  EXPECT_EQ(g_header.languageCount, 1);
  EXPECT_EQ(g_header.chosenLanguage, 0);
  EXPECT_EQ(g_header.dialogPosition, 4);
  EXPECT_TRUE(g_header.noInstallLog);
  EXPECT_TRUE(g_header.placeDialogs);
  EXPECT_FALSE(g_header.pauseUpdates);
  EXPECT_STREQ(g_header.windowTitle, "Title0");
  EXPECT_STREQ(Message(0), "M0.0");
  EXPECT_STREQ(Message(53), "M0.53");
  // Messages are numbered 0 to 53; an index past the last gives an empty string.
  EXPECT_STREQ(Message(54), "");
  EXPECT_STREQ(g_header.logPath, "log.txt");
  EXPECT_EQ(g_header.headerLength, header);
  EXPECT_EQ(g_header.recordsLength, 1u);
  EXPECT_EQ(ScriptOffset(g_ip), header);
  EXPECT_EQ(data_[b.size()], 0x3F);  // end mark behind the entry
  // Predefined slots in their fixed order.
  const char* names[] = {"%CMDLINE%", "%LANG%", "%%", "%WIN%", "%SYS%", "%SYS32%", "%TEMP%", "%INST%",
                         "%FONTS%", "%DISK_NUMBER%", "%CRLF%", "%INSTALL_SDTVAL%"};
  for (int i = 0; i < 12; ++i) EXPECT_STREQ(table_->names[i], names[i]) << i;
  EXPECT_EQ(Get("CMDLINE"), "/T x");
  EXPECT_EQ(Get("LANG"), "L0");
  EXPECT_EQ(Get("INST"), "C:\\PKG");
  EXPECT_EQ(Get("SYS32"), Get("SYS"));
  EXPECT_EQ(Get("FONTS"), Get("WIN") + "\\Fonts");
  EXPECT_EQ(Get("DISK_NUMBER"), "1");
  EXPECT_EQ(Get("CRLF"), "\r\n");
  EXPECT_GT(atol(Get("INSTALL_SDTVAL").c_str()), 1600000000L);
}

// The callbacks cannot see a test's locals, so the answer to give and the record of the call pass
// through these variables.
int g_dialogs;
int g_dialogAnswer;
int g_preselected;
int Dialog(const LanguageDialogRequest* r) {
  ++g_dialogs;
  g_preselected = r->preselected;
  return g_dialogAnswer;
}
const char* g_systemCode = "";
bool SystemCode(char* out, uint32_t size) {
  snprintf(out, size, "%s", g_systemCode);
  return true;
}

// The answers differ from what a match or the default would give, so a wrong path shows. For "c1"
// with alwaysAsk, the code matches language 1 but the user's 0 must win; in the silent case an
// answer of 1 is ready, and 0 proves that nobody was asked. Codes match without regard to case,
// "c1" against "C1".
TEST_F(ScriptHeaderLoad, LanguageChoice) {
  struct Case {
    const char* systemCode;
    bool silent;
    uint8_t runMode;
    bool alwaysAsk;
    int answer;
    int dialogs;
    int chosen;  // -1: cancelled
  } cases[] = {
      {"c1", false, 0, false, 0, 0, 1},  // a match picks its language without asking
      {"zz", false, 0, false, 1, 1, 1},  // no match: the user picks
      {"c1", false, 1, false, 0, 1, 0},  // test mode always asks
      {"c1", false, 0, true, 0, 1, 0},   // header asks always
      {"zz", true, 0, false, 1, 0, 0},   // silent: the first language
      {"zz", false, 0, false, -1, 1, -1},
  };
  for (const Case& c : cases) {
    CoreSystem s = {};
    s.chooseLanguage = Dialog;
    s.readSystemLanguage = SystemCode;
    SetCoreSystem(&s);
    g_dialogs = 0;
    g_dialogAnswer = c.answer;
    g_systemCode = c.systemCode;
    Bytes b = ScriptHeaderBytes(2);
    b.push_back(0x18);
    LoadResult r = Load(b, {c.runMode, c.silent, c.alwaysAsk, "s.exe"});
    EXPECT_EQ(g_dialogs, c.dialogs) << c.systemCode << c.runMode;
    if (c.chosen < 0) {
      EXPECT_EQ(r, kLoadCancelled);
      // A cancelled load has no chosen language to compare.
      continue;
    }
    ASSERT_EQ(r, kLoadOk);
    EXPECT_EQ(g_header.chosenLanguage, c.chosen);
    EXPECT_EQ(Get("LANG"), "L" + std::to_string(c.chosen));
    EXPECT_EQ(std::string(g_header.windowTitle), "Title" + std::to_string(c.chosen));
    EXPECT_EQ(std::string(Message(7)), "M" + std::to_string(c.chosen) + ".7");
  }
}

// The header is put together by hand because ScriptHeaderBytes gives each language a different
// code. The system's "Dup" matches both "dup" (language 1) and "DUP" (language 2); the later match
// wins, without a dialog.
TEST_F(ScriptHeaderLoad, SameCodeTwicePreselectsTheLater) {
  Bytes b(37, 0);
  for (int i = 0; i < 5; ++i) engine_test::PutString(&b, "");
  b.push_back(0);
  for (int i = 0; i < 3; ++i) engine_test::PutString(&b, "");
  engine_test::Put(&b, {8, 0, 0, 0, 0, 0, 3});
  for (int i = 0; i < 7; ++i) engine_test::PutString(&b, "");
  for (const char* s : {"cap", "prompt", "A", "x", "B", "dup", "C", "DUP"}) engine_test::PutString(&b, s);
  // Each language needs 55 strings, a title and 54 messages; i / 55 is the language, so they read
  // t0, t1 and t2.
  for (int i = 0; i < 3 * 55; ++i) engine_test::PutString(&b, "t" + std::to_string(i / 55));
  CoreSystem s = {};
  s.chooseLanguage = Dialog;
  s.readSystemLanguage = SystemCode;
  SetCoreSystem(&s);
  g_systemCode = "Dup";
  g_dialogs = 0;
  ASSERT_EQ(Load(b), kLoadOk);
  EXPECT_EQ(g_dialogs, 0);
  EXPECT_EQ(g_header.chosenLanguage, 2);
  EXPECT_EQ(Get("LANG"), "C");
}

TEST_F(ScriptHeaderLoad, CorruptHeaders) {
  Bytes good = ScriptHeaderBytes(1);
  // The terms are the fixed part, five empty strings, perUserVersion, webBase, "log.txt" and "MS
  // Sans Serif" with their NULs, then the six bytes before the count: 72 in total. The assertion
  // below catches a change in the builder's layout.
  size_t countAt = 37 + 5 + 1 + 1 + 8 + 14 + 2 + 4;  // languageCount byte
  ASSERT_EQ(good[countAt], 1);
  struct Case {
    const char* what;
    Bytes bytes;
  } cases[] = {
      {"empty", Bytes{}},
      {"fixed part only", Bytes(37, 0)},
      {"cut in a message", Bytes(good.begin(), good.end() - 3)},
      {"languageCount 0", good},
      {"languageCount negative", good},
      {"more languages than groups", good},
  };
  cases[3].bytes[countAt] = 0;
  cases[4].bytes[countAt] = 0xFF;
  // Two languages would need 2 + 4 + 110 strings from here on, but the bytes hold the 56 of a
  // single language.
  cases[5].bytes[countAt] = 2;
  for (auto& c : cases) {
    EXPECT_EQ(Load(c.bytes), kLoadCorrupt) << c.what;
    ScriptHeaderLayout layout;
    // The size is that of the case, not of data_, which is one byte longer.
    EXPECT_FALSE(ParseScriptHeaderLayout(data_.data(), static_cast<uint32_t>(c.bytes.size()), &layout))
        << c.what;
  }
}

TEST_F(ScriptHeaderLoad, ManualModeAsksForEachDirectory) {
  static std::string asked;
  CoreSystem s = {};
  s.askDirectory = [](const char* caption, const char* prompt, char* value, uint32_t size) {
    asked += std::string(caption) + ":" + prompt + ";";
    // The answer ends in a backslash to show that the loader removes it. The first request is 22
    // characters long, so WIN is answered with "D:\2\" and stored as "D:\2".
    snprintf(value, size, "D:\\%d\\", static_cast<int>(asked.size() % 10));
    return asked.size() < 200;
  };
  SetCoreSystem(&s);
  asked.clear();
  Bytes b = ScriptHeaderBytes(1);
  ASSERT_EQ(Load(b, {2, false, false, "C:\\P\\s.exe"}), kLoadOk);
  EXPECT_EQ(asked,
            "M0.10:M0.8WindowsM0.9;M0.10:M0.8SystemM0.9;M0.10:M0.8System32M0.9;"
            "M0.10:M0.8TempM0.9;M0.10:M0.8SourceM0.9;");
  EXPECT_EQ(Get("WIN").substr(0, 3), "D:\\");
  EXPECT_NE(Get("WIN").back(), '\\');
  // Cancel at a prompt cancels the load.
  s.askDirectory = [](const char*, const char*, char*, uint32_t) { return false; };
  SetCoreSystem(&s);
  EXPECT_EQ(Load(b, {2, false, false, "s.exe"}), kLoadCancelled);
}

// Codes 0 to 8 name a grid whose outer points lie at a quarter and three quarters of the screen.
// Code 0 on 640x480 puts the dialog's middle at 160,120, so a 200x100 dialog starts at 60,70. Code
// -1 gives the centre. A dialog larger than the screen ends at 0,0 and not at the negative W - w.
TEST(CenterDialog, GridAndClamping) {
  struct Case {
    int code;
    int32_t W, H, w, h, x, y;
  } cases[] = {
      {4, 640, 480, 200, 100, 220, 190},  // centre
      {0, 640, 480, 200, 100, 60, 70},
      {8, 640, 480, 200, 100, 380, 310},
      {0, 640, 480, 400, 300, 0, 0},      // negative becomes 0
      {8, 640, 480, 600, 400, 40, 80},    // x + w > W → W - w
      {-1, 640, 480, 200, 100, 220, 190},
      {2, 100, 100, 300, 300, 0, 0},
  };
  for (const Case& c : cases) {
    int32_t x, y;
    CenterDialog(c.code, c.W, c.H, c.w, c.h, &x, &y);
    EXPECT_EQ(x, c.x) << c.code;
    EXPECT_EQ(y, c.y) << c.code;
  }
}

}  // namespace
