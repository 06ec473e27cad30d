/*
 * Drives the request and execute handlers directly, with no DDE conversation, and checks both
 * their answers and what they leave in the control state, the cancel field and the variable table.
 * The fixture wires a RemoteTarget to its own members and to two plain functions, so a test sets
 * up state_, sends texts through Request or Execute, and looks at the members afterwards. The
 * offset, the close counter and the handler's queue live outside the fixture and outlast a single
 * test.
 */
#include "engine/kest/remote/remote_requests.h"

#include <gtest/gtest.h>
#include <string.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/core/variables.h"

namespace kest {
namespace remote {
namespace {

using engine::RemoteControl;

// RemoteTarget takes plain function pointers, which cannot reach fixture members, so the offset
// and the close count are globals.
uint32_t g_offset = 2715;
int g_closed = 0;
uint32_t Offset() { return g_offset; }
void Close() { ++g_closed; }

class RemoteRequests : public ::testing::Test {
 protected:
  void SetUp() override {
    table_.reset(new engine::VariableTable());
    engine::UseVariableTable(table_.get());
    memset(&state_, 0, sizeof state_);
    state_.enabled = true;
    // The same value ParseBreakpointList leaves in the first entry when there is no list.
    state_.breakpoints[0] = -2;
    cancel_ = 0;
    g_closed = 0;
    // The queue belongs to the handler's code, not to the fixture, so sets left waiting by an
    // earlier test would otherwise be applied in this one.
    ClearPendingSets();
    target_ = {&state_, &cancel_, Offset, Close};
  }

  // Passes the size along with the characters, so a topic or item with an embedded NUL or beyond
  // the limit reaches the handler whole.
  RemoteAnswer Request(const std::string& topic, const std::string& item, bool text = true) {
    return HandleRemoteRequest(target_, topic.data(), uint32_t(topic.size()), item.data(),
                               uint32_t(item.size()), text);
  }
  bool Execute(const std::string& topic, const std::string& data) {
    return HandleRemoteExecute(target_, topic.data(), uint32_t(topic.size()),
                               reinterpret_cast<const uint8_t*>(data.data()),
                               uint32_t(data.size()));
  }
  // Reads the table directly and not through the service, so it also shows PASSWORD. The buffer
  // has room for the 300-character value used below.
  std::string Value(const char* name) {
    char v[1024];
    engine::GetVariable(name, v, sizeof v);
    return v;
  }

