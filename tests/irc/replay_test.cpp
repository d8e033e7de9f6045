// The protocol replay: debug.log goes back through the dispatcher on a
// worker thread, started by command 287 of a conversation window.
#include "irc/replay.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "conversation/log.h"
#include "conversation/program_state.h"
#include "irc/connection.h"
#include "irc/dcc_offer.h"
#include "irc/dispatch.h"
#include "irc/flood.h"
#include "irc/interpreter.h"
#include "irc_fixture.h"
#include "platform/rexx.h"
#include "resources/ids.h"
#include "script/event_scripts.h"
#include "script/rexx_fixture.h"
#include "support/program_reset.h"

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

// What a recorded stretch of traffic shows again, window by window. The
// recorded PINGs are not answered, connected or not: nothing goes to the
// server and no "Connect to a server first" notice is shown.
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
  };
  const Case cases[] = {{"connected", 4242}, {"not connected", 0}};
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
    EXPECT_EQ(shown(general), Lines{"**** Looking up "});
    EXPECT_EQ(sent(), Lines{});
    EXPECT_EQ(message_boxes(), Lines{});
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
// main thread's own output. What the user types and what the live server
// asks still go out while they play; the replayed PINGs do not.
TEST_F(ReplayTest, ReplaysRunSideBySide) {
  std::string log;
  for (int i = 0; i < 40; ++i) log += ":bob!u@h PRIVMSG #os2 :line " + std::to_string(i) + "\n";
  log += "PING :x\n";
  dir.write("debug.log", log);
  EXPECT_NE(start_replay(), 0);
  EXPECT_NE(start_replay(), 0);
  for (int i = 0; i < 20; ++i) {
    write_to_server(channel, "typed " + std::to_string(i));
    if (i == 10) parse_msg("PING :live\r");
  }
  EXPECT_TRUE(wait_replay_done(kReplayWait));
  EXPECT_TRUE(wait_lines(channel, 100));
  const Lines lines = shown(channel);
  EXPECT_EQ(lines.size(), 100u);
  const Lines wire = sent();
  EXPECT_EQ(std::count(wire.begin(), wire.end(), "PONG :x"), 0);
  EXPECT_EQ(std::count(wire.begin(), wire.end(), "PONG :live"), 1);
  EXPECT_EQ(wire.size(), 21u);
}

