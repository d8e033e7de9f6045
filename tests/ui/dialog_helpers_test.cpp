/*
 * Tests SetFontnColor and DisplayMessage on a chat dialog loaded without an owner. Program state
 * is reset before and after each test, so the font and colour settings start from defaults. A font
 * is read back as "points.face", and colour index 0 stands for none set. The message box hook
 * captures what DisplayMessage asks for.
 */
#include <gtest/gtest.h>

#include "conversation/program_state.h"
#include "resources/ids.h"
#include "resources/resources.h"
#include "ui/chat_window.h"
#include "support/program_reset.h"
#include "ui/dialog_helpers.h"

namespace {

class DialogHelpersTest : public ::testing::Test {
 protected:
  void SetUp() override {
    reset_program_state();
    dlg = load_dialog(0, MainChatProc, dialog_template(DLG_CHAT));
    list = window_from_id(dlg, kChatList);
  }
  void TearDown() override {
    destroy_window(dlg);
    reset_program_state();
    set_message_box_hook(nullptr);
  }
  HWND dlg = 0;
  HWND list = 0;
};

// With no face set, only the default point size appears, giving "10.".
TEST_F(DialogHelpersTest, DefaultFontAndNoColours) {
  SetFontnColor(list);
  EXPECT_EQ(query_control_font(list), "10.");
  EXPECT_EQ(query_control_color(list, PP_FOREGROUNDCOLORINDEX), 0);
  EXPECT_EQ(query_control_color(list, PP_BACKGROUNDCOLORINDEX), 0);
  EXPECT_EQ(query_control_color(dlg, PP_BACKGROUNDCOLORINDEX), 0);
}

// The foreground colour goes to the list itself and the frame colour to the dialog's background,
// while the list's background stays unset.
TEST_F(DialogHelpersTest, FrameColourGoesToTheDialogBehindTheControl) {
  font_points = 12;
  font_face.set("DejaVu Sans Mono");
  ulForeColor = 2;
  ulFrameColor = 5;
  SetFontnColor(list);
  EXPECT_EQ(query_control_font(list), "12.DejaVu Sans Mono");
  EXPECT_EQ(query_control_color(list, PP_FOREGROUNDCOLORINDEX), 2);
  EXPECT_EQ(query_control_color(list, PP_BACKGROUNDCOLORINDEX), 0);
  EXPECT_EQ(query_control_color(dlg, PP_BACKGROUNDCOLORINDEX), 5);
}

// The box carries the given text, the program's caption and an OK, error and movable style, and
// DisplayMessage returns the button the hook chose.
TEST_F(DialogHelpersTest, DisplayMessageIsAnErrorBoxWithTheProgramsCaption) {
  MessageBoxRequest seen{};
  set_message_box_hook([&](const MessageBoxRequest& r) {
    seen = r;
    return MBID_OK;
  });
  EXPECT_EQ(DisplayMessage("Could Not Create Main Window"), MBID_OK);
  EXPECT_EQ(seen.text, "Could Not Create Main Window");
  EXPECT_EQ(seen.caption, "Quorvi Message");
  EXPECT_EQ(seen.style, static_cast<ULONG>(MB_OK | MB_ERROR | MB_MOVEABLE));
}

}  // namespace
