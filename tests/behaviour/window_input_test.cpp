// Keys, commands, popup menus, the clipboard, and how bytes become screen
// text.
#include <string>
#include <vector>

#include "behaviour/window_fixture.h"

namespace {

using namespace window_test;

// Holds one key stroke and the WM_COMMAND it must turn into: the command id expected in the first
// short of mp1, the source kind in the first short of mp2, and a name that labels each failure.
struct CommandCase {
  const char* name;
  ULONG flags;
  int key;
  int command;
  int source;
};

// Both keys go to the dialog itself. Each must become a WM_COMMAND, and the dialog must still
// exist afterwards, because RecordingProc only records commands and never ends the dialog.
TEST_F(WindowTest, EnterAndEscBecomeCommands) {
  const std::vector<CommandCase> cases = {
      {"Enter presses the hidden default button", 0, '\r', DID_OK, CMDSRC_PUSHBUTTON},
      {"Esc cancels", 0, 0x1B, DID_CANCEL, CMDSRC_ACCELERATOR},
  };
  for (const CommandCase& c : cases) {
    // Clearing the record for each case makes front() the command produced by this key, not one
    // left over from the case before.
    seen().clear();
    ASSERT_TRUE(simulate_key(dlg, c.flags, c.key)) << c.name;
    ASSERT_TRUE(wait_for(WM_COMMAND)) << c.name;
    const Seen cmd = seen_of(WM_COMMAND).front();
    EXPECT_EQ(short1(cmd.mp1), c.command) << c.name;
    EXPECT_EQ(short1(cmd.mp2), c.source) << c.name;
    EXPECT_TRUE(is_window(dlg)) << c.name;
  }
}

// The count is checked without processing any events, so the close request must reach the
// procedure before simulate_close returns.
TEST_F(WindowTest, TitleBarCloseGoesToTheProcedure) {
  seen().clear();
  ASSERT_TRUE(simulate_close(dlg));
  EXPECT_EQ(seen_of(WM_CLOSE).size(), 1u);
  EXPECT_TRUE(is_window(dlg));  // the procedure only recorded it
}

// Each key must reach the dialog procedure as exactly one WM_TRANSLATEACCEL, with the key code in
// mp2, the given modifier flags set in mp1 and the key-up flag clear, so only the press is
// reported.
TEST_F(WindowTest, KeysReachTheProcedureFirst) {
  struct KeyCase {
    ULONG flags;
    int key;
  };
  const std::vector<KeyCase> cases = {
      {KC_CTRL, KEY_CTRL_UP},       {KC_CTRL, KEY_CTRL_DOWN}, {KC_CTRL, 'c'}, {KC_CTRL, 'X'},
      {KC_SHIFT, KEY_SHIFT_INSERT}, {KC_CTRL, KEY_TAB},       {0, KEY_F3},
  };
  for (const KeyCase& c : cases) {
    seen().clear();
    simulate_key(dlg, c.flags, c.key);
    const auto keys = seen_of(WM_TRANSLATEACCEL);
    ASSERT_EQ(keys.size(), 1u) << std::hex << c.key;
    EXPECT_EQ(keys[0].mp2, c.key);
    EXPECT_EQ(static_cast<ULONG>(keys[0].mp1) & c.flags, c.flags) << std::hex << c.key;
    EXPECT_EQ(static_cast<ULONG>(keys[0].mp1) & KC_KEYUP, 0u);
  }
}

// The hook returns MRESULT_TRUE only for 'x', which marks that key as consumed. 'a' and 'b' fall
// through to the default handling and land in the entry field, so its text reads "ab".
TEST_F(WindowTest, AConsumedKeyNeverReachesTheEntryField) {
  answer() = [](HWND, ULONG msg, MPARAM, MPARAM mp2) -> std::optional<MRESULT> {
    if (msg == WM_TRANSLATEACCEL && mp2 == 'x') return MRESULT_TRUE;
    return std::nullopt;
  };
  for (int key : {'a', 'x', 'b'}) simulate_key(dlg, 0, key);
  EXPECT_EQ(query_item_text(dlg, kEntry), "ab");
}

// The hook stands in for the user. It records the menu id and the checked ids passed to
// popup_menu, then returns 723 as the choice, which must come back as a WM_COMMAND with source
// CMDSRC_MENU.
TEST_F(WindowTest, PopupHookChoiceArrivesAsMenuCommand) {
  int menu_seen = 0;
  std::vector<int> checked_seen;
  set_popup_hook([&](int menu_id, const std::vector<int>& checked) {
    menu_seen = menu_id;
    checked_seen = checked;
    return 723;
  });
  seen().clear();
  const MenuTemplate menu{291, {{723, "S~top Scroll", {}, false}, {0, "", {}, true}}};
  popup_menu(dlg, menu, 10, 10, {723});
  ASSERT_TRUE(wait_for(WM_COMMAND));
  EXPECT_EQ(menu_seen, 291);
  EXPECT_EQ(checked_seen, std::vector<int>{723});
  const Seen cmd = seen_of(WM_COMMAND).front();
  EXPECT_EQ(short1(cmd.mp1), 723);
  EXPECT_EQ(short1(cmd.mp2), CMDSRC_MENU);
}

// This test has no fixture, so no dialog exists. Plain ASCII and multi-byte UTF-8 text must both
// read back from the clipboard byte for byte.
TEST(Clipboard, RoundTripsText) {
  for (const std::string text : {"plain words", "caf\xC3\xA9 \xE2\x82\xAC"}) {
    clipboard_set_text(text);
    EXPECT_EQ(clipboard_text(), text);
  }
}

// Bytes that are valid UTF-8 show as UTF-8; anything else shows as Latin-1,
// so old senders' accents survive. Read back, every text is UTF-8.
TEST_F(WindowTest, BytesShowAsUtf8OrElseLatin1) {
  struct Case {
    const char* bytes;
    const char* shown_utf8;
  };
  const std::vector<Case> cases = {
      {"caf\xE9", "caf\xC3\xA9"},            // Latin-1 e-acute
      {"caf\xC3\xA9", "caf\xC3\xA9"},        // the same in UTF-8
      {"\xC3\x28", "\xC3\x83("},             // broken UTF-8: every byte Latin-1
      {"\xE2\x82\xAC 5", "\xE2\x82\xAC 5"},  // euro sign
  };
  // When the loop ends, the list holds the last case's line: the three-byte euro sign, then " 5".
  // The two-byte cut after the loop reads that line, and its limit falls inside the euro sign.
  for (const Case& c : cases) {
    send(list, LM_DELETEALL);
    send_text(list, LM_INSERTITEM, LIT_END, c.bytes);
    EXPECT_EQ(list_item_text(list, 0), c.shown_utf8) << c.bytes;
  }
  // A cut never splits a character: the euro sign takes three bytes.
  EXPECT_EQ(list_item_text(list, 0, 2), "");
  // The Latin-1 "caf" line is stored as five UTF-8 bytes. A 4-byte limit falls inside the two-byte
  // e-acute, so only "caf" comes back, while a 5-byte limit returns the whole line.
  send(list, LM_DELETEALL);
  send_text(list, LM_INSERTITEM, LIT_END, "caf\xE9");
  EXPECT_EQ(list_item_text(list, 0, 4), "caf");
  EXPECT_EQ(list_item_text(list, 0, 5), "caf\xC3\xA9");
}

// A font set on the list must read back as the same string, and the average character width must
// be positive both for a named font and for a bare size. Colour index 9 is stored, and reads back
// as 9.
TEST_F(WindowTest, FontsAndColoursOfControls) {
  set_control_font(list, "12.DejaVu Sans Mono");
  EXPECT_EQ(query_control_font(list), "12.DejaVu Sans Mono");
  EXPECT_GT(font_average_char_width("12.DejaVu Sans Mono"), 0);
  EXPECT_GT(font_average_char_width("10."), 0);
  set_control_color(list, PP_FOREGROUNDCOLORINDEX, 9);
  set_control_color(list, PP_BACKGROUNDCOLORINDEX, 0);  // 0 leaves it alone
  EXPECT_EQ(query_control_color(list, PP_FOREGROUNDCOLORINDEX), 9);
  EXPECT_EQ(query_control_color(list, PP_BACKGROUNDCOLORINDEX), 0);
}

// The dialog is polled for up to 2000 ms because it becomes the focus dialog only once events are
// processed. After it is destroyed and events run again, it must no longer be reported.
TEST_F(WindowTest, TheShownDialogHoldsTheFocus) {
  ASSERT_TRUE(process_events_until([&] { return query_focus_dialog() == dlg; }, 2000));
  destroy_window(dlg);
  process_events();
  EXPECT_NE(query_focus_dialog(), dlg);
}

}  // namespace
