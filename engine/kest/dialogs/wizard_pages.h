// Which page of a wizard sequence comes next: the page fields of the
// wizard built-in, walked in order. Portable; the page conditions are
// tested through a function.
#ifndef ENGINE_KEST_DIALOGS_WIZARD_PAGES_H_
#define ENGINE_KEST_DIALOGS_WIZARD_PAGES_H_

#include <stdint.h>

namespace kest {
namespace dialogs {

constexpr uint32_t kPageNameSize = 256;

// True when the condition (variable, value, TestCondition operator) holds;
// such a page is skipped.
typedef bool (*PageConditionFn)(const char* variable, const char* value, int op, void* user);

enum WizardMove {
  kWizardShow,  // `page` is the next page; result 1
  kWizardStay,  // nothing changes; result 1
  kWizardEnd,   // the sequence ends; result 0
};

struct WizardChoice {
  WizardMove move;
  char page[kPageNameSize];
};

// pages: the page fields, separated by 0x7F, ended by NUL. direction: the
// direction variable's first character. wizardMode: a sequence is running.
WizardChoice ChooseWizardPage(const char* pages, const char* current, char direction,
                              bool wizardMode, PageConditionFn condition, void* user);

}  // namespace dialogs
}  // namespace kest

#endif  // ENGINE_KEST_DIALOGS_WIZARD_PAGES_H_
