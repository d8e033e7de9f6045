// Through a real bouncer: the program logs in to ZNC with a server password
// of the form user/network:password, talks with irssi on the IRC server
// behind it, leaves, and on its return gets what was said meanwhile played
// back. The session shows in the test's output.
#include <gtest/gtest.h>

#include <iostream>
#include <memory>
#include <string>
#include <vector>

#include "conversation/log.h"
#include "conversation/messages.h"
#include "conversation/program_state.h"
#include "conversation/registry.h"
#include "irc/connection.h"
#include "irc/interpreter.h"
#include "resources/ids.h"
#include "support/irssi_client.h"
#include "support/server_fixture.h"
#include "support/znc_fixture.h"

namespace {

using Lines = std::vector<std::string>;
constexpr int kWait = kServerWait;
constexpr const char* kIrssiNick = "irssiuser";

bool holds(const std::string& text, const std::string& needle) {
  return text.find(needle) != std::string::npos;
}

class ZncTest : public ServerConversationTest {
 protected:
  void SetUp() override {
    ServerConversationTest::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    if (!ZncBouncer::available()) GTEST_SKIP() << "znc is not installed";
    bouncer = std::make_unique<ZncBouncer>(server.port());
    ASSERT_TRUE(bouncer->start()) << bouncer->log();
    write_bouncer_settings(ZncBouncer::login());
  }
  void TearDown() override {
    irssi.reset();
    // The program leaves the bouncer before the bouncer leaves its server.
    stop_reader();
    EXPECT_TRUE(wait_reader_stopped(kWait));
    if (bouncer) bouncer->stop();
    ServerConversationTest::TearDown();
    bouncer.reset();
  }

  // quorvi.ini naming the bouncer, with `server_password`.
  void write_bouncer_settings(const std::string& server_password) {
    dir.write("quorvi.ini", "server=127.0.0.1\nport=" + bouncer->port_text() +
                                "\nnickname=quorvi\nuserid=qv\nrealname=Quorvi Test\n"
                                "server_password=" +
                                server_password + "\n");
  }

  // irssi on the IRC server behind the bouncer.
  void start_irssi() {
    irssi = std::make_unique<IrssiClient>(dir.path() + "/irssi", server.port(), kIrssiNick);
    ASSERT_TRUE(irssi->running());
    ASSERT_TRUE(irssi->wait_screen("Welcome")) << irssi->screen();
  }

  // Connects as the user would; true once the bouncer's welcome shows below
  // line `after` of the general window.
  bool connect_through_bouncer(std::size_t after) {
    lastconntime = 0;
    auto_server_connect();
    return process_events_until(
        [&] {
          const Lines lines = shown_general();
          for (std::size_t i = after; i < lines.size(); ++i)
            if (holds(lines[i], "Welcome")) return true;
          return false;
        },
        kWait);
  }

  // The Disconnect command, answered Yes.
  void disconnect_by_hand() {
    set_message_box_hook([](const MessageBoxRequest&) { return MBID_YES; });
    send(hwndChatDlg, WM_COMMAND, CMD_DISCONNECT, CMDSRC_MENU);
    set_message_box_hook([](const MessageBoxRequest&) { return MBID_OK; });
  }

  // Whether the IRC server still has the bouncer's user in `channel`.
  bool bouncer_in(const std::string& channel) {
    peer.send("NAMES " + channel);
    const auto names = peer.wait_line(" 353 ", kWait);
    return names && holds(*names, std::string(ZncBouncer::kNick));
  }

  void record(const std::string& title, const Lines& lines) {
    std::string text;
    for (const auto& line : lines) text += line + "\n";
    RecordProperty(title, text);
    std::cout << "---- " << title << " ----\n" << text;
  }

