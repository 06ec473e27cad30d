/*
 * Checks how ChooseWizardPage picks the next page from a list held in one string. Pages are
 * separated by the byte 0x7F, and a page may carry a condition in tab-separated parts, which is
 * put to the Holds callback. The result is a move (show, stay or end) and a page name that is
 * empty unless a page is to be shown.
 */
#include "engine/kest/dialogs/wizard_pages.h"

#include <gtest/gtest.h>

#include <string>

namespace kest {
namespace dialogs {
namespace {

// Conditions hold when the value is "yes".
bool Holds(const char*, const char* value, int, void*) { return std::string(value) == "yes"; }

TEST(WizardPages, Table) {
  struct Case {
    const char* what;
    const char* pages;
    const char* current;
    char direction;
    bool mode;
    WizardMove move;
    const char* page;
  };
  // Three pages: L, Y and B. The literal is split before B because B is a hex digit and would
  // extend the escape.
  const char* lyb = "L\x7FY\x7F" "B";
  // A true condition means skip: from L, the page Y with the value "yes" is passed over and B is
  // shown, and going back from B lands on L. The mode flag tells whether a sequence is already
  // running, which decides what an unknown direction such as X does.
  const Case cases[] = {
      {"next from L", lyb, "L", 'N', true, kWizardShow, "Y"},
      {"back from Y", lyb, "Y", 'B', true, kWizardShow, "L"},
      {"back from the first page stays", lyb, "L", 'B', true, kWizardStay, ""},
      {"next from the last page ends", lyb, "B", 'N', true, kWizardEnd, ""},
      {"an unknown page ends going next", lyb, "Q", 'N', true, kWizardEnd, ""},
      {"an unknown page ends going back", lyb, "Q", 'B', true, kWizardEnd, ""},
      {"an empty current page starts", lyb, "", 'N', false, kWizardShow, "L"},
      {"names compare without case", lyb, "y", 'N', true, kWizardShow, "B"},
      {"another direction in a sequence changes nothing", lyb, "L", 'X', true, kWizardStay, ""},
      {"another direction starts a sequence as next", lyb, "L", 'X', false, kWizardShow, "Y"},
      {"a true condition skips the page going next", "L\x7FY\tV\tyes\t1\x7F" "B", "L", 'N', true,
       kWizardShow, "B"},
      {"a true condition skips the page going back", "L\x7FY\tV\tyes\t1\x7F" "B", "B", 'B', true,
       kWizardShow, "L"},
      {"a false condition keeps the page", "L\x7FY\tV\tno\t1\x7F" "B", "L", 'N', true,
       kWizardShow, "Y"},
      {"a skipped first page: empty current takes the next", "L\tV\tyes\t0\x7FY", "", 'N', true,
       kWizardShow, "Y"},
      {"a field without all three parts has no condition", "L\x7FY\tV\x7F" "B", "L", 'N', true,
       kWizardShow, "Y"},
  };
  for (const Case& c : cases) {
    WizardChoice w = ChooseWizardPage(c.pages, c.current, c.direction, c.mode, Holds, nullptr);
    EXPECT_EQ(w.move, c.move) << c.what;
    EXPECT_STREQ(w.page, c.page) << c.what;
  }
}

TEST(WizardPages, LongNamesAreCut) {
  std::string pages = "A\x7F" + std::string(400, 'P');
  WizardChoice w = ChooseWizardPage(pages.c_str(), "A", 'N', true, Holds, nullptr);
  EXPECT_EQ(w.move, kWizardShow);
  // The name is cut to 255 characters, and the page is still shown.
  EXPECT_EQ(std::string(w.page), std::string(255, 'P'));
}

}  // namespace
}  // namespace dialogs
}  // namespace kest
