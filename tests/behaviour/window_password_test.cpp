// A password entry field: the program reads what was typed, while nothing
// the user does with the keyboard copies it out.
#include <gtest/gtest.h>

#include <string>

#include "behaviour/window_fixture.h"

namespace window_test {
namespace {

enum : int { kPassword = 20 };

DialogTemplate password_template() {
  return DialogTemplate{kTemplateId + 1,
                        "Password dialog",
                        10,
                        10,
                        200,
                        60,
                        FCF_TITLEBAR | FCF_SYSMENU | FCF_DLGBORDER,
                        {
                            {ControlKind::Entry, kPassword, "", 5, 40, 150, 12,
                             CS_VISIBLE | CS_TABSTOP | CS_PASSWORD, 64},
                        }};
}

class PasswordTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dlg = load_dialog(0, RecordingProc, password_template());
    ASSERT_NE(dlg, 0u);
  }
  void TearDown() override {
    destroy_window(dlg);
    process_events();
  }
  void type(const std::string& text) {
    for (char c : text) simulate_key(dlg, 0, static_cast<unsigned char>(c));
  }
  HWND dlg = 0;
};

TEST_F(PasswordTest, TheProgramReadsWhatWasTyped) {
  set_focus(window_from_id(dlg, kPassword));
  type("s3cret pass");
  EXPECT_EQ(query_item_text(dlg, kPassword), "s3cret pass");
  EXPECT_EQ(query_window_text(window_from_id(dlg, kPassword)), "s3cret pass");
  set_item_text(dlg, kPassword, "set by the program");
  EXPECT_EQ(query_item_text(dlg, kPassword), "set by the program");
}

// Select all, then copy or cut with either key: the clipboard keeps what it
// held. (A cut may still take the text out of the field.)
TEST_F(PasswordTest, NoKeyCopiesItOut) {
  set_focus(window_from_id(dlg, kPassword));
  const struct {
    ULONG flags;
    int key;
  } copies[] = {{KC_CTRL, 'c'}, {KC_CTRL, KEY_CTRL_INSERT}, {KC_CTRL, 'x'}};
  for (const auto& copy : copies) {
    set_item_text(dlg, kPassword, "s3cret");
    clipboard_set_text("before");
    simulate_key(dlg, KC_CTRL, 'a');
    simulate_key(dlg, copy.flags, copy.key);
    process_events();
    EXPECT_EQ(clipboard_text(), "before") << std::hex << copy.key;
  }
}

}  // namespace
}  // namespace window_test
