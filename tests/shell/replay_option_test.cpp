// "quorvi --replay": once start-up is done, the general window gets the
// replay command and debug.log plays back into the windows.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "conversation/program_state.h"
#include "conversation/registry.h"
#include "irc/replay.h"
#include "resources/ids.h"
#include "script/filter.h"
#include "shell/startup.h"
#include "support/program_reset.h"
#include "support/temp_dir.h"
#include "support/ui_fixture.h"

namespace {

using Lines = std::vector<std::string>;

class ReplayOptionTest : public ::testing::Test {
 protected:
  void SetUp() override {
    reset_registry();
    reset_program_state();
    filter = 0;
  }
  void TearDown() override {
    EXPECT_TRUE(wait_replay_done(10000));
    close_program_for_tests();
  }
  TempWorkDir dir;
};

TEST_F(ReplayOptionTest, ReplayOptionPlaysDebugLogIntoTheGeneralWindow) {
  dir.write("debug.log", ":irc.example NOTICE * :recorded notice \n");
  struct Case {
    std::vector<const char*> args;
    Lines shown;
  };
  const Case cases[] = {
      {{"quorvi"}, {}},
      {{"quorvi", "--other"}, {}},
      {{"quorvi", "--replay"}, {"**** recorded notice "}},
      {{"quorvi", "-x", "--replay"}, {"**** recorded notice "}},
  };
  init_startup();
  const HWND main_window = create_object_window(MyWindowProc, "");
  hwndFrame = main_window;
  init_general(main_window);
  nick_corr* general = nick_corr_head.load();
  ASSERT_NE(general, nullptr);
  general->wrap_width = 200;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args.back());
    send_item(general->hwnd, kChatList, LM_DELETEALL);
    general->line_count = 0;
    std::vector<char*> argv;
    for (const char* arg : c.args) argv.push_back(const_cast<char*>(arg));
    argv.push_back(nullptr);
    post_startup_commands(static_cast<int>(c.args.size()), argv.data());
    // The command waits for the message loop.
    EXPECT_TRUE(list_items(window_from_id(general->hwnd, kChatList)).empty());
    process_events(20);
    EXPECT_TRUE(wait_replay_done(10000));
    process_events(50);
    EXPECT_EQ(list_items(window_from_id(general->hwnd, kChatList)), c.shown);
  }
}

}  // namespace
