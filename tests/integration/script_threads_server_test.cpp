// Event scripts and both filters at work on every thread at once, against a
// real IRC server: the reader runs them for server lines, a replay of
// debug.log for its own lines (whose results are reported, never sent), and
// the main thread for typed lines, titles and reloads of the script table.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "conversation/registry.h"
#include "irc/connection.h"
#include "irc/interpreter.h"
#include "irc/replay.h"
#include "platform/rexx.h"
#include "script/event_scripts.h"
#include "script/filter.h"
#include "script/rexx_fixture.h"
#include "support/server_fixture.h"
#include "ui/conversation_windows.h"

namespace {

using Lines = std::vector<std::string>;

class ScriptThreadsServerTest : public ServerConversationTest {
 protected:
  void SetUp() override {
    if (!rexx_available()) GTEST_SKIP() << "built without the REXX interpreter";
    rexx_warm_up();
    ServerConversationTest::SetUp();
  }
  void TearDown() override {
    EXPECT_TRUE(wait_replay_done(30000));
    filter = 0;
    dir.write("quorvi.scr", "");
    read_scr();
    ServerConversationTest::TearDown();
  }
  void install(const std::string& fixture, const std::string& name) {
    const std::string source = rexx_fixture_source(fixture);
    ASSERT_FALSE(source.empty()) << "missing fixture " << fixture;
    dir.write(name, source);
  }
  std::size_t peer_count(const std::string& needle) {
    const Lines lines = peer.socket()->lines();
    return static_cast<std::size_t>(std::count_if(lines.begin(), lines.end(), [&](const auto& l) {
      return l.find(needle) != std::string::npos;
    }));
  }
};

TEST_F(ScriptThreadsServerTest, ReaderReplayAndMainThreadRunScriptsAndFiltersTogether) {
  install("show_arg.rexx", "answer");
  install("bleep.rexx", filter_in);
  install("bleep.rexx", filter_out);
  dir.write("quorvi.scr", "answer ASK\n");
  read_scr();
  filter = 1;

  peer.send("JOIN #room");
  ASSERT_TRUE(peer_sees(peer, " 366 "));
  lastconntime = 0;
  auto_server_connect();
  ASSERT_TRUE(wait_shown(general, "<> Welcome", kServerWait));
  write_to_server(general, "/join #room");
  nick_corr* room = find_nick_corr("#room");
  ASSERT_NE(room, nullptr);
  room->wrap_width = 500;
  ASSERT_TRUE(wait_shown(room, "quorvi is joining channel #room"));

  constexpr int kRounds = 8;
  std::string log;
  for (int i = 0; i < kRounds; ++i)
    log += ":ghost!u@h PRIVMSG #room :ASK replayed " + std::to_string(i) + " darn \n";
  dir.write("debug.log", log);

  // Everything at once: the peer's questions reach the reader, the replay
  // feeds its own, and the main thread types, retitles and reloads.
  for (int i = 0; i < kRounds; ++i)
    peer.send("PRIVMSG #room :ASK live " + std::to_string(i) + " darn");
  ASSERT_NE(start_replay(), 0);
  for (int i = 0; i < kRounds; ++i) {
    write_to_server(room, "typed " + std::to_string(i) + " darn");
    create_chat_win("darn" + std::to_string(i));
    dir.write("quorvi.scr", i % 2 ? "answer ASK\n" : ": reloaded\nanswer ASK\n");
    read_scr();
    process_events(5);
  }

  EXPECT_TRUE(process_events_until(
      [&] { return peer_count("ASK live") == kRounds && peer_count(" :typed ") == kRounds; },
      60000))
      << peer_count("ASK live") << " " << peer_count(" :typed ");
  EXPECT_TRUE(wait_replay_done(30000));
  EXPECT_TRUE(process_events_until(
      [&] {
        const Lines lines = shown(room);
        return std::count(lines.begin(), lines.end(), "*** Replayed: a message not sent ***") ==
               kRounds;
      },
      30000));
  // Typed after the replay's lines, so everything before it has arrived.
  write_to_server(room, "last");
  EXPECT_TRUE(peer_sees(peer, "PRIVMSG #room :last"));
  EXPECT_EQ(peer_count("ASK replayed"), 0u);
  for (int i = 0; i < kRounds; ++i) {
    const std::string n = std::to_string(i);
    EXPECT_EQ(peer_count("PRIVMSG #room :<#room <peer> ASK live " + n + " **** >"), 1u) << n;
    EXPECT_EQ(peer_count("PRIVMSG #room :typed " + n + " ****"), 1u) << n;
    nick_corr* rec = find_nick_corr("darn" + n);
    ASSERT_NE(rec, nullptr);
    EXPECT_EQ(query_window_text(rec->hwnd), "****" + n + " - Private Chat");
  }
  EXPECT_EQ(peer_count("darn"), 0u);
}

}  // namespace
