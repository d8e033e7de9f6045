// The ident responder on a free port of every local address.
#include "irc/ident.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "irc/connection.h"
#include "support/irc_peer.h"

namespace {

// The IPv4 loopback address as a 32-bit number, passed to sock_connect.
constexpr std::uint32_t kLoopback = 0x7F000001;
// Milliseconds allowed for every wait in this file.
constexpr int kWait = 5000;

class IdentTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // A responder left by another test (an automatic connection starts
    // one) would hold the id.
    stop_ident_responder();
    ASSERT_TRUE(wait_ident_stopped(kWait));
    // Every expected reply below ends with this user id.
    szUserid.set("quser");
  }

  void TearDown() override {
    // Stopping in both SetUp and TearDown keeps a responder from one test out of the next.
    stop_ident_responder();
    EXPECT_TRUE(wait_ident_stopped(kWait));
  }

  // Starts a responder on a free port; its port, 0 when it does not listen.
  static std::uint16_t start() {
    // Port 0 asks for any free port. The responder binds on its own thread, so its port is polled
    // every 5 ms until it is known or kWait runs out.
    start_ident_responder_on(0);
    EXPECT_NE(ident_thread_id.load(), 0);
    for (int waited = 0; waited < kWait; waited += 5) {
      if (const std::uint16_t port = ident_listening_port()) return port;
      sleep_ms(5);
    }
    return 0;
  }

  static std::unique_ptr<LineSocket> connect_to(std::uint16_t port) {
    const SOCKET s = sock_create();
    // A negative socket means creation failed; a socket is closed only when one was made.
    if (s < 0 || sock_connect(s, kLoopback, port) != 0) {
      if (s > 0) sock_close(s);
      return nullptr;
    }
    return std::make_unique<LineSocket>(s);
  }

  // Over the address `host` ("127.0.0.1", "::1").
  static std::unique_ptr<LineSocket> connect_to(const std::string& host, std::uint16_t port) {
    // Only the first resolved address is tried.
    const std::vector<NetAddress> addresses = resolve_host_all(host);
    if (addresses.empty()) return nullptr;
    const SOCKET s = sock_create_for(addresses.front());
    if (s < 0 || sock_connect_within(s, addresses.front(), port, kWait) != 0) {
      if (s > 0) sock_close(s);
      return nullptr;
    }
    return std::make_unique<LineSocket>(s);
  }

  // Sends one query and returns every byte the responder sent before it
  // closed the connection.
  static std::string ask(std::uint16_t port, const std::string& query,
                         const std::string& host = "") {
    auto client = host.empty() ? connect_to(port) : connect_to(host, port);
    // Failures come back as marker strings, so a mismatch against the expected reply prints what
    // went wrong.
    if (!client) return "(no connection)";
    client->send_raw(query);
    if (!client->wait_closed(kWait)) return "(not closed)";
    return client->received();
  }
};

// Each query goes on its own connection. The reply skips any leading CRs, echoes the query up to
// the next CR or NUL and adds the USERID tail; fewer than three bytes left means no reply at all.
TEST_F(IdentTest, RepliesToEachQuery) {
  struct Case {
    const char* name;
    std::string query;
    std::string reply;
  };
  const Case cases[] = {
      {"CR LF", "6191, 23\r\n", "6191, 23 : USERID : UNIX : quser\r\n"},
      {"LF alone stays in the echo", "6191, 23\n", "6191, 23\n : USERID : UNIX : quser\r\n"},
      {"no line end", "6191,23", "6191,23 : USERID : UNIX : quser\r\n"},
      {"leading CRs are skipped", "\r\r1,2\r\n", "1,2 : USERID : UNIX : quser\r\n"},
      {"text after the CR is dropped", "1,2\rjunk\r\n", "1,2 : USERID : UNIX : quser\r\n"},
      {"three bytes", "abc", "abc : USERID : UNIX : quser\r\n"},
      {"one byte", "x", ""},
      {"two bytes", "\r\n", ""},
      {"nothing but CRs", "\r\r\r\r", ""},
      {"a NUL ends the query", std::string("1,2\0zz", 6), "1,2 : USERID : UNIX : quser\r\n"},
      {"a NUL leaves too little", std::string("ab\0cdef", 7), ""},
  };
  const std::uint16_t port = start();
  ASSERT_NE(port, 0);
  for (const auto& c : cases) EXPECT_EQ(ask(port, c.query), c.reply) << c.name;
  // Answering queries does not end the responder; its thread is still set after every case.
  EXPECT_NE(ident_thread_id.load(), 0);
}