// A replay of requests and offers, with the server connected: nothing is
// answered on the connection and no offer reaches the main window; each
// shows as a line in the general window instead, whatever the DCC switches
// and the flood control say.
TEST_F(ReplayTest, RecordedRequestsAndOffersShowAsLines) {
  dir.write("debug.log",
            ":bob!u@h PRIVMSG me :\001VERSION\001 \n"
            "PING :irc.example \n"
            ":bob!u@h PRIVMSG #os2 :\001PING 12345\001 \n"
            ":bob!u@h PRIVMSG me :\001DCC SEND report.txt 2130706433 5000 1234\001 \n"
            ":bob!u@h PRIVMSG me :\001DCC SEND x 2130706433 5000\001 \n"
            ":carol!u@h PRIVMSG me :\001DCC CHAT chat 2130706433 5001\001 \n"
            ":carol!u@h PRIVMSG me :\001version\001 \n"
            ":bob!u@h PRIVMSG #os2 :\001ACTION waves\001 \n");
  const Lines replayed = {
      "*** Replayed: bob asked for VERSION ***",
      "*** Replayed: bob asked for PING ***",
      "*** Replayed: bob offered file report.txt (1234 bytes) by DCC ***",
      "*** Replayed: bob offered file x (size not given) by DCC ***",
      "*** Replayed: carol offered a DCC chat ***",
      "*** Replayed: carol asked for VERSION ***",
  };
  struct Case {
    const char* name;
    int dcc_switches;
    int flood_limit;  // FLOOD n 1000 1000: more than n requests are a flood
  };
  const Case cases[] = {{"dcc on", 1, 1000}, {"dcc off", 0, 1000}, {"flood limit 1", 1, 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    dcc_receive = c.dcc_switches;
    dcc_chat = c.dcc_switches;
    maxctcpcount = c.flood_limit;
    maxctcpint = 1000;
    restorectcpint = 1000;
    reset_ctcp_flood();
    clear_windows();
    clear_recorded_main_messages();
    store_dcc_offer({});
    replay_in(general->hwnd);
    EXPECT_EQ(sent(), Lines{});
    EXPECT_TRUE(recorded_main_messages().empty());
    EXPECT_TRUE(dcc_offer_snapshot().nick.empty());
    EXPECT_EQ(shown(general), replayed);
    EXPECT_EQ(shown(channel), Lines{"* bob waves   *"});
    EXPECT_EQ(shown(priv), Lines{});
    EXPECT_EQ(message_boxes(), Lines{});
    // The live connection's flood control has counted none of them.
    std::lock_guard<std::mutex> lock(ctcp_flood_mutex);
    EXPECT_EQ(ctcp_flood_count.curctcpcount, 0);
    EXPECT_EQ(ctcp_flood_count.stopctcptime, 0);
  }
}

// Replayed lines leave the live session as it is: no channel is re-joined,
// parted or closed, the notify list is not polled and the live nickname
// stays.
TEST_F(ReplayTest, RecordedLinesLeaveTheLiveSessionAlone) {
  dir.write("quorvi.ini", "notify=alice carol\n");
  interval = 0;
  struct Case {
    const char* name;
    std::string log;
    Lines general;
  };
  const Case cases[] = {
      {"end of the message of the day", ":irc.example 376 me :End of MOTD \n", {}},
      {"a refused join",
       ":irc.example 474 me #os2 :Banned \n",
       {"Your Banned from channel #os2 ***"}},
      {"a notice, then the notify interval has passed",
       ":irc.example NOTICE * :hi \n",
       {"**** hi "}},
      {"the own nickname changes",
       ":me!u@h NICK :recorded \n",
       {"*** me changed nickname to recorded ***"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    clear_windows();
    isontime = 0;
    dir.write("debug.log", c.log);
    replay_in(general->hwnd);
    EXPECT_EQ(sent(), Lines{});
    EXPECT_EQ(shown(general), c.general);
    EXPECT_NE(channel->hwnd.load(), 0);
    EXPECT_EQ(MyCurNick.get(), "me");
  }
}

// Event scripts still run on replayed text, but what they return is not
// typed: the conversation says that it was not sent, naming only the
// command. A replayed private message that opens its window runs no script
// there, since that window shows it on the main thread.
class ReplayScriptTest : public ReplayTest {
 protected:
  void SetUp() override {
    if (!rexx_available()) GTEST_SKIP() << "built without the REXX interpreter";
    rexx_warm_up();
    ReplayTest::SetUp();
  }
  void TearDown() override {
    // The table outlives the test's directory: leave it empty.
    dir.write("quorvi.scr", "");
    read_scr();
    ReplayTest::TearDown();
  }
};

TEST_F(ReplayScriptTest, ScriptResultsOfReplayedLinesAreNotSent) {
  const std::string source = rexx_fixture_source("show_arg.rexx");
  ASSERT_FALSE(source.empty());
  dir.write("answer", source);
  dir.write("quorvi.scr", "answer ASK\n");
  read_scr();
  autolaunch_private_window = 1;
  dir.write("debug.log",
            ":ghost!u@h PRIVMSG #os2 :ASK here \n"
            ":carol!u@h PRIVMSG me :ASK you \n");
  replay_in(general->hwnd);
  EXPECT_TRUE(wait_lines(channel, 2));
  EXPECT_EQ(sent(), Lines{});
  EXPECT_EQ(shown(channel), (Lines{"*** Replayed: a message not sent ***", "<ghost> ASK here "}));
  nick_corr* carol = find_nick_corr("carol");
  ASSERT_NE(carol, nullptr);
  EXPECT_TRUE(wait_lines(carol, 1));
  EXPECT_EQ(shown(carol), Lines{"*carol* ASK you "});
  EXPECT_EQ(message_boxes(), Lines{});
}

}  // namespace
