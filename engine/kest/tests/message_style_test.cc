/*
 * Checks what a style number means for a message box and how the box is laid out. StyleTable feeds
 * one number to four functions that give captions, icon and closing behaviour. The layout tests
 * start from Base, which supplies already measured text sizes, so no window or font is needed.
 */
#include "engine/kest/logic/message_style.h"

#include <gtest/gtest.h>

namespace kest {
namespace {

struct StyleCase {
  int32_t style;
  // The columns run text1, text3, text2, so style 1 reads Yes, No, Cancel; -1 marks a place
  // without a caption.
  int32_t text1, text3, text2;
  MessageIcon icon;
  bool greyed, confirms;
};

class StyleTable : public ::testing::TestWithParam<StyleCase> {};

TEST_P(StyleTable, Buttons) {
  const StyleCase& c = GetParam();
  MessageButtons b = ButtonsForStyle(c.style);
  EXPECT_EQ(b.text1, c.text1) << c.style;
  EXPECT_EQ(b.text3, c.text3) << c.style;
  EXPECT_EQ(b.text2, c.text2) << c.style;
  EXPECT_EQ(IconForStyle(c.style), c.icon) << c.style;
  EXPECT_EQ(ClosesGreyed(c.style), c.greyed) << c.style;
  EXPECT_EQ(ConfirmsCancel(c.style), c.confirms) << c.style;
}

// The values are not plain bit sets: 0x10 | 2 shows the stop icon, yet 0x1C, which also contains
// 0x10, shows none. Likewise 0x24 closes greyed, but 0x1C does not, though both contain 0x04.
INSTANTIATE_TEST_SUITE_P(
    Engine, StyleTable,
    ::testing::Values(
        StyleCase{0, kMsgOk, -1, kMsgCancel, kIconNone, false, true},
        StyleCase{1, kMsgYes, kMsgNo, kMsgCancel, kIconNone, false, true},
        StyleCase{2, kMsgOk, -1, -1, kIconNone, false, true},
        StyleCase{3, kMsgYes, kMsgNo, -1, kIconNone, false, true},
        StyleCase{kStyleAbortRetry, kMsgAbort, kMsgRetry, -1, kIconNone, true, false},
        StyleCase{0x41, kMsgAbort, kMsgRetry, kMsgIgnore, kIconNone, true, false},
        StyleCase{kStyleQuitConfirm, kMsgResume, kMsgExitSetup, -1, kIconQuestion, false, true},
        StyleCase{kStyleConfirmCancel, kMsgResume, kMsgExitSetup, -1, kIconQuestion, false,
                  false},
        StyleCase{kStyleRestartQuestion, kMsgOk, -1, kMsgCancel, kIconNone, false, false},
        StyleCase{0x10 | 2, kMsgOk, -1, -1, kIconStop, false, true},
        StyleCase{0x04 | 0x20, kMsgOk, -1, kMsgCancel, kIconInformation, true, true},
        StyleCase{0x1C, kMsgOk, -1, kMsgCancel, kIconNone, false, true}));

MessageLayoutIn Base(int32_t buttons, int32_t measuredW, int32_t measuredH, bool icon) {
  // Zeroes the fields not set below, among them buttonTextWidth.
  MessageLayoutIn in{};
  in.dialogWidth = 272;
  in.dialogHeight = 80;
  in.textX = 25;
  in.textY = 10;
  in.textWidth = 222;
  in.textHeight = 18;
  in.buttonY = 50;
  in.buttonWidth = 75;
  in.measuredWidth = measuredW;
  in.measuredHeight = measuredH;
  in.buttons = buttons;
  in.icon = icon;
  return in;
}

TEST(MessageLayout, LongTextGrowsDownShortTextKeepsRoomForButtons) {
  MessageLayoutOut out;
  // The text measures 90 against an item height of 18, so dialog and button row both move by 72.
  LayoutMessage(Base(1, 222, 90, false), &out);  // wrapped inside the item's width
  EXPECT_EQ(out.dialogWidth, 272);
  EXPECT_EQ(out.dialogHeight, 80 + 72);
  EXPECT_EQ(out.buttonY, 50 + 72);
  LayoutMessage(Base(3, 40, 18, false), &out);
  // Text of width 40 is widened to 225 + 37 = 262 to make room for three buttons.
  EXPECT_EQ(out.textWidth, 3 * 75 + 75 / 2);
  // Three buttons: the outer ones move 20 pixels out.
  int32_t cell = out.dialogWidth / 4;
  // Three buttons divide the width into four cells; each is centred on a cell border by
  // subtracting 37, half of 75.
  EXPECT_EQ(out.buttonX[0], cell - 37 - 20);
  EXPECT_EQ(out.buttonX[1], 2 * cell - 37);
  EXPECT_EQ(out.buttonX[2], 3 * cell - 37 + 20);
}

TEST(MessageLayout, IconShiftsTextAndWideTextWidensButton) {
  MessageLayoutIn in = Base(2, 222, 18, true);
  // A caption of 100 exceeds the standard 75 and gives 104; button 0 has width 0 here and stays at
  // 75.
  in.buttonTextWidth[1] = 100;
  MessageLayoutOut out;
  LayoutMessage(in, &out);
  EXPECT_EQ(out.textX, 25 + 24);
  EXPECT_EQ(out.dialogWidth, 272 + 24);
  EXPECT_EQ(out.buttonWidth[0], 75);
  EXPECT_EQ(out.buttonWidth[1], 104);
}

}  // namespace
}  // namespace kest
