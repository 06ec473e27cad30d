// Filling controls from their variables and reading them back.
#include <string.h>

#include "engine/contract/bounded_string.h"
#include "engine/core/variables.h"
#include "engine/kest/dialogs/check_list.h"
#include "engine/kest/dialogs/custom_dialog.h"
#include "engine/kest/dialogs/directory_chooser.h"
#include "engine/kest/dialogs/space_label.h"
#include "engine/kest/dialogs/directory_text.h"
#include "engine/kest/dll/engine_state.h"
#include "engine/kest/system/system_services.h"

namespace kest {
namespace dialogs {
namespace {

// Moves values between the controls of a custom dialog and the variables named in their records.
// Filling goes through InitDialogControl, which looks up the window's level, reads the control's
// record and hands it to one filler for text-like kinds or another for groups, lists and combos.
// ReadDialogControls walks the same records the other way, stores what the controls show and
// collects readings for the button checks. Both directions share the buffers g_text and g_value
// and the process's current directory, which drive and directory controls change. Check lists
// attached on the first fill are detached by RestoreCheckLists.
constexpr int kListExtent = 1023;
constexpr uint32_t kLineLimit = 255;

// Large texts are static: controls are filled one at a time on the dialog
// thread, and 0xF000 bytes do not belong on the stack of a nested loop.
char g_text[kControlTextSize];
// Holds one variable's value. FillListControl keeps a pointer into it through its whole loop, so
// nothing called there may write to it.
char g_value[kControlTextSize];

void StreamRtf(HWND item, const char* text) { StreamTextToRichEdit(item, text); }

// True when the text holds a variable reference: a percent sign not
// followed by another.
bool HasReference(const char* t) {
  for (; *t; ++t) {
    if (*t != '%') continue;
    // A doubled percent is skipped as a pair, so "50%%" holds no reference, while "50%" does, its
    // percent sign being followed by the terminator.
    if (t[1] == '%') {
      ++t;
      continue;
    }
    return true;
  }
  return false;
}

// Fills an edit from the file named in the record's value field, after variables in that name are
// expanded. When the file cannot be opened the result is false and the control keeps its text.
bool LoadEditFile(HWND item, const ControlRecord& c) {
  char name[kValueBufferSize];
  engine::ExpandVariables(name, reinterpret_cast<const char*>(g_held.data + c.valueOffset),
                          sizeof name);
  HANDLE f = CreateFileA(name, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
  if (f == INVALID_HANDLE_VALUE) return false;
  // Stays 0 when the read fails, so the control is then filled with an empty text instead of what
  // g_text held before.
  DWORD got = 0;
  ReadFile(f, g_text, kEditFileLimit, &got, nullptr);
  CloseHandle(f);
  // The terminator goes right behind the bytes read, so kEditFileLimit has to stay below
  // kControlTextSize.
  g_text[got] = '\0';
  if (c.flags & kEditRichText) StreamRtf(item, g_text);
  else SetWindowTextA(item, g_text);
  return true;
}

struct Measure {
  HDC dc;
};
// Callback for ShortenPathToFit: the width of the text in the font selected into the device
// context that user carries, or 0 when it cannot be measured.
int32_t MeasureText(const char* text, uint32_t length, void* user) {
  SIZE s = {0, 0};
  GetTextExtentPoint32A(static_cast<Measure*>(user)->dc, text, int(length), &s);
  return s.cx;
}

void ShortenToItem(HWND item, char* text, uint32_t size) {
  RECT r;
  GetClientRect(item, &r);
  HDC dc = GetDC(item);
  // A fresh device context does not carry the control's font, so it is selected first; otherwise
  // the path would be cut for the wrong character widths. The old font goes back before the
  // context is released.
  HGDIOBJ old = SelectObject(dc, HGDIOBJ(SendMessageA(item, WM_GETFONT, 0, 0)));
  Measure m = {dc};
  ShortenPathToFit(text, size, r.right - r.left, MeasureText, &m);
  SelectObject(dc, old);
  ReleaseDC(item, dc);
}

void FillTextControl(HWND dialog, const DialogLevel& level, const ControlRecord& c, bool firstFill) {
  HWND item = GetDlgItem(dialog, c.firstId);
  // A non-empty value field makes the edit show a file. That file is loaded again on every fill,
  // whatever firstFill says.
  if (c.kind == kKindEdit && *reinterpret_cast<const char*>(g_held.data + c.valueOffset)) {
    if (item) LoadEditFile(item, c);
  } else if (!IsPicture(c)) {
    engine::ExpandVariables(g_text, c.text, kControlTextSize);
    if (c.kind == kKindStatic && (c.target & kTargetShortenPath) && item)
      ShortenToItem(item, g_text, kValueBufferSize);
    // On a refill only texts with a variable reference are set again, so an edit with a fixed text
    // keeps what the user typed.
    if (item && (firstFill || HasReference(c.text))) {
      if (c.kind == kKindEdit && (c.flags & kEditRichText)) StreamRtf(item, g_text);
      else SetWindowTextA(item, g_text);
    }
  }
  // The second byte of the flags is a font number counted from 1, with 0 for none: flags of 0x0300
  // select fonts[2].
  uint8_t font = uint8_t(c.flags >> 8);
  if (item && font != 0 && (c.kind == kKindStatic || IsLink(c)) && font <= level.fontCount &&
      level.fonts[font - 1])
    SendMessageA(item, WM_SETFONT, WPARAM(level.fonts[font - 1]), TRUE);
  if (c.kind == kKindButton && item) {
    char name[kValueBufferSize];
    VariableName(c, name, sizeof name);
    if (name[0]) {
      char v[kValueBufferSize];
      engine::GetVariable(name, v, sizeof v);
      // Only a value of exactly "!" disables the button; an empty or different value enables it
      // again on the next fill.
      EnableWindow(item, strcmp(v, "!") != 0);
    }
  }
  if (c.kind == kKindStatic && (c.action == kStaticFrame || c.action == kStaticFrameAlt) && item)
    ShowWindow(item, SW_HIDE);
}

// The next line of a list text: runs of CR and LF are one separator; a
// line keeps at most 255 characters. Null at the end.
const char* NextLine(const char* p, char* line) {
  while (*p == '\r' || *p == '\n') ++p;
  // Separators were skipped first, so blank lines give no entry and a trailing line break does not
  // add an empty one.
  if (!*p) return nullptr;
  uint32_t n = 0;
  while (*p && *p != '\r' && *p != '\n') {
    // Characters over the limit are still stepped over, so the rest of a long line does not turn
    // up as a line of its own.
    if (n < kLineLimit) line[n++] = *p;
    ++p;
  }
  line[n] = '\0';
  return p;
}

// The letter is tested too because strchr finds the terminator when asked for 0, which would make
// every value contain it.
bool Contains(const char* v, char letter) { return strchr(v, letter) != nullptr && letter; }

// Fills groups, list boxes and combos. In a value, an uppercase letter marks a chosen entry and a
// lowercase one a disabled box: "Cb" chooses the third entry of a group and disables the second.
// Choosers and drive combos return early, as their entries do not come from the text's lines.
void FillListControl(HWND dialog, const ControlRecord& c, bool firstFill) {
  char name[kValueBufferSize];
  VariableName(c, name, sizeof name);
  engine::GetVariable(name, g_value, kValueBufferSize);
  const char* v = g_value;
  HWND first = GetDlgItem(dialog, c.firstId);
  bool list = c.kind == kKindListBox;
  if (list && first) SendMessageA(first, LB_SETHORIZONTALEXTENT, kListExtent, 0);
  if (IsDirectoryChooser(c)) {
    char path[kDirectoryFieldSize];
    engine::ExpandVariables(path, c.text, sizeof path);
    char drive[4] = {path[0], ':', 0, 0};
    bool made = path[0] && path[1] == ':' && SetCurrentDirectoryA(drive);
    // Without a usable drive in the path, the drive of the Windows directory becomes current, so
    // the steps below still start from an existing one.
    if (!made) {
      char windows[MAX_PATH];
      GetWindowsDirectoryA(windows, sizeof windows);
      char root[3] = {windows[0], ':', 0};
      SetCurrentDirectoryA(root);
    }
    FillDriveCombo(GetDlgItem(dialog, c.firstId + 2), GetDlgItem(dialog, c.firstId + 3));
    // Starts from the root of the chosen drive, so a directory that cannot be entered below leaves
    // the root current.
    SetCurrentDirectoryA("\\");
    char rest[kDirectoryFieldSize];
    lstrcpynA(rest, path[0] && path[1] == ':' ? path + 2 : path, sizeof rest);
    char* cr = strchr(rest, '\r');
    if (cr) *cr = '\0';
    if (rest[0]) {
      // Without the flag the last part of the path is dropped and its parent becomes current:
      // "\Apps\Tool" enters "\Apps", and "\Tool" stays at the root.
      if (!(c.flags & kChooserBrowseDefault)) {
        char* last = strrchr(rest, '\\');
        if (last) *last = '\0';
      }
      if (rest[0] == '\\') SetCurrentDirectoryA(rest);
    }
    cr = strchr(path, '\r');
    if (cr) *cr = '\0';
    // The record's own 256-byte field: the reader checked it lies in the set.
    memset(g_held.data + c.valueOffset, 0, kDirectoryFieldSize);
    // The copy leaves out the terminator, which the zeroed field supplies. ReadDialogControls
    // later passes this field to DirectoryChooserCommand, so it must hold the expanded path by
    // then.
    memcpy(g_held.data + c.valueOffset, path, strlen(path));
    FillDirectoryTree(dialog, c.firstId + 1, path, (c.flags & kChooserBrowseDefault) != 0);
    // Done on the first fill only, since each pass moves the left edge one pixel further while the
    // right edge stays. The screen rectangle is mapped to the dialog because MoveWindow expects
    // parent coordinates.
    if (firstFill && first) {
      RECT r;
      GetWindowRect(first, &r);
      MapWindowPoints(nullptr, dialog, reinterpret_cast<POINT*>(&r), 2);
      MoveWindow(first, r.left + 1, r.top, r.right - r.left - 1, r.bottom - r.top, TRUE);
    }
    return;
  }
  if (c.kind == kKindComboBox && (c.flags & kComboDrives)) {
    if ((v[0] | 0x20) >= 'a' && (v[0] | 0x20) <= 'z') {
      char drive[3] = {v[0], ':', 0};
      SetCurrentDirectoryA(drive);
    }
    FillDriveCombo(first, GetDlgItem(dialog, c.firstId + 1));
    return;
  }
  bool groups = (list && ListTypeOf(c) == kListProgramGroups) ||
                (c.kind == kKindComboBox && (c.flags & kComboProgramGroups));
  if (groups)
    ListProgramGroups(g_text, kControlTextSize);
  else
    engine::ExpandVariables(g_text, c.text, kControlTextSize);
  if (list && first) SendMessageA(first, LB_RESETCONTENT, 0, 0);
  if (c.kind == kKindComboBox && first) SendMessageA(first, CB_RESETCONTENT, 0, 0);
  bool multiple = (c.flags & kListMultiple) != 0;
  bool checkList = list && ListTypeOf(c) == kListCheckList;
  // Attached once, not on each refill; RestoreCheckLists undoes it.
  if (checkList && firstFill && first) AttachCheckList(first);
  bool selected = false;
  char line[kLineLimit + 1];
  const char* p = g_text;
  for (int i = 0; (p = NextLine(p, line)) != nullptr; ++i) {
    if (c.kind == kKindRadioGroup || c.kind == kKindCheckGroup) {
      bool labels = c.kind == kKindCheckGroup && (c.flags & kCheckSizeLabels);
      // With size labels each box is followed by its label, so entry i sits at every second id:
      // entry 2 is firstId + 4.
      int id = c.firstId + (labels ? 2 * i : i);
      if (id >= c.endId) break;
      HWND box = GetDlgItem(dialog, id);
      if (!box) continue;
      SetWindowTextA(box, line);
      bool on = Contains(v, char('A' + i));
      if (c.kind == kKindRadioGroup) {
        // A radio group shows one choice, so the first matching letter wins and later ones are
        // ignored.
        if (on && !selected) {
          CheckRadioButton(dialog, c.firstId, c.endId - 1, id);
          selected = true;
        }
      } else {
        CheckDlgButton(dialog, id, on ? BST_CHECKED : BST_UNCHECKED);
      }
      EnableWindow(box, !Contains(v, char('a' + i)));
      continue;
    }
    if (!first) continue;
    if (list) {
      int at = int(SendMessageA(first, LB_ADDSTRING, 0, LPARAM(line)));
      // An entry matches by its whole text, ignoring case, or by the letter of its line when the
      // list uses letters. Numbered lists are selected after the loop instead.
      bool match = lstrcmpiA(v, line) == 0 || ((c.flags & kListLetters) && Contains(v, char('A' + i)));
      if (match && !(c.flags & kListNumbered)) {
        // A check list keeps its tick in the item data, where ReadList looks for it; the other
        // lists use the list box's own selection.
        if (checkList) SendMessageA(first, LB_SETITEMDATA, at, 1);
        else if (multiple) SendMessageA(first, LB_SETSEL, TRUE, at);
        else SendMessageA(first, LB_SETCURSEL, at, 0);
        selected = true;
      }
    } else {
      // Group names already in the combo are skipped, so a duplicate appears once.
      if (groups && SendMessageA(first, CB_FINDSTRINGEXACT, WPARAM(-1), LPARAM(line)) != CB_ERR) continue;
      SendMessageA(first, CB_ADDSTRING, 0, LPARAM(line));
    }
  }
  if (c.kind == kKindRadioGroup && !selected && c.endId > c.firstId)
    CheckRadioButton(dialog, c.firstId, c.endId - 1, c.firstId);
  // A single-selection list without a match falls back to its first entry. A numbered list takes
  // the leading digits of the value, counted from 1: "07 Tools" selects index 6, and "00" gives
  // index 0.
  if (list && first && !multiple && !checkList && (!selected || (c.flags & kListNumbered))) {
    int at = 0;
    if ((c.flags & kListNumbered) && v[0] >= '0' && v[0] <= '9') {
      at = 0;
      for (const char* d = v; *d >= '0' && *d <= '9'; ++d) at = at * 10 + (*d - '0');
      at = at > 0 ? at - 1 : 0;
    }
    SendMessageA(first, LB_SETCURSEL, at, 0);
  }
  if (c.kind == kKindComboBox && first) {
    if (c.flags & kComboProgramGroups) {
      char firstLine[kLineLimit + 1];
      // The list of groups in g_text has been used up by now, so the buffer is free for the
      // control's own text, whose first line becomes the combo's entry.
      engine::ExpandVariables(g_text, c.text, kControlTextSize);
      if (NextLine(g_text, firstLine)) SetWindowTextA(first, firstLine);
    } else if (c.flags & kComboSelectValue) {
      LRESULT at = SendMessageA(first, CB_FINDSTRINGEXACT, WPARAM(-1), LPARAM(v));
      if (at != CB_ERR) SendMessageA(first, CB_SETCURSEL, at, 0);
    } else {
      SetWindowTextA(first, v);
    }
  }
}

bool IsVisibleEnabled(HWND item) { return item && IsWindowVisible(item) && IsWindowEnabled(item); }

// Appends a letter to the variable text in g_value, bounded by a value slot.
void AppendLetter(uint32_t* n, char letter) {
  if (*n + 1 < kValueBufferSize) {
    g_value[(*n)++] = letter;
    g_value[*n] = '\0';
  }
}

// Compacts g_value in place and sets n to the new length: "AbCd" becomes "bd" with n = 2. The
// lowercase letters are the disabled marks, which reading a group would otherwise drop.
void KeepLowercase(uint32_t* n) {
  uint32_t k = 0;
  for (uint32_t i = 0; g_value[i]; ++i)
    if (g_value[i] >= 'a' && g_value[i] <= 'z') g_value[k++] = g_value[i];
  g_value[k] = '\0';
  *n = k;
}

void ReadCheckGroup(HWND dialog, const ControlRecord& c, const char* name, uint16_t item) {
  // Only a command from one of the group's own boxes rewrites the variable; for other items it is
  // left as it is.
  if (item < c.firstId || item >= c.endId) return;
  uint32_t n = 0;
  g_value[0] = '\0';
  if (c.flags & kKeepLowercase) {
    engine::GetVariable(name, g_value, kValueBufferSize);
    KeepLowercase(&n);
  }
  bool labels = (c.flags & kCheckSizeLabels) != 0;
  for (int id = c.firstId; id < c.endId; ++id) {
    int offset = id - c.firstId;
    if (labels && (offset & 1)) continue;
    if (IsDlgButtonChecked(dialog, id) == BST_CHECKED)
      AppendLetter(&n, char('A' + (labels ? offset / 2 : offset)));
  }
  engine::SetVariable(name, g_value);
}

void ReadRadioGroup(HWND dialog, const ControlRecord& c, const char* name) {
  uint32_t n = 0;
  engine::GetVariable(name, g_value, kValueBufferSize);
  n = uint32_t(strlen(g_value));
  bool keep = (c.flags & kKeepLowercase) != 0;
  if (keep) KeepLowercase(&n);
  for (int id = c.firstId; id < c.endId; ++id) {
    if (IsDlgButtonChecked(dialog, id) != BST_CHECKED) continue;
    // Without kept marks the new letter replaces the whole old value. When no button is checked,
    // this is not reached and the old value is stored again.
    if (!keep) n = 0;
    AppendLetter(&n, char('A' + (id - c.firstId)));
    break;
  }
  engine::SetVariable(name, g_value);
}

void ReadList(HWND dialog, const ControlRecord& c, const char* name) {
  HWND list = GetDlgItem(dialog, c.firstId);
  if (!list) return;
  contract::BoundedString<kControlTextSize> value;
  int count = int(SendMessageA(list, LB_GETCOUNT, 0, 0));
  int current = int(SendMessageA(list, LB_GETCURSEL, 0, 0));
  // The two digits come first so that filling can find them again: index 6 gives "07", and no
  // selection gives "00". The selected entry's letter or text follows.
  if (c.flags & kListNumbered) {
    int number = current + 1;
    value.AppendChar(char('0' + (number / 10) % 10));
    value.AppendChar(char('0' + number % 10));
  }
  bool checkList = ListTypeOf(c) == kListCheckList;
  bool multiple = (c.flags & kListMultiple) != 0;
  for (int i = 0; i < count; ++i) {
    bool on = checkList ? SendMessageA(list, LB_GETITEMDATA, i, 0) != 0
              : multiple ? SendMessageA(list, LB_GETSEL, i, 0) > 0
                         : i == current;
    if (!on) continue;
    if (c.flags & kListLetters) {
      value.AppendChar(char('A' + i));
      continue;
    }
    int length = int(SendMessageA(list, LB_GETTEXTLEN, i, 0));
    // Skips an entry whose length cannot be had or whose text and terminator would not fit into
    // g_text.
    if (length < 0 || uint32_t(length) >= kControlTextSize) continue;
    SendMessageA(list, LB_GETTEXT, i, LPARAM(g_text));
    if (!value.empty()) value.AppendChar(' ');
    value.Append(g_text);
  }
  engine::SetVariable(name, value.c_str());
}

}  // namespace

void InitDialogControl(HWND dialog, bool firstFill, int32_t index) {
  DialogLevel* level = LevelOf(dialog);
  ControlRecord c;
  if (!level || !LevelControl(*level, index, &c)) return;
  // Relies on the order of the kind values: those up to kKindButton are filled as single texts,
  // the ones above as groups or lists.
  if (c.kind <= kKindButton) {
    FillTextControl(dialog, *level, c, firstFill);
  } else {
    FillListControl(dialog, c, firstFill);
  }
  if (c.kind == kKindEdit) {
    HWND item = GetDlgItem(dialog, c.firstId);
    if (item) SendMessageA(item, EM_LIMITTEXT, MaximumLength(c.param), 0);
  }
  RefreshSpaceFigure(dialog, index);
}

void InitAllDialogControls(HWND dialog, bool firstFill) {
  DialogLevel* level = LevelOf(dialog);
  if (!level) return;
  for (int32_t i = 0; i < level->layout.controlCount; ++i) InitDialogControl(dialog, firstFill, i);
}

void ReadDialogControls(HWND dialog, uint16_t item, uint16_t notification, ControlReadings* out) {
  DialogLevel* level = LevelOf(dialog);
  if (!level) return;
  for (int32_t i = 0; i < level->layout.controlCount; ++i) {
    ControlRecord c;
    if (!LevelControl(*level, i, &c)) continue;
    // Runs before the check for a variable name, so a chooser without a variable still reacts to
    // its commands.
    if (IsDirectoryChooser(c))
      DirectoryChooserCommand(dialog, c.firstId, item, notification,
                              reinterpret_cast<const char*>(g_held.data + c.valueOffset),
                              (c.flags & kChooserBrowseDefault) != 0);
    char name[kValueBufferSize];
    VariableName(c, name, sizeof name);
    if (!name[0]) continue;
    switch (c.kind) {
      case kKindCheckGroup:
        ReadCheckGroup(dialog, c, name, item);
        break;
      case kKindRadioGroup:
        ReadRadioGroup(dialog, c, name);
        break;
      case kKindEdit:
      case kKindComboBox:
      case kKindListBox: {
        if (c.kind == kKindListBox && !IsDirectoryChooser(c)) {
          ReadList(dialog, c, name);
          break;
        }
        HWND first = GetDlgItem(dialog, c.firstId);
        if (!first) break;
        GetWindowTextA(first, g_text, kControlTextSize);
        // Only the drive is stored from a drive combo's text, in uppercase: "c: [disk]" becomes
        // "C:", and an empty text stays empty.
        if (c.kind == kKindComboBox && (c.flags & kComboDrives)) {
          char letter = g_text[0];
          if (letter >= 'a' && letter <= 'z') letter = char(letter - 'a' + 'A');
          char drive[3] = {letter, ':', 0};
          if (!g_text[0]) drive[0] = '\0';
          memcpy(g_text, drive, sizeof drive);
        }
        engine::SetVariable(name, g_text);
        uint32_t length = uint32_t(strlen(g_text));
        // Only the first short entry is kept. Hidden or disabled edits are exempt, since the user
        // could not fill them; a program group combo counts when it is empty.
        if (out->shortEntry < 0) {
          bool shortEdit = c.kind == kKindEdit && IsVisibleEnabled(first) &&
                           length < MinimumLength(c.param);
          bool emptyGroups = c.kind == kKindComboBox && (c.flags & kComboProgramGroups) && length == 0;
          if (shortEdit || emptyGroups) out->shortEntry = c.firstId;
        }
        // The first control with the flag supplies the path to create; later ones do not replace
        // it.
        if ((c.flags & kPathCreatable) && !out->hasCreate) {
          out->hasCreate = true;
          // Over 255 characters a path cannot be created: refused, not cut.
          if (length >= sizeof out->createPath) {
            out->createRefused = true;
            break;
          }
          memcpy(out->createPath, g_text, length + 1);
          // The drive of the current directory is passed to the path clean-up, with C preset in
          // case the call writes nothing.
          char drive[MAX_PATH] = "C";
          GetCurrentDirectoryA(sizeof drive, drive);
          if (!NormalizeDirectoryInput(out->createPath, sizeof out->createPath, drive[0]))
            out->createRefused = true;
        }
        if ((c.flags & kPathAskExisting) && !out->hasAsk && length < sizeof out->askPath) {
          out->hasAsk = true;
          memcpy(out->askPath, g_text, length + 1);
        }
        break;
      }
      default:
        break;
    }
  }
}

// Does nothing for controls other than static texts, so InitDialogControl can call it for every
// kind.
void RefreshSpaceFigure(HWND dialog, int32_t index) {
  DialogLevel* level = LevelOf(dialog);
  ControlRecord c;
  if (!level || !LevelControl(*level, index, &c) || c.kind != kKindStatic || c.action != kStaticText)
    return;
  UpdateSpaceLabel(dialog, c.firstId, c.variable,
                   reinterpret_cast<const char*>(g_held.data + c.valueOffset));
}

// Needs the level and its child windows still in place, as both the records and the list boxes are
// looked up through the dialog; without a level nothing is detached.
void RestoreCheckLists(HWND dialog) {
  DialogLevel* level = LevelOf(dialog);
  if (!level) return;
  for (int32_t i = 0; i < level->layout.controlCount; ++i) {
    ControlRecord c;
    if (LevelControl(*level, i, &c) && c.kind == kKindListBox && ListTypeOf(c) == kListCheckList)
      DetachCheckList(GetDlgItem(dialog, c.firstId));
  }
}

}  // namespace dialogs
}  // namespace kest
