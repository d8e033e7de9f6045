// The protocol replay: debug.log goes back through the dispatcher on a
// worker thread, started by command 287 of a conversation window.
#include "irc/replay.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "conversation/log.h"
#include "irc/connection.h"
#include "irc/dispatch.h"
#include "irc/interpreter.h"
#include "irc_fixture.h"
#include "resources/ids.h"

namespace {

using Lines = std::vector<std::string>;
constexpr int kReplayWait = 10000;

class ReplayTest : public IrcTest {
 protected:
  void TearDown() override {
    // A replay must not outlive the windows and records it writes to.
    EXPECT_TRUE(wait_replay_done(kReplayWait));
    debug_stat = 0;
    IrcTest::TearDown();
  }

  // debug.log as the program writes it in logging state 2: each raw line
  // through the dispatcher, which logs it before anything else.
  void record(const Lines& raw_lines) {
    const int was = debug_stat;
    debug_stat = 2;
    for (const std::string& line : raw_lines) parse_msg(line);
    debug_stat = was;
    process_events(50);
    clear_windows();
    sent();
    std::lock_guard<std::mutex> lock(boxes_mutex);
    boxes.clear();
  }

  // Command 287 in `window`, as a menu or the --replay option gives it.
  void replay_in(HWND window) {
    post(window, WM_COMMAND, CMD_REPLAY, 0);
    process_events(0);
    EXPECT_TRUE(wait_replay_done(kReplayWait));
    process_events(50);
  }
};

// What a recorded stretch of traffic shows again, window by window. Replies
// go to the server when connected; without a connection each one is
// refused with the interpreter's notice (a message box and a line).
TEST_F(ReplayTest, RecordedLogReplaysIntoTheRightWindows) {
  record({
      ":bob!u@h PRIVMSG #os2 :hello\r",
      ":bob!u@h PRIVMSG me :hi\r",
      "PING :irc.example\r",
      ":irc.example NOTICE * :Looking up\r",
      ":carol!u@h JOIN :#os2\r",
      "PING :again\r",
  });
  ASSERT_FALSE(dir.read("debug.log").empty());
  struct Case {
    const char* name;
    int connected;
    Lines general;
    Lines sent;
    Lines boxes;
  };
  const Case cases[] = {
      {"connected", 4242, {"**** Looking up "}, {"PONG :irc.example", "PONG :again"}, {}},
      {"not connected",
       0,
       {"Connect to a server first", "**** Looking up ", "Connect to a server first"},
       {},
       {"Connect to a server first", "Connect to a server first"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    clear_windows();
    {
      std::lock_guard<std::mutex> lock(boxes_mutex);
      boxes.clear();
    }
    read_thread_id = c.connected;
    replay_in(channel->hwnd);
    read_thread_id = 4242;
    EXPECT_EQ(shown(channel), (Lines{"<bob> hello ", "*** carol is joining channel #os2 ***"}));
    EXPECT_EQ(shown(priv), Lines{"*bob* hi "});
    EXPECT_EQ(shown(general), c.general);
    EXPECT_EQ(sent(), c.sent);
    EXPECT_EQ(message_boxes(), c.boxes);
  }
}

TEST_F(ReplayTest, NothingToReplay) {
  struct Case {
    const char* name;
    bool exists;
    std::string content;
  };
  const Case cases[] = {
      {"no debug.log", false, ""},
      {"empty debug.log", true, ""},
      {"only line feeds", true, "\n\n\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.exists) dir.write("debug.log", c.content);
    EXPECT_NE(start_replay(), 0);
    EXPECT_TRUE(wait_replay_done(kReplayWait));
    process_events(20);
    EXPECT_EQ(shown(general), Lines{});
    EXPECT_EQ(shown(channel), Lines{});
    EXPECT_EQ(sent(), Lines{});
    EXPECT_EQ(dir.exists("debug.log"), c.exists);
  }
}

// A line is read in pieces of at most 253 bytes, its line feed included:
// the first piece of a longer line is dispatched as a line of its own.
TEST_F(ReplayTest, LongLinesArriveInPiecesOf253) {
  const std::string head = ":bob!u@h PRIVMSG #os2 :";
  const std::string fits(252 - head.size(), 'a');
  const std::string longer(300, 'b');
  dir.write("debug.log", head + fits + "\n" + head + longer + "\n" + head + "end\n");
  EXPECT_NE(start_replay(), 0);
  EXPECT_TRUE(wait_replay_done(kReplayWait));
  EXPECT_TRUE(wait_shown(channel, "<bob> end"));
  EXPECT_EQ(shown(channel),
            (Lines{"<bob> " + fits, "<bob> " + std::string(253 - head.size(), 'b'), "<bob> end"}));
}

// In logging state 2 every replayed line is appended to debug.log while it
// is being read; the replay reads only what the file held when it began.
TEST_F(ReplayTest, LoggingDuringAReplayDoesNotFeedItself) {
  const std::string log =
      ":bob!u@h PRIVMSG #os2 :one \n"
      ":bob!u@h PRIVMSG #os2 :two \n"
      ":bob!u@h PRIVMSG #os2 :three \n";
  dir.write("debug.log", log);
  debug_stat = 2;
  replay_in(general->hwnd);
  debug_stat = 0;
  EXPECT_EQ(shown(channel), (Lines{"<bob> one ", "<bob> two ", "<bob> three "}));
  EXPECT_EQ(dir.read("debug.log"), log + log);
}

// Any number of replays may run, each beside the others and beside the
// main thread's own output.
TEST_F(ReplayTest, ReplaysRunSideBySide) {
  std::string log;
  for (int i = 0; i < 40; ++i) log += ":bob!u@h PRIVMSG #os2 :line " + std::to_string(i) + "\n";
  log += "PING :x\n";
  dir.write("debug.log", log);
  EXPECT_NE(start_replay(), 0);
  EXPECT_NE(start_replay(), 0);
  for (int i = 0; i < 20; ++i) write_to_server(channel, "typed " + std::to_string(i));
  EXPECT_TRUE(wait_replay_done(kReplayWait));
  EXPECT_TRUE(wait_lines(channel, 100));
  const Lines lines = shown(channel);
  EXPECT_EQ(lines.size(), 100u);
  const Lines wire = sent();
  EXPECT_EQ(std::count(wire.begin(), wire.end(), "PONG :x"), 2);
  EXPECT_EQ(wire.size(), 22u);
}

}  // namespace