  std::unique_ptr<ZncBouncer> bouncer;
  std::unique_ptr<IrssiClient> irssi;
};

TEST_F(ZncTest, LogsInJoinsAndGetsThePlaybackAfterReconnecting) {
  if (!IrssiClient::available()) GTEST_SKIP() << "irssi or tmux is not installed";
  start_irssi();
  if (HasFatalFailure()) return;
  debug_stat = 2;
  ASSERT_TRUE(connect_through_bouncer(0)) << bouncer->log();
  // The bouncer answers for the nick it keeps on the network.
  EXPECT_TRUE(process_events_until([] { return MyCurNick.get() == ZncBouncer::kNick; }, kWait));

  irssi->type("/join #bnc");
  ASSERT_TRUE(irssi->wait_screen("has joined #bnc")) << irssi->screen();
  write_to_server(general, "/join #bnc");
  nick_corr* room = find_nick_corr("#bnc");
  ASSERT_NE(room, nullptr);
  room->wrap_width = 500;
  ASSERT_TRUE(wait_shown(room, "alice is joining channel #bnc"));
  EXPECT_TRUE(irssi->wait_screen("alice [~alice@127.0.0.1] has joined #bnc")) << irssi->screen();

  irssi->type("hello through the bouncer");
  EXPECT_TRUE(wait_shown(room, "<irssiuser> hello through the bouncer"));
  write_to_server(room, "hi irssi, from behind the bouncer");
  EXPECT_TRUE(irssi->wait_screen("hi irssi, from behind the bouncer")) << irssi->screen();

  disconnect_by_hand();
  ASSERT_TRUE(wait_reader_stopped(kWait));
  EXPECT_TRUE(wait_shown(general, "Disconnected from the server"));
  // The bouncer keeps its place on the network while no client is attached.
  EXPECT_TRUE(bouncer_in("#bnc"));

  peer.send("JOIN #bnc");
  ASSERT_TRUE(peer_sees(peer, " 366 "));
  irssi->type("first line while alice is away");
  irssi->type("second line while alice is away");
  // Delivered to every member at once: the bouncer has them too.
  ASSERT_TRUE(peer_sees(peer, "second line while alice is away"));

  const std::size_t general_before = shown_general().size();
  const std::size_t room_before = shown(room).size();
  ASSERT_TRUE(connect_through_bouncer(general_before)) << bouncer->log();
  EXPECT_TRUE(wait_shown(room, "first line while alice is away"));
  EXPECT_TRUE(wait_shown(room, "second line while alice is away"));
  const Lines after = shown(room);
  Lines played_back(after.begin() + static_cast<long>(room_before), after.end());
  auto played = [&](const std::string& text) {
    for (const auto& line : played_back)
      if (holds(line, "<irssiuser> ") && holds(line, text)) return true;
    return false;
  };
  // Played back as said by the speaker.
  EXPECT_TRUE(played("first line while alice is away"));
  EXPECT_TRUE(played("second line while alice is away"));

  // And the conversation goes on.
  write_to_server(room, "back again");
  EXPECT_TRUE(irssi->wait_screen("back again")) << irssi->screen();
  irssi->type("welcome back");
  EXPECT_TRUE(wait_shown(room, "<irssiuser> welcome back"));

  // The password has been sent twice and shown and logged never.
  const std::string password = ZncBouncer::kPassword;
  for (const auto& line : shown_general()) EXPECT_FALSE(holds(line, password)) << line;
  for (const auto& line : shown(room)) EXPECT_FALSE(holds(line, password)) << line;
  const std::string debug_log = dir.read("debug.log");
  EXPECT_TRUE(holds(debug_log, " 001 ")) << "logging state 2 wrote the session";
  EXPECT_FALSE(holds(debug_log, password)) << debug_log;

  record("general window", shown_general());
  record("#bnc window", shown(room));
  record("irssi's screen", {irssi->screen()});
}

TEST_F(ZncTest, AWrongPasswordIsRefusedAndNeitherShownNorLogged) {
  const std::string wrong = "hunter2x";
  write_bouncer_settings(std::string(ZncBouncer::kUser) + "/" + ZncBouncer::kNetwork + ":" + wrong);
  debug_stat = 2;
  lastconntime = 0;
  auto_server_connect();
  EXPECT_TRUE(wait_shown(general, "<> Invalid Password"));
  // The bouncer closes the connection, which counts as a lost one.
  EXPECT_TRUE(process_events_until(
      [] {
        for (const auto& m : recorded_main_messages())
          if (m.msg == UM_SERVER_LOST) return true;
        return false;
      },
      kWait));
  for (const auto& line : shown_general()) EXPECT_FALSE(holds(line, wrong)) << line;
  const std::string debug_log = dir.read("debug.log");
  EXPECT_TRUE(holds(debug_log, " 464 "));
  EXPECT_FALSE(holds(debug_log, wrong)) << debug_log;
}

}  // namespace
