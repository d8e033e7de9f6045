// The "Window List" and the Ctrl+Tab / Ctrl+X shortcut, driven through the
// conversation windows' procedures as a user would.
#include "ui/window_list.h"

#include <gtest/gtest.h>

#include <utility>
#include <vector>

#include "conversation/program_state.h"
#include "conversation/registry.h"
#include "resources/ids.h"
#include "resources/resources.h"
#include "support/ui_fixture.h"
#include "ui/conversation_windows.h"

namespace {

// The DCC entries offered to the list. Each test fills this vector and hands dcc_source to
// set_tasklist_dcc_source.
std::vector<TaskListEntry> dcc_windows;
std::vector<TaskListEntry> dcc_source() {
  return dcc_windows;
}

class WindowListTest : public ConversationTest {
 protected:
  void SetUp() override {
    ConversationTest::SetUp();
    // Cleared so that one test's DCC windows never carry into the next.
    dcc_windows.clear();
  }
  void TearDown() override {
    // Unhooks the source and destroys any list still open, so TaskLstDlg starts at 0 in the next
    // test.
    set_tasklist_dcc_source(nullptr);
    if (TaskLstDlg != 0) destroy_window(TaskLstDlg);
    for (HWND dlg : extra) destroy_window(dlg);
    ConversationTest::TearDown();
  }
  // Opens a conversation window, expecting a new one, and returns its registry record.
  nick_corr* open(const char* name) {
    EXPECT_EQ(create_chat_win(name).created, 1);
    return find_nick_corr(name);
  }
  HWND list() const { return window_from_id(TaskLstDlg, kListWindowList); }
  // Pairs each list item's text with the window handle stored as its item handle, in list order.
  std::vector<std::pair<std::string, HWND>> entries() const {
    std::vector<std::pair<std::string, HWND>> out;
    const std::vector<std::string> texts = list_items(list());
    for (std::size_t i = 0; i < texts.size(); ++i)
      out.emplace_back(texts[i],
                       static_cast<HWND>(send(list(), LM_QUERYITEMHANDLE, static_cast<MPARAM>(i))));
    return out;
  }
  // Pumps events until dlg holds the focus or the limit of 2000 runs out, because the focus change
  // is not seen at once.
  bool focus_on(HWND dlg) {
    return process_events_until([&] { return query_focus_dialog() == dlg; }, 2000);
  }
  // Sends a menu command, then runs pending events so that its effects are visible.
  void menu(HWND hwnd, int id) {
    send(hwnd, WM_COMMAND, id, CMDSRC_MENU);
    process_events(0);
  }
  std::vector<HWND> extra;
};

TEST_F(WindowListTest, ListsOpenConversationsInRegistryOrderThenDccWindows) {
  nick_corr* chan = open("#os2");
  add_nick_corr("closed");
  nick_corr* bob = open("bob");
  const HWND dcc = load_dialog(hwndFrame, default_proc, dialog_template(DLG_ENTRY));
  extra.push_back(dcc);
  // The second entry has no window and must not appear in the list.
  dcc_windows = {{"DCC - carol", dcc}, {"DCC - gone", 0}};
  set_tasklist_dcc_source(dcc_source);

  // Invoked from a channel window, the command still opens the one shared list.
  menu(chan->hwnd, CMD_WINDOW_LIST);
  ASSERT_NE(TaskLstDlg, 0u);
  // The list reuses the DLG_WHO template under its own title.
  EXPECT_EQ(dialog_template_id(TaskLstDlg), DLG_WHO);
  EXPECT_EQ(query_window_text(TaskLstDlg), "Window List");
  const std::vector<std::pair<std::string, HWND>> expected = {
      {"Quorvi", general->hwnd}, {"#os2", chan->hwnd}, {"bob", bob->hwnd}, {"DCC - carol", dcc}};
  EXPECT_EQ(entries(), expected);

  // Built once: a window opened meanwhile does not join the open list; the
  // Windows command replaces the list with a fresh one.
  nick_corr* later = open("#later");
  EXPECT_EQ(entries().size(), 4u);
  const HWND first = TaskLstDlg;
  menu(general->hwnd, CMD_WINDOW_LIST);
  // A second request destroys the old list rather than raising it.
  EXPECT_FALSE(is_window(first));
  ASSERT_NE(TaskLstDlg, 0u);
  EXPECT_EQ(entries().size(), 5u);
  // #later lands at index 3, after bob and before the DCC entry, because registry windows precede
  // DCC ones.
  EXPECT_EQ(entries()[3].second, later->hwnd.load());
}

TEST_F(WindowListTest, ChoosingAnEntryRaisesItsWindowAndClosesTheList) {
  nick_corr* chan = open("#os2");
  nick_corr* bob = open("bob");
  struct Case {
    const char* how;
    int index;
    HWND expected;
    void (*choose)(HWND dlg);
  };
  // Enter, a double click and any WM_COMMAND each choose the selected entry.
  const Case cases[] = {
      {"Enter", 1, chan->hwnd, [](HWND dlg) { simulate_key(dlg, 0, '\r'); }},
      {"double click", 2, bob->hwnd, [](HWND dlg) { send(dlg, WM_BUTTON1DBLCLK, 0); }},
      {"any command", 0, general->hwnd, [](HWND dlg) { send(dlg, WM_COMMAND, 7); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.how);
    menu(general->hwnd, CMD_WINDOW_LIST);
    const HWND dlg = TaskLstDlg;
    ASSERT_NE(dlg, 0u);
    // Minimizing the target first lets the check below show that choosing restored it.
    set_window_pos(c.expected, HWND_TOP, 0, 0, 0, 0, SWP_MINIMIZE);
    set_focus(list());
    send(list(), LM_SELECTITEM, c.index, 1);
    c.choose(dlg);
    ASSERT_TRUE(process_events_until([&] { return !is_window(dlg); }, 2000));
    // Closing the list also resets the global handle.
    EXPECT_EQ(TaskLstDlg, 0u);
    EXPECT_FALSE(query_window_pos(c.expected).minimized);
  }
  // Closed from its title bar: nothing is raised, the handle is cleared.
  menu(general->hwnd, CMD_WINDOW_LIST);
  const HWND dlg = TaskLstDlg;
  simulate_close(dlg);
  process_events(0);
  EXPECT_FALSE(is_window(dlg));
  EXPECT_EQ(TaskLstDlg, 0u);
}

TEST_F(WindowListTest, ShortcutOpensTheListThenStepsAndClosesAfterTheLastWindow) {
  nick_corr* chan = open("#os2");
  add_nick_corr("closed");
  nick_corr* bob = open("bob");
  const HWND dcc = load_dialog(hwndFrame, default_proc, dialog_template(DLG_ENTRY));
  extra.push_back(dcc);
  dcc_windows = {{"DCC - carol", dcc}};
  set_tasklist_dcc_source(dcc_source);

  // Ctrl with Tab, lower-case x or upper-case X all step the same way.
  for (int key : {static_cast<int>(KEY_TAB), static_cast<int>('x'), static_cast<int>('X')}) {
    SCOPED_TRACE(key);
    // Pressed in a conversation window with no list open: the list opens
    // and takes the focus.
    simulate_key(bob->hwnd, KC_CTRL, key);
    ASSERT_NE(TaskLstDlg, 0u);
    const HWND dlg = TaskLstDlg;
    ASSERT_TRUE(focus_on(dlg));
    // In the list: the first conversation after the general window.
    simulate_key(dlg, KC_CTRL, key);
    ASSERT_TRUE(focus_on(chan->hwnd));
    // Then on through the registry, skipping the closed record; DCC
    // windows are never reached.
    simulate_key(chan->hwnd, KC_CTRL, key);
    ASSERT_TRUE(focus_on(bob->hwnd));
    // The list stays open while stepping between conversations.
    EXPECT_TRUE(is_window(dlg));
    // Past the last one: the list closes and the general window comes.
    simulate_key(bob->hwnd, KC_CTRL, key);
    ASSERT_TRUE(focus_on(general->hwnd));
    EXPECT_FALSE(is_window(dlg));
    EXPECT_EQ(TaskLstDlg, 0u);
  }
}

TEST_F(WindowListTest, KeyReleasesAndPlainKeysInTheListDoNotStep) {
  open("#os2");
  menu(general->hwnd, CMD_WINDOW_LIST);
  const HWND dlg = TaskLstDlg;
  ASSERT_TRUE(focus_on(dlg));
  // A key release, x without Ctrl, and Ctrl with another letter are all left unhandled.
  EXPECT_EQ(send(dlg, WM_TRANSLATEACCEL, KC_CTRL | KC_KEYUP, 'x'), MRESULT_FALSE);
  EXPECT_EQ(send(dlg, WM_TRANSLATEACCEL, 0, 'x'), MRESULT_FALSE);
  EXPECT_EQ(send(dlg, WM_TRANSLATEACCEL, KC_CTRL, 'y'), MRESULT_FALSE);
  process_events(0);
  // Focus stays on the list, showing that none of the three keys stepped.
  EXPECT_EQ(query_focus_dialog(), dlg);
}

TEST_F(WindowListTest, OpensAtTheRememberedPlaceAndTheListFillsIt) {
  // taskswp holds the remembered position and size where the list opens.
  taskswp = Swp{};
  taskswp.x = 120;
  taskswp.y = 90;
  taskswp.cx = 260;
  taskswp.cy = 300;
  menu(general->hwnd, CMD_WINDOW_LIST);
  process_events(0);
  const Swp at = query_window_pos(TaskLstDlg);
  EXPECT_EQ(at.x, 120);
  EXPECT_EQ(at.y, 90);
  EXPECT_EQ(at.cx, 260);
  EXPECT_EQ(at.cy, 300);
  const Swp fitted = query_window_pos(list());
  const int b = query_sys_value(SV_CXSIZEBORDER);
  // The list control fills the dialog inset by one sizing border on each side; with a border of 4
  // it would sit at 4,4 and measure 252 by 292.
  EXPECT_EQ(fitted.x, b);
  EXPECT_EQ(fitted.y, b);
  EXPECT_EQ(fitted.cx, 260 - 2 * b);
  EXPECT_EQ(fitted.cy, 300 - 2 * b);
}

TEST_F(WindowListTest, TheProgramIsNamedOnTheDesktopUntilItQuits) {
  // Registering the general window names the program, and removing it clears both names.
  add_to_tasklist(general->hwnd, "Quorvi");
  EXPECT_EQ(program_display_name(), "Quorvi");
  EXPECT_EQ(program_desktop_id(), "quorvi");
  remove_from_tasklist(general->hwnd);
  EXPECT_EQ(program_display_name(), "");
  EXPECT_EQ(program_desktop_id(), "");
}

}  // namespace
