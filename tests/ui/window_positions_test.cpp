// "Save Window Positions" and the stored places applied again when each
// kind of window opens.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "conversation/program_state.h"
#include "resources/ids.h"
#include "resources/resources.h"
#include "settings/settings_file.h"
#include "settings/settings_values.h"
#include "support/temp_dir.h"
#include "support/ui_fixture.h"
#include "ui/conversation_windows.h"
#include "ui/window_list.h"

namespace {

// Fixture for the position tests; dialogs created directly in a test are pushed onto extra so that
// TearDown destroys them.
class WindowPositionsTest : public ConversationTest {
 protected:
  void TearDown() override {
    // TaskLstDlg is reset to 0 wherever a test destroys it itself, so this check keeps it from
    // being destroyed twice.
    if (TaskLstDlg != 0) destroy_window(TaskLstDlg);
    for (HWND dlg : extra)
      if (is_window(dlg)) destroy_window(dlg);
    ConversationTest::TearDown();
  }
  nick_corr* open(const char* name) {
    // Exactly one window must be created for the name, or the lookup that follows would return
    // another record or none.
    EXPECT_EQ(create_chat_win(name).created, 1);
    return find_nick_corr(name);
  }
  void place(HWND hwnd, int x, int y, int cx, int cy) {
    set_window_pos(hwnd, HWND_TOP, x, y, cx, cy, SWP_MOVE | SWP_SIZE);
    // Pumping events lets the move and resize be handled before a later save reads the positions.
    process_events(0);
  }
  void save() {
    // Sends the command as if it were picked from the general window's menu.
    send(general->hwnd, WM_COMMAND, CMD_SAVE_POSITIONS, CMDSRC_MENU);
    process_events(0);
  }
  static std::string text(const Swp& s) {
    // Formats as "x y cx cy", the same form the settings file stores, so file and window values
    // compare as strings.
    return std::to_string(s.x) + " " + std::to_string(s.y) + " " + std::to_string(s.cx) + " " +
           std::to_string(s.cy);
  }
  std::vector<HWND> extra;
};

TEST_F(WindowPositionsTest, WithOnlyTheGeneralWindowTheOtherKeysStay) {
  // Seeds the other kinds' keys so the test can check they are kept when no window of those kinds
  // is open.
  dir.write(kSettingsFile,
            "channel_window=1 2 3 4\nprivate_window=5 6 7 8\nwhois_window=9 9 9 9\n"
            "task_list_window=\nchannel_list_window=1 1 1 1\n");
  place(general->hwnd, 30, 40, 500, 220);
  save();
  EXPECT_EQ(stored_setting("general_window"), "30 40 500 220");
  // main_window is still written, with all zeros.
  EXPECT_EQ(stored_setting("main_window"), "0 0 0 0");
  EXPECT_EQ(stored_setting("channel_window"), "1 2 3 4");
  EXPECT_EQ(stored_setting("private_window"), "5 6 7 8");
  EXPECT_EQ(stored_setting("whois_window"), "9 9 9 9");
  EXPECT_EQ(stored_setting("task_list_window"), " ");
  EXPECT_EQ(stored_setting("channel_list_window"), "1 1 1 1");
}

// One window of each kind is saved: the first of its kind after the
// general window in registry order, whichever moved last; then every new
// window of that kind opens there.
TEST_F(WindowPositionsTest, EachKindIsSavedAndAppliedToItsNextWindow) {
  // A file must exist before saving, since with no file nothing is written.
  dir.write(kSettingsFile, ": positions\n");
  nick_corr* a = open("#a");
  nick_corr* bob = open("bob");
  nick_corr* b = open("#b");
  nick_corr* carol = open("carol");
  // The who dialog belongs to #a, so it is saved as the whois window.
  a->who_hwnd = load_dialog(hwndFrame, default_proc, dialog_template(DLG_WHO));
  extra.push_back(a->who_hwnd);
  hwndListDlg = load_dialog(hwndFrame, default_proc, dialog_template(DLG_CHANLIST));
  extra.push_back(hwndListDlg);
  send(general->hwnd, WM_COMMAND, CMD_WINDOW_LIST, CMDSRC_MENU);
  process_events(0);
  // The window list command must have set TaskLstDlg, or every later step would use a null window.
  ASSERT_NE(TaskLstDlg, 0u);

  place(a->hwnd, 100, 110, 640, 300);
  place(bob->hwnd, 120, 130, 420, 260);
  place(a->who_hwnd, 700, 50, 180, 320);
  place(hwndListDlg, 20, 300, 220, 330);
  place(TaskLstDlg, 900, 200, 170, 240);
  place(b->hwnd, 10, 10, 300, 200);
  place(carol->hwnd, 15, 15, 310, 210);
  save();

  struct Case {
    const char* key;
    HWND saved_from;
  };
  const Case cases[] = {
      {"general_window", general->hwnd},    {"channel_window", a->hwnd},
      {"private_window", bob->hwnd},        {"whois_window", a->who_hwnd},
      {"channel_list_window", hwndListDlg}, {"task_list_window", TaskLstDlg},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.key);
    Swp from_file;
    ASSERT_TRUE(read_window_position(c.key, from_file));
    // The window's position is queried after the save, so the test compares against where the
    // window actually ended up.
    EXPECT_EQ(text(from_file), text(query_window_pos(c.saved_from)));
  }
  // The window list's place is also held in taskswp, not only in the file.
  EXPECT_EQ(text(taskswp), "900 200 170 240");

  // New windows of each kind open at the stored place.
  nick_corr* c = open("#c");
  // #c takes the place saved from #a, not from #b, which moved later.
  EXPECT_EQ(text(query_window_pos(c->hwnd)), "100 110 640 300");
  nick_corr* dave = open("dave");
  EXPECT_EQ(text(query_window_pos(dave->hwnd)), "120 130 420 260");
  // The window list's place is kept in memory for this run, file or not.
  destroy_window(TaskLstDlg);
  // Clearing TaskLstDlg makes the command create a new list.
  TaskLstDlg = 0;
  // With the file emptied, the place can only come from taskswp.
  dir.write(kSettingsFile, "");
  send(general->hwnd, WM_COMMAND, CMD_WINDOW_LIST, CMDSRC_MENU);
  process_events(0);
  EXPECT_EQ(text(query_window_pos(TaskLstDlg)), "900 200 170 240");
}

TEST_F(WindowPositionsTest, WithoutASettingsFileNothingIsSaved) {
  save();
  // The fixture starts with no settings file, and saving must not create one.
  EXPECT_FALSE(dir.exists(kSettingsFile));
}

}  // namespace
