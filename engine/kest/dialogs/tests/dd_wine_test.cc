// DD over a caller's own message table and variable blocks: Next gives 0,
// Back the variable count, and the caller's blocks receive what was added;
// then the real dialog of a compiled set.
#include <windows.h>

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "dialog_driver.h"

#include "engine/core/variables.h"
#include "engine/kest/dialogs/dd_entry.h"
#include "engine/kest/dll/engine_state.h"

namespace kest {
namespace dialogs {
namespace {

void Put16(std::string* s, uint32_t v) {
  s->push_back(char(v));
  s->push_back(char(v >> 8));
}
void Put32(std::string* s, uint32_t v) {
  for (int i = 0; i < 4; ++i) s->push_back(char(v >> (8 * i)));
}

// One dialog, no items in its template, two buttons: Back (index 0) and
// Next (index 1).
std::string TwoButtonSet() {
  std::string tmpl;
  Put32(&tmpl, 0x80C80000);
  Put32(&tmpl, 0);
  Put16(&tmpl, 0);
  for (int i = 0; i < 4; ++i) Put16(&tmpl, 10);
  Put16(&tmpl, 0);
  Put16(&tmpl, 0);
  Put16(&tmpl, 0);
  std::string set;
  Put32(&set, 12);
  Put32(&set, uint32_t(12 + tmpl.size()));
  Put32(&set, 0);
  set += tmpl;
  set.push_back(0);  // no fonts
  set += std::string("Page\0", 5);
  Put16(&set, 0);
  size_t table = set.size();
  set.push_back(2);
  size_t offsets = set.size();
  Put32(&set, 0);
  Put32(&set, 0);
  for (int action = 0; action < 2; ++action) {
    uint32_t at = uint32_t(set.size() - table);
    for (int i = 0; i < 4; ++i) set[offsets + 4 * size_t(action) + size_t(i)] = char(at >> (8 * i));
    set.push_back(2);               // button
    set.push_back(char(3 + action));  // first id
    set.push_back(char(4 + action));
    set.push_back(0);               // target
    set.push_back(char(action));    // 0 back, 1 next
    Put32(&set, 0);
    Put16(&set, 0);
    set += std::string(action ? "Next\0" : "Back\0", 5);
    set.push_back(0);  // variable
    set.push_back(0);  // value
    Put32(&set, 0);
    Put32(&set, 0);
  }
  return set;
}

int32_t g_answer = 0;
bool g_sawOwnVariable = false;
int32_t FakeShow(const uint8_t*, uint32_t, bool* cancel) {
  *cancel = false;
  char v[64];
  g_sawOwnVariable = engine::GetVariable("MAINDIR", v, sizeof v) && std::string(v) == "C:\\App";
  engine::SetVariable("CHOSEN", "yes");  // the dialog adds a variable
  return g_answer;
}

TEST(DD, ResultsAndVariables) {
  std::string bytes = TwoButtonSet();
  std::vector<uint8_t> set(bytes.begin(), bytes.end());
  std::vector<char> names(contract::kVariableSlots * contract::kNameSlotSize);
  std::vector<char> values(contract::kVariableSlots * contract::kValueSlotSize);
  lstrcpyA(&names[0], "%CMDLINE%");
  lstrcpyA(&names[contract::kNameSlotSize], "%MAINDIR%");
  lstrcpyA(&values[contract::kValueSlotSize], "C:\\App");
  const char* messages[54];
  for (auto& m : messages) m = "";
  EXPECT_EQ(g.ctx, nullptr);
  ShowSetFn real = g_ddShow;
  g_ddShow = FakeShow;

  g_answer = 1;  // Next
  EXPECT_EQ(DD(nullptr, messages, 1, set.data(), names.data(), values.data(), 2), 0);
  EXPECT_TRUE(g_sawOwnVariable);
  EXPECT_STREQ(&names[2 * contract::kNameSlotSize], "%CHOSEN%");
  EXPECT_STREQ(&values[2 * contract::kValueSlotSize], "yes");

  g_answer = 0;  // Back: the count after the dialog
  EXPECT_EQ(DD(nullptr, messages, 1, set.data(), names.data(), values.data(), 3), 3);
  g_answer = -1;  // not shown or cancelled
  EXPECT_EQ(DD(nullptr, messages, 1, set.data(), names.data(), values.data(), 3), 0);
  g_answer = 0x400;  // finished through a nested dialog
  EXPECT_EQ(DD(nullptr, messages, 1, set.data(), names.data(), values.data(), 3), 0);
  // Nothing stays behind.
  EXPECT_EQ(g.ctx, nullptr);
  EXPECT_EQ(engine::ActiveVariableTable(), nullptr);

  // The real custom dialogs show the set (answered elsewhere); a language
  // count of 0 is refused before anything is shown.
  g_ddShow = real;
  EXPECT_EQ(DD(nullptr, messages, 0, set.data(), names.data(), values.data(), 3), 0);
}

std::vector<uint8_t> ReadSet(const char* name) {
  const char* dir = getenv("QM_DIALOG_SETS");
  if (!dir) return {};
  std::ifstream in(std::string(dir) + "\\" + name, std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The real dialog, outside any run (no context, no package): a page with a
// picture and a directory chooser over the caller's blocks. Next gives 0
// and the chosen path in the caller's value block, Back the count; a
// damaged set shows nothing and gives 0.
TEST(DD, ShowsAPageWithAPictureAndAChooserWithoutAPackage) {
  std::vector<uint8_t> set = ReadSet("dd.set");
  std::vector<uint8_t> damaged = ReadSet("damaged.set");
  ASSERT_FALSE(set.empty());
  ASSERT_FALSE(damaged.empty());
  ASSERT_EQ(g.ctx, nullptr);
  std::vector<char> names(contract::kVariableSlots * contract::kNameSlotSize);
  std::vector<char> values(contract::kVariableSlots * contract::kValueSlotSize);
  lstrcpyA(&names[0], "%DDPATH%");
  lstrcpyA(&values[0], "C:\\");
  const char* messages[54];
  for (auto& m : messages) m = "";
  CreateDirectoryA("C:\\qm_dd", nullptr);
  {
    DialogDriver next({DialogStep("Choose", 4, 6, "C:\\qm_dd")});
    EXPECT_EQ(DD(nullptr, messages, 1, set.data(), names.data(), values.data(), 1), 0);
    EXPECT_EQ(next.Join().size(), 1u);
    EXPECT_TRUE(next.AllAnswered());
  }
  EXPECT_STREQ(&names[0], "%DDPATH%");
  EXPECT_EQ(std::string(&values[0]).rfind("C:\\qm_dd", 0), 0u) << &values[0];
  {
    // Back: the variable count after the dialog, which the caller's name
    // block holds whole.
    DialogDriver back({DialogStep("Choose", 5)});
    uint16_t result = DD(nullptr, messages, 1, set.data(), names.data(), values.data(), 1);
    back.Join();
    EXPECT_TRUE(back.AllAnswered());
    uint16_t held = 0;
    while (held < contract::kVariableSlots && names[held * contract::kNameSlotSize]) ++held;
    EXPECT_GE(result, 1);
    EXPECT_EQ(result, held) << &names[contract::kNameSlotSize];
  }
  EXPECT_EQ(DD(nullptr, messages, 1, damaged.data(), names.data(), values.data(), 1), 0);
  EXPECT_EQ(g.ctx, nullptr);
  EXPECT_EQ(engine::ActiveVariableTable(), nullptr);
  RemoveDirectoryA("C:\\qm_dd");
}

}  // namespace
}  // namespace dialogs
}  // namespace kest