  std::unique_ptr<engine::VariableTable> table_;
  RemoteControl state_;
  volatile int32_t cancel_;
  RemoteTarget target_;
};

// The last row has both flags set and shows that the end wins over the pause. Its state, ended at
// offset 0, is still in place for the check after the loop.
TEST_F(RemoteRequests, StatusNamesPauseRunAndEnd) {
  struct Case {
    bool paused, ended;
    uint32_t offset;
    const char* want;
  } cases[] = {
      {true, false, 2715, "S2715"},
      {false, false, 2715, " 2715"},
      {false, true, 40, "E40"},
      {true, true, 0, "E0"},
  };
  for (const Case& c : cases) {
    state_.paused = c.paused;
    state_.ended = c.ended;
    g_offset = c.offset;
    RemoteAnswer a = Request("*", "*");
    EXPECT_EQ(a.kind, RemoteAnswer::kText);
    EXPECT_EQ(a.bytes, c.want) << c.paused << c.ended << c.offset;
  }
  // Only the first characters count.
  EXPECT_EQ(Request("*status", "*anything").bytes, "E0");
  // SetUp does not reset the offset, so it is put back by hand for the tests that follow.
  g_offset = 2715;
}

// An unknown variable and PASSWORD in either case give the same empty text, while a topic that is
// no variable name gives kNone. The two long topics stand on either side of the 14-character
// limit.
TEST_F(RemoteRequests, VariablesAndRefusedTopics) {
  engine::SetVariable("MAINDIR", "C:\\Zib");
  engine::SetVariable("PASSWORD", "secret");
  struct Case {
    const char* topic;
    RemoteAnswer::Kind kind;
    const char* want;
  } cases[] = {
      {"MAINDIR", RemoteAnswer::kText, "C:\\Zib"},
      {"maindir", RemoteAnswer::kText, "C:\\Zib"},
      {"UNKNOWN", RemoteAnswer::kText, ""},
      {"PASSWORD", RemoteAnswer::kText, ""},
      {"Password", RemoteAnswer::kText, ""},
      {"ABCDEFGHIJKLMN", RemoteAnswer::kText, ""},  // 14 characters
      {"ABCDEFGHIJKLMNO", RemoteAnswer::kNone, ""},  // 15
      {"", RemoteAnswer::kNone, ""},
      {"MAIN%DIR", RemoteAnswer::kNone, ""},
      {"%MAINDIR%", RemoteAnswer::kNone, ""},
  };
  for (const Case& c : cases) {
    RemoteAnswer a = Request(c.topic, "x");
    EXPECT_EQ(a.kind, c.kind) << c.topic;
    EXPECT_EQ(a.bytes, c.want) << c.topic;
  }
  // Other formats than text get nothing, the status included.
  EXPECT_EQ(Request("MAINDIR", "", false).kind, RemoteAnswer::kNone);
  EXPECT_EQ(Request("*", "*", false).kind, RemoteAnswer::kNone);
  // Unknown items of the status topic get the empty text.
  RemoteAnswer a = Request("*", "Q");
  EXPECT_EQ(a.kind, RemoteAnswer::kText);
  EXPECT_EQ(a.bytes, "");
}

TEST_F(RemoteRequests, TextsAreReadWithinTheirBounds) {
  // Texts that are not NUL-terminated are read no further than given.
  std::string topic(300, 'A');
  // Exactly seven bytes on the heap with no NUL, so a memory checker can catch a read beyond the
  // given length.
  std::unique_ptr<char[]> exact(new char[7]);
  memcpy(exact.get(), "MAINDIR", 7);
  engine::SetVariable("MAINDIR", "x");
  RemoteAnswer a = HandleRemoteRequest(target_, exact.get(), 7, "", 0, true);
  EXPECT_EQ(a.bytes, "x");
  // The 300 characters are cut to 255, which is still too long for a name, so the topic is refused
  // and not shortened into a valid one.
  EXPECT_EQ(Request(topic, "").kind, RemoteAnswer::kNone);
  std::unique_ptr<uint8_t[]> data(new uint8_t[300]);
  memset(data.get(), 'v', 300);
  // Paused, so the set is applied at once and can be read back without ApplyPendingSets.
  state_.paused = true;
  EXPECT_TRUE(HandleRemoteExecute(target_, exact.get(), 7, data.get(), 300));
  EXPECT_EQ(Value("MAINDIR"), std::string(255, 'v'));
}

// In "B  12x   -7" the 12 is read, the x is passed over with its word, and -7 follows as the
// second entry. "B-1" stores -1 as an entry and then the end mark, so the list holds -1 twice.
TEST_F(RemoteRequests, BreakpointLists) {
  struct Case {
    const char* item;
    bool has;
    std::vector<int32_t> list;
  } cases[] = {
      {"B", false, {}},
      {"B2715", true, {2715}},
      {"B2715 2790", true, {2715, 2790}},
      {"B  12x   -7", true, {12, -7}},
      {"B-1", true, {-1}},
      {"B+5", true, {5}},
      {"B99999999999", true, {INT32_MAX}},
  };
  for (const Case& c : cases) {
    RemoteAnswer a = Request("*", c.item);
    EXPECT_EQ(a.kind, RemoteAnswer::kText) << c.item;
    EXPECT_EQ(a.bytes, "") << c.item;
    EXPECT_EQ(state_.hasBreakpoints, c.has) << c.item;
    if (!c.has) continue;
    for (size_t i = 0; i < c.list.size(); ++i) EXPECT_EQ(state_.breakpoints[i], c.list[i]) << c.item;
    EXPECT_EQ(state_.breakpoints[c.list.size()], -1) << c.item;
  }
  // A 255-character item: "B" and 127 numbers, all kept.
  std::string item = "B";
  while (item.size() + 2 <= 253) item += "3 ";
  // The loop stops at 253 characters, "B" and 126 times "3 ", so these two make 255. If the "999"
  // added below were read, the last number would be 33999 instead of 33.
  item += "33";
  ASSERT_EQ(item.size(), 255u);
  Request("*", item + "999");  // what lies beyond 255 characters is never read
  int n = 0;
  while (state_.breakpoints[n] != -1) {
    // Stops the walk if the end mark is missing, before it can leave the array.
    ASSERT_LT(n, engine::kMaxBreakpoints);
    ++n;
  }
  EXPECT_EQ(n, 127);
  EXPECT_EQ(state_.breakpoints[126], 33);
  // A longer list than an item can carry still stays within 256 entries.
  std::string many;
  for (int i = 0; i < 400; ++i) many += "7 ";
  // A value the parser would not write here, so the -1 expected at this index has to come from
  // this call: 400 numbers are offered, 256 are kept, and the mark lands behind them.
  state_.breakpoints[engine::kMaxBreakpoints] = 12345;
  ParseBreakpointList(&state_, many.c_str(), uint32_t(many.size()));
  EXPECT_EQ(state_.breakpoints[engine::kMaxBreakpoints - 1], 7);
  EXPECT_EQ(state_.breakpoints[engine::kMaxBreakpoints], -1);
}

// "G" lifts the pause and leaves the cancel field alone, "E" sets it to 4 and closes the dialogs
// once, and the CANCEL execute sets it to 1.
TEST_F(RemoteRequests, GoEndAndCancel) {
  state_.paused = true;
  Request("*", "G");
  EXPECT_FALSE(state_.paused);
  EXPECT_EQ(cancel_, 0);

  state_.paused = true;
  Request("*", "E");
  EXPECT_FALSE(state_.paused);
  EXPECT_TRUE(state_.ended);
  EXPECT_EQ(cancel_, 4);
  EXPECT_EQ(g_closed, 1);

  // Cleared so that the 1 below can only come from the execute and not from a leftover of "E".
  cancel_ = 0;
  EXPECT_TRUE(Execute("cancel", "ignored"));
  EXPECT_EQ(cancel_, 1);
  EXPECT_EQ(Value("CANCEL"), "");
}

TEST_F(RemoteRequests, SetsWaitForTheNextRecordUnlessPaused) {
  engine::SetVariable("MAINDIR", "C:\\Old");
  state_.paused = false;  // a record runs (a DLL's message box pumps)
  // The length of 11 covers six characters, the NUL and "junk"; the value must end at the NUL.
  EXPECT_TRUE(Execute("MAINDIR", std::string("C:\\Zib\0junk", 11)));
  EXPECT_EQ(Value("MAINDIR"), "C:\\Old");
  EXPECT_EQ(PendingSetCount(), 1u);
  ApplyPendingSets();
  EXPECT_EQ(Value("MAINDIR"), "C:\\Zib");
  EXPECT_EQ(PendingSetCount(), 0u);

  state_.paused = true;
  EXPECT_TRUE(Execute("NEWVAR", "now"));
  EXPECT_EQ(Value("NEWVAR"), "now");

  // Refused topics change nothing.
  for (const char* t : {"", "A%B", "ABCDEFGHIJKLMNO"}) EXPECT_FALSE(Execute(t, "x")) << t;
  EXPECT_EQ(PendingSetCount(), 0u);

  // Sets beyond the waiting room are refused, never lost silently.
  state_.paused = false;
  // Fills all 32 places with V0 to V31. V31 is read back afterwards because it holds the last
  // place, next to the refused ONEMORE.
  for (uint32_t i = 0; i < kMaxPendingSets; ++i)
    EXPECT_TRUE(Execute("V" + std::to_string(i), std::to_string(i)));
  EXPECT_FALSE(Execute("ONEMORE", "x"));
  ApplyPendingSets();
  EXPECT_EQ(Value("V31"), "31");
  EXPECT_EQ(Value("ONEMORE"), "");
}

TEST_F(RemoteRequests, DumpsHideThePassword) {
  engine::SetVariable("MAINDIR", "C:\\Zib");
  engine::SetVariable("PASSWORD", std::string(300, 'p').c_str());  // two slots
  engine::SetVariable("AFTER", "kept");
  uint32_t count = engine::ActiveVariableTable()->count;
  // The offsets below rest on this layout: MAINDIR in slot 0, PASSWORD in slots 1 and 2, AFTER in
  // slot 3. Another count would make them meaningless, so the test stops here.
  ASSERT_EQ(count, 4u);

  RemoteAnswer n = Request("*", "N");
  EXPECT_EQ(n.kind, RemoteAnswer::kRaw);
  // A name slot is 17 bytes: 14 characters, two percent signs and the NUL.
  ASSERT_EQ(n.bytes.size(), count * 17u);
  EXPECT_STREQ(n.bytes.c_str(), "%MAINDIR%");
  EXPECT_STREQ(n.bytes.c_str() + 17, "%PASSWORD%");

  RemoteAnswer v = Request("*", "V");
  EXPECT_EQ(v.kind, RemoteAnswer::kRaw);
  ASSERT_EQ(v.bytes.size(), count * 256u);
  EXPECT_STREQ(v.bytes.c_str(), "C:\\Zib");
  // Bytes 256 to 767 are both PASSWORD slots. Clearing just the first would leave the last part of
  // the 300 characters readable, and clearing too far would wipe "kept" in slot 3.
  EXPECT_EQ(v.bytes.substr(256, 512), std::string(512, '\0'));
  EXPECT_STREQ(v.bytes.c_str() + 3 * 256, "kept");
  // The table itself keeps the password.
  EXPECT_EQ(Value("PASSWORD"), std::string(300, 'p'));
}

}  // namespace
}  // namespace remote
}  // namespace kest
