// CTCP requests over a real IRC server: a scripted peer asks, the program
// answers through its reader thread and shows what it should.
#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "conversation/program_state.h"
#include "conversation/registry.h"
#include "irc/connection.h"
#include "irc/flood.h"
#include "irc/interpreter.h"
#include "support/irc_peer.h"
#include "support/ngircd_fixture.h"
#include "support/program_reset.h"
#include "support/server_fixture.h"

namespace {

// Each test starts with the program connected and registered: the base fixture's set-up runs
// first, then the program connects and the test waits for the server's welcome in the general
// window.
class CtcpServerTest : public ServerConversationTest {
 protected:
  void SetUp() override {
    ServerConversationTest::SetUp();
    // When the base fixture skipped the test or failed fatally, there is no server to connect to,
    // so set-up stops here without connecting.
    if (IsSkipped() || HasFatalFailure()) return;
    auto_server_connect();
    ASSERT_TRUE(wait_shown(general, "<> Welcome"));
  }

  std::optional<std::string> peer_sees(const std::string& needle) {
    return peer_line(peer, needle);
  }

  // Sends a request, then a PING as a marker; true when a line holding
  // `reply` came back before the marker's echo.
  bool answered(const std::string& request, const std::string& reply) {
    // The counter is static, so it keeps counting across every call in the process and each marker
    // is distinct, for example marker1, then marker2. A late echo of an earlier marker therefore
    // cannot end a later scan.
    static int serial = 0;
    const std::string marker = "\001PING marker" + std::to_string(++serial) + "\001";
    // The scan below starts at this index, so lines that arrived before this request are never
    // taken as its reply.
    const std::size_t before = peer.socket()->lines().size();
    peer.send("PRIVMSG quorvi :" + request);
    peer.send("PRIVMSG quorvi :" + marker);
    // The marker goes out after the request, so its echo arriving means the request has had its
    // turn. With no echo at all, the answer is false.
    if (!peer_sees("NOTICE peer :" + marker)) return false;
    const std::vector<std::string> lines = peer.socket()->lines();
    // The scan stops at the marker's echo, so a reply that arrives after it counts as not
    // answered.
    for (std::size_t i = before; i < lines.size(); ++i) {
      if (lines[i].find(marker) != std::string::npos) break;
      if (lines[i].find(reply) != std::string::npos) return true;
    }
    return false;
  }
};

TEST_F(CtcpServerTest, PingIsEchoedToTheSender) {
  peer.send("PRIVMSG quorvi :\001PING 1234567\001");
  // The server drops the trailing blank of the echo on its way to the peer.
  EXPECT_EQ(peer_sees(" NOTICE peer :"), ":quorvi!~qv@127.0.0.1 NOTICE peer :\001PING 1234567\001");
  EXPECT_TRUE(wait_shown(general, "*peer* PING 1234567 "));
}

TEST_F(CtcpServerTest, VersionIsAnsweredOnlyWithBothDccSwitchesOn) {
  // The blank before the closing \001 is part of the reply the program sends.
  const std::string reply = "NOTICE peer :\001VERSION Quorvi Client Version 1.2 for OS/2 \001";
  struct Case {
    int receive, chat;
    const char* request;
    bool answered;
  };
  // VERSION is answered when asked in all capitals or all lower case, but not in mixed case. It is
  // answered only when dcc_receive and dcc_chat are both 1; for example, {1, 0} expects no answer.
  const Case cases[] = {
      {1, 1, "\001VERSION\001", true},  {1, 1, "\001version\001", true},
      {1, 1, "\001Version\001", false}, {1, 0, "\001VERSION\001", false},
      {0, 1, "\001VERSION\001", false},
  };
  for (const auto& c : cases) {
    dcc_receive = c.receive;
    dcc_chat = c.chat;
    EXPECT_EQ(answered(c.request, reply), c.answered)
        << c.request << " receive=" << c.receive << " chat=" << c.chat;
  }
}

TEST_F(CtcpServerTest, ActionInAChannel) {
  peer.send("JOIN #room");
  ASSERT_TRUE(peer_sees(" 366 "));
  write_to_server(general, "/join #room");
  nick_corr* room = find_nick_corr("#room");
  ASSERT_NE(room, nullptr);
  // A wide wrap keeps the action line in one piece, so the match against its padded text can
  // succeed.
  room->wrap_width = 500;
  ASSERT_TRUE(wait_shown(room, "quorvi is joining channel #room"));
  peer.send("PRIVMSG #room :\001ACTION waves to all\001");
  EXPECT_TRUE(wait_shown(room, "* peer waves to all   *"));
}

TEST_F(CtcpServerTest, PingTimeOfTheAnswer) {
  const std::int64_t sent_at = clock_seconds();
  // The clock is frozen, so the PING's timestamp is known in advance and can be checked exactly.
  set_test_clock(sent_at);
  write_to_server(general, "/PING peer");
  const auto request = peer_sees("PRIVMSG peer :\001PING ");
  ASSERT_TRUE(request);
  // The peer's line starts with the sender's prefix and "PRIVMSG peer :", so cutting at the first
  // \001 leaves only the CTCP body to echo back.
  const std::string echoed = request->substr(request->find('\001'));
  EXPECT_EQ(echoed, "\001PING " + std::to_string(sent_at) + "\001");
  // The clock moves on by 3 before the answer arrives, so the time shown is sent_at + 3 − sent_at
  // = 3 secs.
  set_test_clock(sent_at + 3);
  peer.send("NOTICE quorvi :" + echoed);
  EXPECT_TRUE(wait_shown(general, "*** peer Ping Response in 3 secs ***"));
}

}  // namespace
