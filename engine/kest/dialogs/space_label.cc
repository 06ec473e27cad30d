/*
 * Supplies controls with computed or shortened text. UpdateSpaceLabel evaluates the variable field
 * through LookupVariable, gets the free space of a path variable from FreeSpaceOf and sets the
 * label if its text changed. SetPathTextToFit measures with the control's font through
 * ControlWidth, and StreamTextToRichEdit feeds a rich edit through StreamOut. The callbacks
 * receive their context as an untyped pointer, which must match what each one casts it to.
 */
#include "engine/kest/dialogs/space_label.h"

#include <richedit.h>
#include <string.h>

#include "engine/core/variables.h"
#include "engine/kest/dialogs/directory_text.h"
#include "engine/kest/dialogs/space_figures.h"
#include "engine/kest/system/free_space.h"

namespace kest {
namespace dialogs {
namespace {

// user must point to 256 bytes. Each call overwrites the value of the one before, so a result has
// to be used before the next lookup. Names of 64 characters or more count as undefined.
const char* LookupVariable(const char* name, uint32_t length, void* user) {
  char* value = static_cast<char*>(user);
  char n[64];
  if (length >= sizeof n) return nullptr;
  memcpy(n, name, length);
  n[length] = 0;
  if (!engine::GetVariable(n, value, 256)) return nullptr;
  return value;
}

// Free KB of the path a variable names; -1 when the name is empty or not
// a variable.
int64_t FreeSpaceOf(const char* name) {
  char trimmed[64];
  uint32_t n = 0;
  while (name[n] && name[n] != 0x7F && n + 1 < sizeof trimmed) {
    trimmed[n] = name[n];
    ++n;
  }
  trimmed[n] = 0;
  char path[256];
  if (!n || !engine::GetVariable(trimmed, path, sizeof path) || !path[0]) return -1;
  return GetFreeDiskSpaceKb(path, 0);
}

int32_t ControlWidth(const char* text, uint32_t length, void* user) {
  SIZE s = {};
  GetTextExtentPoint32A(static_cast<HDC>(user), text, int(length), &s);
  return s.cx;
}

struct StreamCursor {
  const char* text;
  size_t left;
};

DWORD CALLBACK StreamOut(DWORD_PTR cookie, LPBYTE buffer, LONG size, LONG* done) {
  StreamCursor* c = reinterpret_cast<StreamCursor*>(cookie);
  size_t n = c->left < size_t(size) ? c->left : size_t(size);
  memcpy(buffer, c->text, n);
  // The cursor moves on with each call; at the end n is 0, which tells the control that the stream
  // is finished.
  c->text += n;
  c->left -= n;
  *done = LONG(n);
  return 0;
}

}  // namespace

void UpdateSpaceLabel(HWND dialog, int item, const char* variableField, const char* valueField) {
  int64_t figure;
  if (!*variableField) {
    if (!*valueField) return;
    int64_t free = FreeSpaceOf(valueField);
    if (free < 0) return;
    figure = free;
  } else {
    char scratch[256];
    SizeResult r = EvaluateSizeExpression(variableField, LookupVariable, scratch);
    if (!r.ok) return;
    // A name behind the 0x7F byte takes precedence over the value field.
    const char* pathVariable = r.after ? r.after : valueField;
    // With no usable path FreeSpaceOf gives -1, and SpaceFigure then shows the selected sum.
    figure = SpaceFigure(r, FreeSpaceOf(pathVariable));
  }
  char text[32], shown[32] = "";
  FormatKbFigure(figure, text, sizeof text);
  GetDlgItemTextA(dialog, item, shown, sizeof shown);
  if (strcmp(text, shown) != 0) SetDlgItemTextA(dialog, item, text);
}

void SetPathTextToFit(HWND control, const char* text) {
  char buf[kPathTextSize];
  lstrcpynA(buf, text, sizeof buf);
  RECT r;
  GetClientRect(control, &r);
  HDC dc = GetDC(control);
  HFONT font = reinterpret_cast<HFONT>(SendMessageA(control, WM_GETFONT, 0, 0));
  HGDIOBJ old = font ? SelectObject(dc, font) : nullptr;
  // The DC must still hold the control's font here, because ControlWidth measures with it.
  ShortenPathToFit(buf, sizeof buf, r.right, ControlWidth, dc);
  if (old) SelectObject(dc, old);
  ReleaseDC(control, dc);
  SetWindowTextA(control, buf);
}

void StreamTextToRichEdit(HWND richEdit, const char* text) {
  // May live on the stack, since SendMessageA returns only after the streaming is done.
  StreamCursor c = {text, strlen(text)};
  EDITSTREAM es = {};
  es.dwCookie = DWORD_PTR(&c);
  es.pfnCallback = StreamOut;
  SendMessageA(richEdit, EM_STREAMIN, SF_RTF, LPARAM(&es));
}

}  // namespace dialogs
}  // namespace kest
