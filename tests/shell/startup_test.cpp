#include "shell/startup.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>

#include "conversation/messages.h"
#include "conversation/program_state.h"
#include "conversation/registry.h"
#include "irc/connection.h"
#include "irc/ident.h"
#include "resources/ids.h"
#include "script/filter.h"
#include "settings/settings_file.h"
#include "support/program_reset.h"
#include "support/temp_dir.h"
#include "support/ui_fixture.h"
#include "ui/settings_privacy.h"

namespace {

class StartupTest : public ::testing::Test {
 protected:
  void SetUp() override {
    reset_registry();
    reset_program_state();
    filter = 0;
    cur_server_index = 0;
    set_message_box_hook([this](const MessageBoxRequest& r) {
      boxes.push_back(r.text);
      return MBID_OK;
    });
  }
  void TearDown() override {
    stop_reader();
    EXPECT_TRUE(wait_reader_stopped(5000));
    stop_ident_responder();
    EXPECT_TRUE(wait_ident_stopped(5000));
    close_program_for_tests();
  }
  HWND start() {
    init_startup();
    const HWND main_window = create_object_window(MyWindowProc, "");
    hwndFrame = main_window;
    init_general(main_window);
    return main_window;
  }
  TempWorkDir dir;
  std::vector<std::string> boxes;
};

TEST_F(StartupTest, WithoutASettingsFileEverythingHasItsDefault) {
  start();
  nick_corr* head = nick_corr_head.load();
  ASSERT_NE(head, nullptr);
  EXPECT_EQ(head->name, "");
  EXPECT_EQ(head->hwnd.load(), hwndChatDlg.load());
  EXPECT_EQ(query_window_text(head->hwnd), "Quorvi General window");
  EXPECT_EQ(font_points.load(), 10);
  EXPECT_EQ(font_face.get(), "");
  EXPECT_EQ(avg_char_width.load(), 0);  // the font's own
  EXPECT_EQ(interval.load(), 400);
  EXPECT_EQ(discservmsg.get(), " ");
  EXPECT_EQ(dccdefaultpath.get(), "");
  // Without AvgCharWidth the list font's own width divides the text area.
  EXPECT_EQ(head->wrap_width.load(), query_list_text_chars(window_from_id(head->hwnd, kChatList)));
  EXPECT_GT(head->wrap_width.load(), 20);
  EXPECT_EQ(auto_connect.load(), 0);
  EXPECT_EQ(filter.load(), 0);
  EXPECT_EQ(read_thread_id.load(), 0);
  EXPECT_FALSE(dir.exists("quorvi.ini"));
}

TEST_F(StartupTest, SwitchesAcceptAnyCaseButAutoConnectOnlyExactYes) {
  dir.write("quorvi.ini",
            "auto_connect=Yes\nlang_filter=YES\nbeep_on_private_msg=YeS\n"
            "dcc_chat_enable=no\ndefault_to_top_window=yes\ninterval=30\n"
            "kick_msg=Out you go\ndefault_font=12.DejaVu Sans.\nAvgCharWidth=8\n"
            "backround_color=3\ngeneral_window=15 25 500 300\n");
  start();
  EXPECT_EQ(auto_connect.load(), 0);
  EXPECT_EQ(read_thread_id.load(), 0);
  EXPECT_EQ(filter.load(), 0);
  EXPECT_EQ(beep_on_private_msg.load(), 1);
  EXPECT_EQ(dcc_chat.load(), 0);
  EXPECT_EQ(default_to_top.load(), 1);
  EXPECT_EQ(interval.load(), 30);
  EXPECT_EQ(kickmsg.get(), "Out you go");
  EXPECT_EQ(font_points.load(), 12);
  EXPECT_EQ(font_face.get(), "DejaVu Sans");
  EXPECT_EQ(ulBackColor.load(), 3);
  EXPECT_EQ(ulFrameColor.load(), 0);
  const Swp pos = query_window_pos(hwndChatDlg);
  EXPECT_EQ(pos.x, 15);
  EXPECT_EQ(pos.y, 25);
  EXPECT_EQ(pos.cx, 500);
  // No rounding to an even number for the general window.
  const HWND list = window_from_id(hwndChatDlg, kChatList);
  EXPECT_EQ(nick_corr_head.load()->wrap_width.load(), query_list_text_width(list) / 8);
}

// What the Setup dialog writes is what start-up reads: a leading zero is no
// octal prefix, and "0x" no hexadecimal one.
TEST_F(StartupTest, IntegerSettingsAreDecimal) {
  dir.write("quorvi.ini", "interval=010\nframe_color=0x10\nforeground_color=09\n");
  start();
  EXPECT_EQ(interval.load(), 10);
  EXPECT_EQ(ulFrameColor.load(), 0);
  EXPECT_EQ(ulForeColor.load(), 9);
}

// Older Setup dialogs stored a blank for an empty DCC folder; it is no
// folder, or every received file would be written under " /name".
TEST_F(StartupTest, ABlankDccFolderIsNone) {
  dir.write("quorvi.ini", "dcc_default_path= \n");
  start();
  EXPECT_EQ(dccdefaultpath.get(), "");
}

// A file that holds a password and that others may read is made private
// before anything else is read, and the general window says so once it
// exists. A private file or one without a password is left as it was.
TEST_F(StartupTest, AFileWithAPasswordIsMadePrivateFirst) {
  // The general window wraps the line; its start is on the first row.
  const std::string kToldStart = std::string(kSettingsMadePrivate).substr(0, 34);
  struct Case {
    const char* content;
    mode_t mode;
    mode_t mode_after;
    bool told;
  };
  const Case cases[] = {
      {"server_password=x\nnickname=me\n", 0644, 0600, true},
      {"server_password=x\n", 0600, 0600, false},
      {"server_password=\nsasl_password= \n", 0644, 0644, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.content);
    dir.write("quorvi.ini", c.content);
    ASSERT_EQ(::chmod("quorvi.ini", c.mode), 0);
    const SettingsPrivacy privacy = init_startup();
    struct stat st {};
    ASSERT_EQ(::stat("quorvi.ini", &st), 0);
    EXPECT_EQ(st.st_mode & 07777, c.mode_after);
    const HWND main_window = create_object_window(MyWindowProc, "");
    hwndFrame = main_window;
    init_general(main_window);
    report_settings_privacy(privacy);
    nick_corr* head = nick_corr_head.load();
    ASSERT_NE(head, nullptr);
    EXPECT_EQ(wait_shown(head, kToldStart, c.told ? 5000 : 300), c.told);
    const auto lines = list_items(window_from_id(head->hwnd, kChatList));
    const auto told = std::count_if(lines.begin(), lines.end(), [&](const std::string& line) {
      return line.find(kToldStart) != std::string::npos;
    });
    EXPECT_EQ(told, c.told ? 1 : 0);
    close_program_for_tests();
    reset_registry();
    reset_program_state();
  }
}

TEST_F(StartupTest, LostConnectionWithoutAutoConnectSaysSoOnce) {
  const HWND main_window = start();
  send(main_window, UM_SERVER_LOST, 622, 0);
  EXPECT_EQ(boxes, std::vector<std::string>{"Connection to the IRC Server is lost"});
  EXPECT_EQ(read_thread_id.load(), 0);
}

TEST_F(StartupTest, LostConnectionWithAutoConnectTakesTheNextServer) {
  dir.write("quorvi.ini", "server=first.invalid second.invalid \nport=6667\nnickname=me\n");
  const HWND main_window = start();
  auto_connect = 1;
  cur_server_index = 2;  // as after the start-up connection to the first
  send(main_window, UM_SERVER_LOST, 622, 0);
  EXPECT_TRUE(boxes.empty());
  EXPECT_EQ(szServ.get(), "second.invalid");
  EXPECT_NE(read_thread_id.load(), 0);
}

TEST_F(StartupTest, QuitCommandClosesTheMainWindow) {
  const HWND main_window = start();
  EXPECT_EQ(send(main_window, WM_COMMAND, 261, CMDSRC_ACCELERATOR), 0);
  process_events(0);
  EXPECT_TRUE(is_window(main_window));  // closing ends the loop; the window lives on
}

}  // namespace
