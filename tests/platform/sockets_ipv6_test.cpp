// Addresses of both families: resolving, connecting within a time, and one
// listener for IPv4 and IPv6. Every server listens on a free loopback port
// and is closed by the test that opened it; rows over ::1 are skipped on a
// host without IPv6 loopback.
#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "platform/platform.h"
#include "support/irc_peer.h"

namespace {

constexpr std::uint32_t kLoopback = 0x7F000001;
constexpr int kWait = 5000;

NetAddress v4(std::uint32_t addr) {
  NetAddress a;
  a.v4 = addr;
  return a;
}

NetAddress v6_loopback() {
  NetAddress a;
  a.v6 = true;
  a.bytes[15] = 1;
  return a;
}

bool is_loopback(const NetAddress& a) {
  return a.v6 ? a.bytes == v6_loopback().bytes : (a.v4 >> 24) == 127;
}

// The only address of a numeric host.
NetAddress address_of(const std::string& host) {
  const std::vector<NetAddress> all = resolve_host_all(host);
  EXPECT_EQ(all.size(), 1u) << host;
  return all.empty() ? NetAddress{} : all.front();
}

bool family_missing(const std::string& host) {
  return host.find(':') != std::string::npos && !ipv6_loopback_available();
}

TEST(SocketAddresses, ResolveEveryAddress) {
  const std::vector<NetAddress> ip4 = resolve_host_all("127.0.0.1");
  ASSERT_EQ(ip4.size(), 1u);
  EXPECT_FALSE(ip4[0].v6);
  EXPECT_EQ(ip4[0].v4, kLoopback);

  // An IPv6 address is taken as it is written, without brackets.
  const std::vector<NetAddress> ip6 = resolve_host_all("::1");
  ASSERT_EQ(ip6.size(), 1u);
  EXPECT_TRUE(ip6[0].v6);
  EXPECT_EQ(ip6[0].bytes, v6_loopback().bytes);

  const std::vector<NetAddress> named = resolve_host_all("localhost");
  ASSERT_FALSE(named.empty());
  for (std::size_t i = 0; i < named.size(); ++i) {
    EXPECT_TRUE(is_loopback(named[i])) << net_address_text(named[i]);
    for (std::size_t j = 0; j < i; ++j)
      EXPECT_NE(net_address_text(named[i]), net_address_text(named[j])) << "listed twice";
  }

  for (const char* unresolved : {"no.such.host.invalid", "", "[::1]"})
    EXPECT_TRUE(resolve_host_all(unresolved).empty()) << unresolved;
}

TEST(SocketAddresses, AddressText) {
  for (const char* text : {"10.0.0.5", "127.0.0.1", "::1", "2001:db8::1", "fe80::1:2"}) {
    const std::vector<NetAddress> back = resolve_host_all(text);
    ASSERT_EQ(back.size(), 1u) << text;
    EXPECT_EQ(net_address_text(back[0]), text);
  }
  EXPECT_EQ(net_address_text(v4(0xC0A800FFu)), "192.168.0.255");
  EXPECT_EQ(net_address_text(v6_loopback()), "::1");
}

// A port nobody listens on: bound, read back and released again.
std::uint16_t closed_port() {
  SocketGuard s(sock_listen_any(0, 1));
  std::uint16_t port = 0;
  if (s.get() > 0) sock_local_addr(s.get(), nullptr, &port);
  return port;
}

// One listener on both families: a peer over either is accepted, and it is
// told apart by the IPv4 address accept gives (0 for a real IPv6 peer).
TEST(SocketAddresses, ConnectWithinToAListenerOnBothFamilies) {
  SocketGuard listener(sock_listen_any(0, 4));
  ASSERT_GT(listener.get(), 0);
  std::uint32_t bound_addr = 1;
  std::uint16_t port = 0;
  ASSERT_EQ(sock_local_addr(listener.get(), &bound_addr, &port), 0);
  EXPECT_EQ(bound_addr, 0u);  // every address
  ASSERT_NE(port, 0);

  const struct {
    const char* host;
    std::uint32_t peer_addr;
  } cases[] = {{"127.0.0.1", kLoopback}, {"::1", 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.host);
    if (family_missing(c.host)) continue;
    const NetAddress to = address_of(c.host);
    SocketGuard client(sock_create_for(to));
    ASSERT_GT(client.get(), 0);
    ASSERT_EQ(sock_connect_within(client.get(), to, port, kWait), 0);
    std::uint16_t client_port = 0;
    ASSERT_EQ(sock_local_addr(client.get(), nullptr, &client_port), 0);

    std::uint32_t peer_addr = 1;
    std::uint16_t peer_port = 0;
    SocketGuard server(sock_accept(listener.get(), &peer_addr, &peer_port));
    ASSERT_GT(server.get(), 0);
    EXPECT_EQ(peer_addr, c.peer_addr);
    EXPECT_EQ(peer_port, client_port);

    // The connected socket blocks again: a receive waits for the byte sent
    // a moment later instead of failing at once.
    auto later = std::async(std::launch::async, [&] {
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
      return sock_send(server.get(), "x");
    });
    char got = 0;
    EXPECT_EQ(sock_recv(client.get(), &got, 1), 1);
    EXPECT_EQ(got, 'x');
    EXPECT_EQ(later.get(), 1);
  }

  // sock_accept_within takes peers of both families too.
  for (const char* host : {"::1", "127.0.0.1"}) {
    SCOPED_TRACE(host);
    if (family_missing(host)) continue;
    const NetAddress to = address_of(host);
    SocketGuard client(sock_create_for(to));
    ASSERT_EQ(sock_connect_within(client.get(), to, port, kWait), 0);
    SocketGuard server(sock_accept_within(listener.get(), kWait));
    EXPECT_GT(server.get(), 0);
  }
}

TEST(SocketAddresses, ConnectWithinFailures) {
  for (const char* host : {"127.0.0.1", "::1"}) {
    SCOPED_TRACE(host);
    if (family_missing(host)) continue;
    const NetAddress to = address_of(host);
    const std::uint16_t port = closed_port();
    ASSERT_NE(port, 0);
    SocketGuard refused(sock_create_for(to));
    ASSERT_GT(refused.get(), 0);
    EXPECT_EQ(sock_connect_within(refused.get(), to, port, kWait), -1);
  }
  // A socket of the other family cannot reach the address.
  SocketGuard wrong(sock_create_for(v4(kLoopback)));
  if (ipv6_loopback_available()) {
    EXPECT_EQ(sock_connect_within(wrong.get(), v6_loopback(), closed_port(), kWait), -1);
  }
  EXPECT_EQ(sock_connect_within(-5, v4(kLoopback), 1, kWait), -1);
}

TEST(SocketAddresses, ListeningTwiceOnOnePortFails) {
  SocketGuard first(sock_listen_any(0, 1));
  ASSERT_GT(first.get(), 0);
  std::uint16_t port = 0;
  ASSERT_EQ(sock_local_addr(first.get(), nullptr, &port), 0);
  EXPECT_EQ(sock_listen_any(port, 1), -1);
  // An IPv4 listener on the port is in the way too.
  SocketGuard v4_only(sock_create());
  ASSERT_EQ(sock_bind(v4_only.get(), kLoopback, 0), 0);
  ASSERT_EQ(sock_listen(v4_only.get(), 1), 0);
  ASSERT_EQ(sock_local_addr(v4_only.get(), nullptr, &port), 0);
  EXPECT_EQ(sock_listen_any(port, 1), -1);
}

// A listener that takes no more connections: its queue (backlog 0) is full
// and never accepted from, so the next connect to it stays pending, its
// handshake packets dropped.
struct FullListener {
  FullListener() {
    EXPECT_EQ(sock_bind(guard.get(), kLoopback, 0), 0);
    EXPECT_EQ(sock_listen(guard.get(), 0), 0);
    EXPECT_EQ(sock_local_addr(guard.get(), nullptr, &port), 0);
    for (int i = 0; i < 16 && !full; ++i) {
      auto s = std::make_unique<SocketGuard>(sock_create_for(v4(kLoopback)));
      full = sock_connect_within(s->get(), v4(kLoopback), port, 300) == -2;
      queued.push_back(std::move(s));
    }
  }
  SocketGuard guard{sock_create()};
  std::uint16_t port = 0;
  bool full = false;  // a connect has timed out: the next one will too
  std::vector<std::unique_ptr<SocketGuard>> queued;
};

// A connect that gets no answer ends when its time has passed, or at once
// when another thread shuts the socket down or closes it: that is how a
// connection attempt is cancelled.
TEST(SocketAddresses, APendingConnectEndsOnTimeOrWhenStopped) {
  FullListener listener;
  ASSERT_TRUE(listener.full) << "no connect stayed pending";

  SocketGuard timed(sock_create_for(v4(kLoopback)));
  EXPECT_EQ(sock_connect_within(timed.get(), v4(kLoopback), listener.port, 200), -2);

  const struct {
    const char* what;
    int (*stop)(SOCKET);
    bool before;  // the stop comes before the connect begins
  } cases[] = {{"shutdown", sock_shutdown, false},
               {"close", sock_close, false},
               {"shutdown first", sock_shutdown, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const SOCKET s = sock_create_for(v4(kLoopback));
    ASSERT_GT(s, 0);
    if (c.before) c.stop(s);
    auto pending = std::async(std::launch::async, [&] {
      return sock_connect_within(s, v4(kLoopback), listener.port, 60000);
    });
    if (!c.before) {
      // Whether the connect has begun yet or not, it must end after the stop.
      EXPECT_EQ(pending.wait_for(std::chrono::milliseconds(200)), std::future_status::timeout);
      c.stop(s);
    }
    ASSERT_EQ(pending.wait_for(std::chrono::seconds(5)), std::future_status::ready);
    EXPECT_EQ(pending.get(), -1);
    sock_close(s);
  }
}

}  // namespace
