/*
 * Tests the conversation window itself on ConversationTest: layout on resize, the entry field's
 * keys and history, the clipboard, the UM_OPENCHAT and UM_SETTITLE messages, closing, and the
 * popup menus. Windows are opened with create_chat_win and found again through the registry.
 * Message boxes and popups are answered by hooks so that no test waits on a user. Most steps
 * handle queued events before checking.
 */
#include <gtest/gtest.h>

#include "conversation/history.h"
#include "conversation/messages.h"
#include "conversation/output.h"
#include "conversation/program_state.h"
#include "conversation/registry.h"
#include "irc/connection.h"
#include "resources/ids.h"
#include "resources/resources.h"
#include "support/ui_fixture.h"
#include "ui/conversation_windows.h"

namespace {

class ChatWindowTest : public ConversationTest {
 protected:
  // Fails the test unless create_chat_win reports exactly one window created, then returns the
  // registered record.
  nick_corr* open(const char* name) {
    EXPECT_EQ(create_chat_win(name).created, 1);
    return find_nick_corr(name);
  }
  std::string entry(const nick_corr* rec) { return query_item_text(rec->hwnd, kChatEntry); }
};

// The wrap width is the list's text width divided by avg_char_width. A text width of 540 gives 540
// / 6 = 90. Shrinking the window to 70 pixels wide leaves that value unchanged.
TEST_F(ChatWindowTest, ResizingRecomputesTheWrapWidth) {
  nick_corr* chan = open("#os2");
  avg_char_width = 6;
  set_window_pos(chan->hwnd, HWND_TOP, 0, 0, 600, 300, SWP_SIZE);
  process_events(0);
  const int text_width = query_list_text_width(window_from_id(chan->hwnd, kChatList));
  EXPECT_GT(text_width, 500);
  EXPECT_EQ(chan->wrap_width.load(), text_width / 6);
  set_window_pos(chan->hwnd, HWND_TOP, 0, 0, 70, 300, SWP_SIZE);
  process_events(0);
  EXPECT_EQ(chan->wrap_width.load(), text_width / 6);
}

// Both windows are sized 500 by 300. The list is inset by 4 + 5 = 9 pixels on the left, is 500 - 8
// - 14 = 478 wide, starts at y 39 and ends at 296. The general window's list ends a further bar
// height lower.
TEST_F(ChatWindowTest, TheGeneralWindowsListLeavesRoomForTheActionBar) {
  nick_corr* chan = open("#os2");
  set_menu_bar(general->hwnd, menu_template(MENU_GENERAL));
  for (HWND hwnd : {chan->hwnd.load(), general->hwnd.load()})
    set_window_pos(hwnd, HWND_TOP, 0, 0, 500, 300, SWP_SIZE);
  process_events(0);
  const Swp chan_list = query_window_pos(window_from_id(chan->hwnd, kChatList));
  const Swp general_list = query_window_pos(window_from_id(general->hwnd, kChatList));
  // No band above either list: the general window's starts right under
  // its action bar, a conversation window's at its top edge.
  const int bar = query_menu_bar_height(general->hwnd);
  EXPECT_GT(bar, 10);
  EXPECT_EQ(chan_list.cy - general_list.cy, bar);
  EXPECT_EQ(chan_list.x, 4 + 5);
  EXPECT_EQ(chan_list.y, 4 + 35);
  EXPECT_EQ(chan_list.cx, 500 - 8 - 14);
  EXPECT_EQ(chan_list.y + chan_list.cy, 300 - 4);
  EXPECT_EQ(general_list.y + general_list.cy, 300 - 4 - bar);
  const Swp chan_entry = query_window_pos(window_from_id(chan->hwnd, kChatEntry));
  EXPECT_EQ(chan_entry.y, 4 + 8);
  EXPECT_EQ(chan_entry.cx, 500 - 8 - 22);
}

// Collecting message boxes keeps any box from blocking. Enter clears the field and puts the line
// in the history, and Esc leaves the window open.
TEST_F(ChatWindowTest, EnterSendsAndEmptiesTheFieldEscDoesNothing) {
  nick_corr* chan = open("#os2");
  set_item_text(chan->hwnd, kChatEntry, "hello");
  std::vector<std::string> boxes;
  set_message_box_hook([&](const MessageBoxRequest& r) {
    boxes.push_back(r.text);
    return MBID_OK;
  });
  simulate_key(chan->hwnd, 0, '\r');
  process_events(0);
  EXPECT_EQ(entry(chan), "");
  EXPECT_EQ(history_back(), "hello");
  simulate_key(chan->hwnd, 0, 0x1B);
  process_events(0);
  EXPECT_TRUE(is_window(chan->hwnd));
}

// Three lines are sent, then Ctrl+Up walks back from the newest ("c", "b", "a") and Ctrl+Down
// steps forward again to "b".
TEST_F(ChatWindowTest, HistoryKeysWalkBackAndForward) {
  nick_corr* chan = open("#os2");
  set_message_box_hook([](const MessageBoxRequest&) { return MBID_OK; });
  for (const char* line : {"a", "b", "c"}) {
    set_item_text(chan->hwnd, kChatEntry, line);
    send(chan->hwnd, WM_COMMAND, 1, CMDSRC_PUSHBUTTON);
  }
  const std::pair<int, const char*> steps[] = {
      {KEY_CTRL_UP, "c"}, {KEY_CTRL_UP, "b"}, {KEY_CTRL_UP, "a"}, {KEY_CTRL_DOWN, "b"}};
  for (const auto& [key, expected] : steps) {
    simulate_key(chan->hwnd, KC_CTRL, key);
    process_events(0);
    EXPECT_EQ(entry(chan), expected);
  }
}

// Ctrl+C copies the selected line. Ctrl+P pastes at the end with the newline turned into a space,
// and Shift+Insert pastes again after it. Menu command 740 cuts a 600-character paste to 250.
TEST_F(ChatWindowTest, CopyAndPaste) {
  nick_corr* chan = open("#os2");
  print_user_msg(0, chan, "<alice> hello there");
  const HWND list = window_from_id(chan->hwnd, kChatList);
  send(list, LM_SELECTITEM, 0, 1);
  clipboard_set_text("");
  simulate_key(chan->hwnd, KC_CTRL, 'c');
  process_events(0);
  EXPECT_EQ(clipboard_text(), "<alice> hello there");

  set_item_text(chan->hwnd, kChatEntry, "say: ");
  clipboard_set_text("two\nlines");
  simulate_key(chan->hwnd, KC_CTRL, 'p');
  process_events(0);
  EXPECT_EQ(entry(chan), "say: two lines");
  simulate_key(chan->hwnd, KC_SHIFT, KEY_SHIFT_INSERT);
  process_events(0);
  EXPECT_EQ(entry(chan), "say: two linestwo lines");

  set_item_text(chan->hwnd, kChatEntry, "");
  clipboard_set_text(std::string(600, 'q'));
  send(chan->hwnd, WM_COMMAND, 740, CMDSRC_MENU);
  EXPECT_EQ(entry(chan), std::string(250, 'q'));
}

// The first message from bob opens his private window with the line. Later ones go to the general
// window. A line with no nick adds nothing, so the general window keeps its one line.
TEST_F(ChatWindowTest, OpenChatOpensOnceThenUsesTheGeneralWindow) {
  send_text(general->hwnd, UM_OPENCHAT, 622, "*bob* hi\n");
  nick_corr* bob = find_nick_corr("bob");
  ASSERT_NE(bob, nullptr);
  ASSERT_NE(bob->hwnd.load(), 0u);
  EXPECT_EQ(query_window_text(bob->hwnd), "bob - Private Chat");
  EXPECT_EQ(shown(bob), std::vector<std::string>{"*bob* hi"});
  send_text(general->hwnd, UM_OPENCHAT, 622, "*bob* again\n");
  EXPECT_EQ(shown(bob).size(), 1u);
  EXPECT_EQ(shown_general(), std::vector<std::string>{"*bob* again"});
  send_text(general->hwnd, UM_OPENCHAT, 622, "** <> *");
  EXPECT_EQ(shown_general().size(), 1u);
}

// The title is the conversation's name, " - ", then the text sent.
TEST_F(ChatWindowTest, SetTitleShowsNameAndTopic) {
  nick_corr* chan = open("#os2");
  send_text(chan->hwnd, UM_SETTITLE, 618, "Welcome");
  EXPECT_EQ(query_window_text(chan->hwnd), "#os2 - Welcome");
}

// A channel closes without asking and its record's hwnd becomes 0. Closing the general window asks
// first, and No keeps it open.
TEST_F(ChatWindowTest, ClosingAChannelIsImmediateClosingGeneralAsks) {
  nick_corr* chan = open("#os2");
  send(chan->hwnd, WM_CLOSE);
  process_events(0);
  EXPECT_EQ(chan->hwnd.load(), 0u);

  std::vector<MessageBoxRequest> asked;
  set_message_box_hook([&](const MessageBoxRequest& r) {
    asked.push_back(r);
    return MBID_NO;
  });
  send(general->hwnd, WM_CLOSE);
  ASSERT_EQ(asked.size(), 1u);
  EXPECT_EQ(asked[0].text, "Are you sure?");
  EXPECT_EQ(asked[0].caption, "Exit Quorvi Program");
  EXPECT_TRUE(is_window(general->hwnd));
}

// The hook picks item 723 each time. The first pick shows nothing checked and sets stop_scroll to
// 1. The next channel popup shows 723 checked and the pick clears it again. The general window
// uses the private popup.
TEST_F(ChatWindowTest, StopScrollTogglesAndShowsChecked) {
  nick_corr* chan = open("#os2");
  std::vector<int> seen_checked;
  int seen_menu = 0;
  set_popup_hook([&](int menu, const std::vector<int>& checked) {
    seen_menu = menu;
    seen_checked = checked;
    return 723;
  });
  send(chan->hwnd, WM_BUTTON2DOWN, make_long(10, 10));
  process_events(0);
  EXPECT_EQ(seen_menu, MENU_CHANNEL_POPUP);
  EXPECT_TRUE(seen_checked.empty());
  EXPECT_EQ(chan->stop_scroll.load(), 1);
  send(general->hwnd, WM_BUTTON2DOWN, make_long(10, 10));
  process_events(0);
  EXPECT_EQ(seen_menu, MENU_PRIVATE_POPUP);
  send(chan->hwnd, WM_BUTTON2DOWN, make_long(10, 10));
  process_events(0);
  EXPECT_EQ(seen_checked, std::vector<int>{723});
  EXPECT_EQ(chan->stop_scroll.load(), 0);
}

}  // namespace

namespace {

// A conversation window's commands live in its popup menu: the desktop's
// menu keys reach it as a right click does, and F10 opens the action bar.
TEST_F(ChatWindowTest, MenuKeysOpenThePopupAndTheActionBar) {
  // Shift+F10 and the menu key open each window's own popup, while plain F10 opens the general
  // window's action bar.
  nick_corr* chan = open("#os2");
  nick_corr* bob = open("bob");
  std::vector<int> popups;
  set_popup_hook([&](int menu_id, const std::vector<int>&) {
    popups.push_back(menu_id);
    return 0;
  });
  simulate_key(chan->hwnd, KC_SHIFT, KEY_F10);
  simulate_key(bob->hwnd, 0, KEY_MENU);
  process_events(0);
  EXPECT_EQ(popups, (std::vector<int>{MENU_CHANNEL_POPUP, MENU_PRIVATE_POPUP}));

  set_menu_bar(general->hwnd, menu_template(MENU_GENERAL));
  simulate_key(general->hwnd, 0, KEY_F10);
  process_events(0);
  EXPECT_TRUE(menu_bar_open(general->hwnd));
}

}  // namespace
