/*
 * Picks the page to go to from a list of names, without remembering a position: each call walks
 * the list from its start and looks for the current page by name. ReadField splits off one field
 * and asks the condition function whether the page is skipped, and ChooseWizardPage turns the
 * remaining pages into show, stay or end.
 */
#include "engine/kest/dialogs/wizard_pages.h"

#include <stdlib.h>

namespace kest {
namespace dialogs {
namespace {

char Upper(char c) { return (c >= 'a' && c <= 'z') ? char(c - 'a' + 'A') : c; }

// The name a is not terminated and ends after n characters; b must end there too, so "L" does not
// match "L2". Case is ignored for A to Z only.
bool SameName(const char* a, uint32_t n, const char* b) {
  uint32_t i = 0;
  for (; i < n; ++i)
    if (!b[i] || Upper(a[i]) != Upper(b[i])) return false;
  return b[i] == 0;
}

void CopyName(const char* s, uint32_t n, char* out) {
  if (n >= kPageNameSize) n = kPageNameSize - 1;
  for (uint32_t i = 0; i < n; ++i) out[i] = s[i];
  out[n] = 0;
}

// One page field: the name, and whether it is selectable.
struct Field {
  const char* name;
  uint32_t nameLength;
  bool candidate;
  const char* next;  // the next field, or null at the end
};

Field ReadField(const char* p, PageConditionFn condition, void* user) {
  Field f = {p, 0, true, nullptr};
  const char* end = p;
  while (*end && *end != 0x7F) ++end;
  f.next = *end ? end + 1 : nullptr;
  const char* tab = p;
  while (tab < end && *tab != '\t') ++tab;
  f.nameLength = uint32_t(tab - p);
  if (tab == end) return f;
  // name TAB variable TAB value TAB operator: all three parts or none.
  const char* part[3];
  uint32_t length[3];
  const char* q = tab + 1;
  for (int i = 0; i < 3; ++i) {
    if (q > end) return f;
    part[i] = q;
    while (q < end && *q != '\t') ++q;
    length[i] = uint32_t(q - part[i]);
    // With a part missing the condition is not tested and the page stays selectable, as in name
    // TAB variable TAB value.
    if (i < 2 && q >= end) return f;
    ++q;
  }
  char variable[kPageNameSize], value[kPageNameSize], op[16];
  CopyName(part[0], length[0], variable);
  CopyName(part[1], length[1], value);
  // CopyName limits to 255 characters, too many for this 16-byte buffer.
  CopyName(part[2], length[2] < 15 ? length[2] : 15, op);
  if (condition && condition(variable, value, atoi(op), user)) f.candidate = false;
  return f;
}

}  // namespace

WizardChoice ChooseWizardPage(const char* pages, const char* current, char direction,
                              bool wizardMode, PageConditionFn condition, void* user) {
  WizardChoice c;
  c.move = kWizardEnd;
  c.page[0] = 0;
  bool back = direction == 'B';
  if (!back && direction != 'N' && wizardMode) {
    c.move = kWizardStay;
    return c;
  }
  bool passed = false;
  const char* remembered = nullptr;
  uint32_t rememberedLength = 0;
  // For pages L, Y, B and current Y, next passes Y and shows B, while back shows the remembered L.
  // If the current page is not among the selectable ones, the walk runs out and the sequence ends.
  for (const char* p = pages; p && *p;) {
    Field f = ReadField(p, condition, user);
    p = f.next;
    if (!f.candidate || f.nameLength == 0) continue;
    bool isCurrent = SameName(f.name, f.nameLength, current);
    if (!*current || (!back && passed)) {
      c.move = kWizardShow;
      CopyName(f.name, f.nameLength, c.page);
      return c;
    }
    if (isCurrent) {
      if (!back) {
        passed = true;
        continue;
      }
      if (!remembered) {
        c.move = kWizardStay;  // back from the first page
        return c;
      }
      c.move = kWizardShow;
      CopyName(remembered, rememberedLength, c.page);
      return c;
    }
    remembered = f.name;
    rememberedLength = f.nameLength;
  }
  return c;
}

}  // namespace dialogs
}  // namespace kest
