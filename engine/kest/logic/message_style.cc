/*
 * Decodes the style word of a message dialog into buttons, icon and cancel behaviour, and computes
 * the dialog's geometry from its measured text. The functions keep no state; the layout needs only
 * the number of buttons, not their texts.
 */
#include "engine/kest/logic/message_style.h"

namespace kest {

MessageButtons ButtonsForStyle(int32_t style) {
  MessageButtons b;
  // The low two bits pick the set: 0 is OK and Cancel, 1 Yes, No and Cancel, 2 OK, 3 Yes and No.
  // Bits 0x100 and 0x40 replace texts, so 0x43 gives Abort and Retry.
  if ((style & 3) < 2) b.text2 = (style & 0x40) ? kMsgIgnore : kMsgCancel;
  if ((style & 1) == 0) {
    b.text1 = kMsgOk;
  } else if (style & 0x100) {
    b.text1 = kMsgResume;
    b.text3 = kMsgExitSetup;
  } else if (style & 0x40) {
    b.text1 = kMsgAbort;
    b.text3 = kMsgRetry;
  } else {
    b.text1 = kMsgYes;
    b.text3 = kMsgNo;
  }
  return b;
}

MessageIcon IconForStyle(int32_t style) {
  // Values 5 to 7 fit the three bits but name no icon.
  int32_t v = (style >> 2) & 7;
  return (v >= 1 && v <= 4) ? MessageIcon(v) : kIconNone;
}

bool ClosesGreyed(int32_t style) { return (style & 0x60) != 0; }
bool ConfirmsCancel(int32_t style) { return (style & 0xC0) == 0; }

void LayoutMessage(const MessageLayoutIn& in, MessageLayoutOut* out) {
  int32_t n = in.buttons < 1 ? 1 : (in.buttons > 3 ? 3 : in.buttons);
  int32_t width = in.measuredWidth;
  // Keeps room for the buttons under a short text: three of 75 pixels need 225 + 37 = 262.
  int32_t minimum = n * in.buttonWidth + in.buttonWidth / 2;
  if (width < minimum) width = minimum;
  int32_t height = in.measuredHeight;
  // Negative when the text needs less than the template gives; the dialog then shrinks.
  int32_t growW = width - in.textWidth;
  int32_t growH = height - in.textHeight;
  int32_t iconShift = in.icon ? 24 : 0;
  out->textX = in.textX + iconShift;
  out->textWidth = width;
  out->textHeight = height;
  out->dialogWidth = in.dialogWidth + growW + iconShift;
  out->dialogHeight = in.dialogHeight + growH;
  out->buttonY = in.buttonY + growH;
  for (int32_t j = 0; j < 3; ++j) {
    out->buttonX[j] = 0;
    out->buttonWidth[j] = 0;
  }
  for (int32_t j = 0; j < n; ++j) {
    int32_t w = in.buttonWidth;
    if (in.buttonTextWidth[j] + 4 > w) w = in.buttonTextWidth[j] + 4;
    // With a dialog 400 wide and three 75-pixel buttons, the columns give 63, 163 and 263; the
    // outer two then move apart to 43 and 283.
    int32_t x = (out->dialogWidth / (n + 1)) * (j + 1) - in.buttonWidth / 2;
    if (n == 3 && j == 0) x -= 20;
    if (n == 3 && j == 2) x += 20;
    out->buttonX[j] = x;
    out->buttonWidth[j] = w;
  }
}

}  // namespace kest
