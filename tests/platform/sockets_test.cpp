// Loopback TCP through the socket handles: every server here listens on a free
// port of 127.0.0.1 and is closed by the test that opened it.
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <future>
#include <string>
#include <thread>
#include <vector>

#include "platform/platform.h"

namespace {

constexpr std::uint32_t kLoopback = 0x7F000001;

// A listening socket on a free loopback port.
struct Listener {
  Listener() {
    EXPECT_GT(guard.get(), 0);
    EXPECT_EQ(sock_bind(guard.get(), kLoopback, 0), 0);
    EXPECT_EQ(sock_listen(guard.get(), 8), 0);
    std::uint32_t addr = 0;
    EXPECT_EQ(sock_local_addr(guard.get(), &addr, &port), 0);
    EXPECT_EQ(addr, kLoopback);
    EXPECT_NE(port, 0);
  }
  SocketGuard guard{sock_create()};
  std::uint16_t port = 0;
};

SOCKET connect_to(std::uint16_t port) {
  const SOCKET s = sock_create();
  EXPECT_EQ(sock_connect(s, kLoopback, port), 0);
  return s;
}

SOCKET accept_from(const Listener& listener) {
  std::uint32_t peer = 0;
  const SOCKET s = sock_accept(listener.guard.get(), &peer);
  EXPECT_GT(s, 0);
  EXPECT_EQ(peer, kLoopback);
  return s;
}

// Both ends of one loopback connection.
struct Pair {
  Listener listener;
  SocketGuard client{connect_to(listener.port)};
  SocketGuard server{accept_from(listener)};
};

// Everything up to the peer's close.
std::string recv_all(SOCKET s) {
  std::string got;
  char buf[4096];
  long n;
  while ((n = sock_recv(s, buf, sizeof buf)) > 0) got.append(buf, static_cast<std::size_t>(n));
  return got;
}

TEST(Sockets, LoopbackEchoOfOneLine) {
  Listener listener;
  // The echo side answers the first line and hangs up.
  auto echo = std::async(std::launch::async, [&] {
    SocketGuard peer(sock_accept(listener.guard.get()));
    std::string got;
    char buf[64];
    long n;
    while (got.find('\n') == std::string::npos &&
           (n = sock_recv(peer.get(), buf, sizeof buf)) > 0) {
      got.append(buf, static_cast<std::size_t>(n));
    }
    sock_send(peer.get(), got);
    return got;
  });
  SocketGuard client(sock_create());
  ASSERT_EQ(sock_connect(client.get(), kLoopback, listener.port), 0);
  sock_set_nodelay(client.get());
  const std::string line = "PRIVMSG #x :hello\r\n";
  EXPECT_EQ(sock_send(client.get(), line), static_cast<long>(line.size()));
  EXPECT_EQ(recv_all(client.get()), line);
  EXPECT_EQ(echo.get(), line);
}

// A thread blocked on a socket must come back when another thread shuts the
// socket down: that is how a reader or a listener is stopped.
TEST(Sockets, ShutdownWakesBlockedCalls) {
  struct Case {
    const char* what;
    std::function<long(Pair&)> blocked_call;
    std::function<SOCKET(Pair&)> to_shut;
  };
  const std::vector<Case> cases = {
      {"recv",
       [](Pair& p) {
         char c;
         return sock_recv(p.client.get(), &c, 1);
       },
       [](Pair& p) { return p.client.get(); }},
      {"accept", [](Pair& p) { return static_cast<long>(sock_accept(p.listener.guard.get())); },
       [](Pair& p) { return p.listener.guard.get(); }},
      {"accept within a minute",
       [](Pair& p) { return static_cast<long>(sock_accept_within(p.listener.guard.get(), 60000)); },
       [](Pair& p) { return p.listener.guard.get(); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Pair pair;
    auto blocked = std::async(std::launch::async, [&] { return c.blocked_call(pair); });
    // Whether the call has blocked yet or not, it must end after the shutdown.
    EXPECT_EQ(blocked.wait_for(std::chrono::milliseconds(100)), std::future_status::timeout);
    EXPECT_EQ(sock_shutdown(c.to_shut(pair)), 0);
    ASSERT_EQ(blocked.wait_for(std::chrono::seconds(10)), std::future_status::ready);
    EXPECT_LE(blocked.get(), 0);
  }
}

TEST(Sockets, AcceptWithinATimeTakesAWaitingPeerOrGivesUp) {
  Listener listener;
  // Nobody comes: 0, and the listener still takes the next peer.
  EXPECT_EQ(sock_accept_within(listener.guard.get(), 50), 0);
  SocketGuard client(connect_to(listener.port));
  SocketGuard server(sock_accept_within(listener.guard.get(), 10000));
  ASSERT_GT(server.get(), 0);
  ASSERT_EQ(sock_send(client.get(), "x"), 1);
  // The accepted socket is an ordinary connection.
  char c = 0;
  EXPECT_EQ(sock_recv(server.get(), &c, 1), 1);
  EXPECT_EQ(c, 'x');
  EXPECT_EQ(sock_accept_within(-5, 10), -1);
}

TEST(Sockets, HandlesCloseOnceAndAreNeverReused) {
  const SOCKET s = sock_create();
  ASSERT_GT(s, 0);
  EXPECT_EQ(sock_close(s), 0);
  EXPECT_EQ(sock_close(s), -1);
  const SOCKET next = sock_create();
  EXPECT_GT(next, s);
  sock_close(next);

  const SOCKET never_issued = next + 100000;
  for (SOCKET dead : {s, never_issued}) {
    SCOPED_TRACE(dead);
    char buf[4];
    std::uint32_t addr;
    std::uint16_t port;
    EXPECT_EQ(sock_connect(dead, kLoopback, 1), -1);
    EXPECT_EQ(sock_bind(dead, kLoopback, 0), -1);
    EXPECT_EQ(sock_listen(dead, 1), -1);
    EXPECT_EQ(sock_accept(dead), -1);
    EXPECT_EQ(sock_local_addr(dead, &addr, &port), -1);
    EXPECT_EQ(sock_send(dead, "x"), -1);
    EXPECT_EQ(sock_recv(dead, buf, sizeof buf), -1);
    EXPECT_EQ(sock_shutdown(dead), -1);
    EXPECT_EQ(sock_close(dead), -1);
    sock_set_nodelay(dead);  // harmless
  }
}

// Several threads writing long lines to one socket: each line must arrive
// whole, never interleaved with another thread's line.
TEST(Sockets, ConcurrentSendsArriveUnmixed) {
  constexpr int kThreads = 4;
  constexpr int kLinesEach = 40;
  constexpr std::size_t kLineLength = 50000;  // far beyond one segment
  Pair pair;
  auto received = std::async(std::launch::async, [&] { return recv_all(pair.server.get()); });
  std::vector<std::thread> senders;
  for (int t = 0; t < kThreads; ++t) {
    senders.emplace_back([&pair, t] {
      const std::string line = std::string(kLineLength, static_cast<char>('a' + t)) + "\n";
      for (int i = 0; i < kLinesEach; ++i) {
        EXPECT_EQ(sock_send(pair.client.get(), line), static_cast<long>(line.size()));
      }
    });
  }
  for (auto& s : senders) s.join();
  sock_close(pair.client.release());
  const std::string all = received.get();

  std::vector<int> lines_of(kThreads, 0);
  std::size_t start = 0;
  while (start < all.size()) {
    const std::size_t end = all.find('\n', start);
    ASSERT_NE(end, std::string::npos);
    const std::string_view line(all.data() + start, end - start);
    ASSERT_EQ(line.size(), kLineLength);
    const int t = line[0] - 'a';
    ASSERT_TRUE(t >= 0 && t < kThreads);
    ASSERT_EQ(line.find_first_not_of(line[0]), std::string_view::npos) << "mixed line";
    ++lines_of[static_cast<std::size_t>(t)];
    start = end + 1;
  }
  EXPECT_EQ(lines_of, std::vector<int>(kThreads, kLinesEach));
}

TEST(Sockets, ResolveHostNames) {
  std::uint32_t addr = 0;
  ASSERT_TRUE(resolve_host("localhost", &addr));
  EXPECT_EQ(addr >> 24, 127u);
  EXPECT_TRUE(resolve_host("10.1.2.3", &addr));
  EXPECT_EQ(addr, 0x0A010203u);

  addr = 42;
  EXPECT_FALSE(resolve_host("no-such-host.invalid", &addr));
  EXPECT_FALSE(resolve_host("", &addr));
  EXPECT_EQ(addr, 42u);
}

TEST(Sockets, AddressText) {
  EXPECT_EQ(addr_to_text(kLoopback), "127.0.0.1");
  EXPECT_EQ(addr_to_text(0xC0A800FFu), "192.168.0.255");
  EXPECT_EQ(addr_to_text(0), "0.0.0.0");
  // The address offered to peers is a real one of this host, never "any".
  const std::uint32_t here = local_host_addr();
  EXPECT_NE(here, 0u);
  std::uint32_t back = 0;
  ASSERT_TRUE(resolve_host(addr_to_text(here), &back));
  EXPECT_EQ(back, here);
}

}  // namespace

// A TLS handshake that cannot succeed ends with a reason, and a shutdown
// from another thread ends one that waits for an answer.
TEST(Sockets, TlsHandshakeFailuresEndTheAttempt) {
  const struct {
    const char* what;
    std::function<void(Pair&)> server_side;  // what the other end does
    const char* error_start;
  } cases[] = {
      {"closed at once", [](Pair& p) { sock_close(p.server.get()); },
       "TLS: handshake with 127.0.0.1 failed (connection closed)"},
      {"answered in clear text",
       [](Pair& p) { sock_send(p.server.get(), std::string(":irc NOTICE * :hello\r\n")); },
       "TLS: handshake with 127.0.0.1 failed ("},
      {"shut down while waiting", [](Pair& p) { sock_shutdown(p.client.get()); },
       "TLS: handshake with 127.0.0.1 failed ("},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Pair p;
    std::string error;
    auto handshake = std::async(std::launch::async, [&] {
      return sock_start_tls(p.client.get(), "127.0.0.1", true, "", &error);
    });
    // The client's first handshake record has arrived.
    char first = 0;
    ASSERT_EQ(sock_recv(p.server.get(), &first, 1), 1);
    EXPECT_EQ(first, '\x16');
    c.server_side(p);
    ASSERT_EQ(handshake.wait_for(std::chrono::seconds(5)), std::future_status::ready);
    EXPECT_EQ(handshake.get(), -1);
    EXPECT_EQ(error.rfind(c.error_start, 0), 0u) << error;
  }
  std::string error;
  EXPECT_EQ(sock_start_tls(-5, "127.0.0.1", true, "", &error), -1);
  EXPECT_EQ(error, "TLS: no connection");
}
