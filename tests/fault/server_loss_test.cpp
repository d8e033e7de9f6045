// A server that dies in the middle of a line. The first server of the list
// is a process of our own that welcomes the client, sends half a line and is
// killed; the next one is a real ngircd on the same port of another loopback
// address. The main window is the program's own, with automatic connection
// on, so the loss takes the path it takes for the user.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <iostream>
#include <optional>
#include <string>
#include <vector>

#include "conversation/log.h"
#include "conversation/program_state.h"
#include "conversation/registry.h"
#include "fault/fault_support.h"
#include "irc/connection.h"
#include "shell/startup.h"
#include "support/irc_peer.h"
#include "support/ngircd_fixture.h"
#include "support/reader_fixture.h"
#include "ui/conversation_windows.h"

namespace {

using Lines = std::vector<std::string>;
using Clock = std::chrono::steady_clock;

constexpr std::uint32_t kDoomedAddr = 0x7F000002;  // 127.0.0.2
constexpr const char* kChannel = "#fault";
constexpr const char* kHalfLine = ":peer!p@doomed.test PRIVMSG #fault :half a li";
constexpr int kWait = 5000;

// Plays the doomed server in a child process: welcomes the client, answers
// its rejoin with one whole line and half of the next, raises `sent` and
// then only reads, so nothing the client says is left unread when it dies.
void doomed_server(SOCKET listener, const ChildSignal& sent) {
  const SOCKET c = sock_accept(listener);
  if (c < 0) return;
  std::string got;
  char buffer[1024];
  // Until `needle` has arrived with the rest of its line.
  auto read_until = [&](const std::string& needle) {
    for (;;) {
      const auto at = got.find(needle);
      if (at != std::string::npos && got.find('\n', at) != std::string::npos) return true;
      const long n = sock_recv(c, buffer, sizeof buffer);
      if (n <= 0) return false;
      got.append(buffer, static_cast<std::size_t>(n));
    }
  };
  if (!read_until("USER ")) return;
  sock_send(c, std::string(":doomed.test 001 quorvi :Welcome to the doomed server\r\n"
                           ":doomed.test 376 quorvi :End of MOTD\r\n"));
  if (!read_until(std::string("JOIN ") + kChannel)) return;
  sock_send(c, std::string(":doomed.test NOTICE quorvi :last whole line\r\n") + kHalfLine);
  sent.raise();
  while (sock_recv(c, buffer, sizeof buffer) > 0) {
  }
}

struct LossCase {
  const char* name;
  bool throttled;  // the last connection attempt was less than kThrottleSeconds ago
};
void PrintTo(const LossCase& c, std::ostream* os) {
  *os << c.name;
}

class ServerKilledMidLineTest : public ReaderConversationTest,
                                public ::testing::WithParamInterface<LossCase> {
 protected:
  void SetUp() override {
    ReaderConversationTest::SetUp();
    if (!NgircdServer::available()) GTEST_SKIP() << "ngircd is not installed";
    recording_frame = hwndFrame;
    hwndFrame = create_object_window(MyWindowProc, "Quorvi");
    auto_connect = 1;
    debug_stat = 2;
  }

  void TearDown() override {
    auto_connect = 0;
    stop_reader();
    EXPECT_TRUE(wait_reader_stopped(kWait));
    if (recording_frame != 0) destroy_window(recording_frame);
    ReaderConversationTest::TearDown();
  }

  bool dispatched_has(const std::string& needle) {
    for (const auto& line : dispatched())
      if (line.find(needle) != std::string::npos) return true;
    return false;
  }

  int shown_count(const nick_corr* rec, const std::string& needle) {
    int count = 0;
    for (const auto& line : shown(rec)) count += line.find(needle) != std::string::npos;
    return count;
  }

  HWND recording_frame = 0;
};

TEST_P(ServerKilledMidLineTest, HalfLineIsDroppedAndTheNextServerRejoins) {
  const LossCase& c = GetParam();
  NgircdServer next_server;
  ASSERT_TRUE(next_server.start()) << next_server.log();
  const std::uint16_t port = next_server.port();

  // The doomed server listens on 127.0.0.2 with the same port, so both can
  // stand in the one server list the program rotates through.
  SocketGuard listener(sock_create());
  ASSERT_GT(listener.get(), 0);
  ASSERT_EQ(sock_bind(listener.get(), kDoomedAddr, port), 0);
  ASSERT_EQ(sock_listen(listener.get(), 1), 0);
  ChildSignal half_sent;
  // Forked before the peer's and the reader's threads exist, so the copy
  // cannot inherit a socket table some other thread has locked.
  ChildProcess doomed([&] { doomed_server(listener.get(), half_sent); });
  ASSERT_TRUE(doomed.started());

  IrcPeer peer;
  ASSERT_TRUE(peer.connect(port, "peer"));
  peer.send(std::string("JOIN ") + kChannel);
  ASSERT_TRUE(peer.wait_line(" 366 "));

  dir.write("quorvi.ini", "server=127.0.0.2 127.0.0.1\nport=" + std::to_string(port) +
                              "\nnickname=quorvi\nuserid=qv\nrealname=Quorvi Test\n");
  create_chat_win(kChannel);
  nick_corr* channel = find_nick_corr(kChannel);
  ASSERT_NE(channel, nullptr);
  channel->wrap_width = 500;

  constexpr std::int64_t kStart = 500000;
  set_test_clock(kStart);
  auto_server_connect();
  ASSERT_TRUE(process_events_until([&] { return half_sent.take(0); }, kWait));
  ASSERT_TRUE(process_events_until([&] { return dispatched_has("last whole line"); }, kWait));
  // The half line went out in the same write; give the reader a moment to
  // take it in before its server goes.
  process_events(100);
  EXPECT_EQ(shown_count(channel, "joining channel"), 0);

  if (!c.throttled) set_test_clock(kStart + kThrottleSeconds);
  const auto killed = Clock::now();
  doomed.kill_now();

  const std::string connecting = "Connecting to server 127.0.0.1 " + std::to_string(port);
  ASSERT_TRUE(wait_shown(general, connecting, kThrottleMs + 5000));
  const auto reconnect_ms =
      std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - killed).count();
  std::cout << "[ figures  ] " << c.name << ": next server tried " << reconnect_ms
            << " ms after the kill\n";
  if (c.throttled) {
    EXPECT_GE(reconnect_ms, kThrottleMs);
    EXPECT_LE(reconnect_ms, kThrottleMs + 2000);
  } else {
    EXPECT_LT(reconnect_ms, 2000);
  }

