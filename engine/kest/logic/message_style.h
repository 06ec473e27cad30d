// The style word of the engine's message dialog: which buttons it shows
// with which standard texts, its icon, and how it sizes itself to its text.
#ifndef ENGINE_KEST_LOGIC_MESSAGE_STYLE_H_
#define ENGINE_KEST_LOGIC_MESSAGE_STYLE_H_

#include <stdint.h>

namespace kest {

// Results of the message dialog: the item of the pressed button.
enum MessageResult : int32_t {
  kResultFirst = 1,   // OK, Yes, Abort, Resume
  kResultThird = 2,   // Cancel, Ignore, Esc, the close box
  kResultSecond = 3,  // No, Retry, Exit Setup
};

// Standard messages used by the dialog (0-based indexes).
enum StandardMessage : int32_t {
  kMsgOpenFailed = 0,
  kMsgAborted = 1,
  kMsgWriteError = 2,
  kMsgCorrupt = 7,
  kMsgErrorTitle = 17,
  kMsgInstallTitle = 18,
  kMsgFileList = 19,
  kMsgRestart = 23,
  kMsgOk = 27,
  kMsgCancel = 28,
  kMsgInstalling = 29,
  kMsgQuitConfirm = 31,
  kMsgPassword = 32,
  kMsgPasswordPrompt = 33,
  kMsgWrongPassword = 34,
  kMsgYes = 35,
  kMsgNo = 36,
  kMsgIoError = 37,
  kMsgAbort = 38,
  kMsgRetry = 39,
  kMsgIgnore = 40,
  kMsgResume = 45,
  kMsgExitSetup = 46,
  kMessageCount = 54,
};

enum MessageIcon : int32_t {
  kIconNone = 0,
  kIconInformation = 1,
  kIconExclamation = 2,
  kIconQuestion = 3,
  kIconStop = 4,
};

// Dialog items 1, 3 and 2 with the standard message each shows; -1 hidden.
struct MessageButtons {
  int32_t text1 = -1;
  int32_t text3 = -1;
  int32_t text2 = -1;
  int32_t count() const { return (text1 >= 0) + (text3 >= 0) + (text2 >= 0); }
};

MessageButtons ButtonsForStyle(int32_t style);
MessageIcon IconForStyle(int32_t style);
// Bits 5 or 6: the close item of the system menu is greyed.
bool ClosesGreyed(int32_t style);
// Without bits 6 and 7 a Cancel asks the quit confirmation.
bool ConfirmsCancel(int32_t style);

constexpr int32_t kStyleRestartQuestion = 0x80;
constexpr int32_t kStyleQuitConfirm = 0x10F;
constexpr int32_t kStyleConfirmCancel = 0x18F;
constexpr int32_t kStyleAbortRetry = 0x43;
constexpr int32_t kStyleOk = 2;

// Sizing of the dialog to its text, in pixels. The inputs are the template's
// geometry; the text size is what the message font measures inside the
// width of the text item.
struct MessageLayoutIn {
  int32_t dialogWidth, dialogHeight;  // client size from the template
  int32_t textX, textY, textWidth, textHeight;
  int32_t buttonY, buttonWidth;
  int32_t measuredWidth, measuredHeight;
  int32_t buttons;  // shown buttons, 1..3
  bool icon;
  int32_t buttonTextWidth[3];  // per shown button, in order 1, 3, 2
};

struct MessageLayoutOut {
  int32_t textX, textWidth, textHeight;
  int32_t dialogWidth, dialogHeight;
  int32_t buttonY;
  int32_t buttonX[3];      // per shown button, in order 1, 3, 2
  int32_t buttonWidth[3];
};

void LayoutMessage(const MessageLayoutIn& in, MessageLayoutOut* out);

}  // namespace kest

#endif  // ENGINE_KEST_LOGIC_MESSAGE_STYLE_H_