// The server may ask from an address of either family; one responder
// answers both.
TEST_F(IdentTest, AnswersOverIPv4AndIPv6) {
  // Both address families must reach the same port.
  const std::uint16_t port = start();
  ASSERT_NE(port, 0);
  EXPECT_EQ(ask(port, "1,2\r\n", "127.0.0.1"), "1,2 : USERID : UNIX : quser\r\n");
  if (!ipv6_loopback_available()) GTEST_SKIP() << "this host has no IPv6 loopback";
  EXPECT_EQ(ask(port, "3,4\r\n", "::1"), "3,4 : USERID : UNIX : quser\r\n");
}

TEST_F(IdentTest, EachReplyCarriesTheUserIdOfTheMoment) {
  const std::uint16_t port = start();
  ASSERT_NE(port, 0);
  EXPECT_EQ(ask(port, "1,2\r\n"), "1,2 : USERID : UNIX : quser\r\n");
  // The user id is read when each reply is built, so a change shows on the very next query.
  szUserid.set("other");
  EXPECT_EQ(ask(port, "1,2\r\n"), "1,2 : USERID : UNIX : other\r\n");
}

TEST_F(IdentTest, AnOverlongQueryGetsAReplyCutToItsBuffer) {
  const std::uint16_t port = start();
  ASSERT_NE(port, 0);
  const std::string tail = " : USERID : UNIX : quser\r\n";
  // One receive takes at most 513 bytes; the reply holds at most 515.
  for (const std::size_t length : {480u, 513u, 2000u}) {
    const std::string reply = ask(port, std::string(length, 'q'));
    // The kept length is the smallest of three: the query length, the 513 bytes one receive takes,
    // and the room a 515-byte reply leaves after the 26-byte tail. So 2000 and 513 'q's both keep
    // 489, and 480 keep all 480.
    const std::size_t kept = std::min<std::size_t>({length, 513, 515 - tail.size()});
    EXPECT_EQ(reply, std::string(kept, 'q') + tail) << length;
  }
}

// A connection closed without sending a query stops the responder entirely: the port is released
// and new connections are refused until start runs again.
TEST_F(IdentTest, AClientThatSendsNothingEndsTheResponder) {
  const std::uint16_t port = start();
  ASSERT_NE(port, 0);
  {
    auto silent = connect_to(port);
    ASSERT_TRUE(silent);
    sock_shutdown(silent->get());
    EXPECT_TRUE(silent->wait_closed(kWait));
  }
  EXPECT_TRUE(wait_ident_stopped(kWait));
  EXPECT_EQ(ident_listening_port(), 0);
  EXPECT_EQ(connect_to(port), nullptr);
  // The next start brings it back.
  const std::uint16_t again = start();
  ASSERT_NE(again, 0);
  EXPECT_EQ(ask(again, "1,2\r\n"), "1,2 : USERID : UNIX : quser\r\n");
}

TEST_F(IdentTest, APortInUseIsReportedAndNoResponderRuns) {
  // Holds a listening socket on a free loopback port, so the responder's bind to that same port
  // must fail.
  SocketGuard holder(sock_create());
  ASSERT_EQ(sock_bind(holder.get(), kLoopback, 0), 0);
  ASSERT_EQ(sock_listen(holder.get(), 1), 0);
  std::uint16_t taken = 0;
  ASSERT_EQ(sock_local_addr(holder.get(), nullptr, &taken), 0);

  testing::internal::CaptureStderr();
  start_ident_responder_on(taken);
  const bool stopped = wait_ident_stopped(kWait);
  const std::string errors = testing::internal::GetCapturedStderr();
  EXPECT_TRUE(stopped);
  // The failed bind is reported on stderr with a message beginning "Bind(): ", and the responder
  // thread ends without listening.
  EXPECT_EQ(errors.rfind("Bind(): ", 0), 0u) << errors;
  EXPECT_EQ(ident_listening_port(), 0);
}

// Stopping must end the responder and close the waiting client's connection without writing
// anything to stderr.
TEST_F(IdentTest, StoppingWhileAClientIsConnected) {
  const std::uint16_t port = start();
  ASSERT_NE(port, 0);
  auto waiting = connect_to(port);
  ASSERT_TRUE(waiting);
  testing::internal::CaptureStderr();
  stop_ident_responder();
  EXPECT_TRUE(wait_ident_stopped(kWait));
  EXPECT_TRUE(waiting->wait_closed(kWait));
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
}

}  // namespace