  // Back on the channel: the server confirms it and the peer sees it.
  EXPECT_TRUE(wait_shown(channel, "*** quorvi is joining channel #fault ***"));
  std::optional<std::string> join;
  process_events_until(
      [&] {
        join = peer.wait_line(" JOIN ", 0);
        return join.has_value();
      },
      kWait);
  ASSERT_TRUE(join.has_value());
  EXPECT_EQ(*join, ":quorvi!~qv@127.0.0.1 JOIN :#fault");

  // The loss was seen once, and the half line nowhere: not on its own, and
  // not glued to the front of what the next server sent first.
  EXPECT_EQ(shown_count(general, "on socket receive, closing connection"), 1);
  EXPECT_EQ(shown_count(general, "half a li"), 0);
  EXPECT_EQ(shown_count(channel, "half a li"), 0);
  const Lines lines = dispatched();
  std::size_t last_whole = lines.size();
  for (std::size_t i = 0; i < lines.size(); ++i) {
    EXPECT_EQ(lines[i].find("half a li"), std::string::npos) << lines[i];
    if (lines[i].find("last whole line") != std::string::npos) last_whole = i;
  }
  ASSERT_LT(last_whole + 1, lines.size());
  EXPECT_EQ(lines[last_whole + 1].rfind(std::string(":") + NgircdServer::kName + " ", 0), 0u)
      << lines[last_whole + 1];

  // Quietly, before the server goes with the scope: its loss would start
  // another round.
  auto_connect = 0;
  stop_reader();
  EXPECT_TRUE(wait_reader_stopped(kWait));
}

constexpr LossCase kLossCases[] = {
    {"last attempt long ago", false},
    {"last attempt just now", true},
};

INSTANTIATE_TEST_SUITE_P(Loss, ServerKilledMidLineTest, ::testing::ValuesIn(kLossCases),
                         [](const ::testing::TestParamInfo<LossCase>& info) {
                           return std::string(info.param.throttled ? "Throttled" : "AtOnce");
                         });

}  // namespace
