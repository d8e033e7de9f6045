// The test servers themselves: what the other tests take for granted of
// them.
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <string>

#include "support/irc_peer.h"
#include "support/ngircd_fixture.h"

namespace {

// Registers over a plain TCP connection to ::1 and returns what the server
// said within timeout_ms, up to its welcome.
std::string register_over_ipv6(std::uint16_t port, int timeout_ms) {
  // SOCK_CLOEXEC keeps the socket from being inherited by a child process such as the server.
  const int fd = ::socket(AF_INET6, SOCK_STREAM | SOCK_CLOEXEC, 0);
  // On failure an empty string is returned, which the callers' search for " 001 six " then fails
  // on.
  if (fd < 0) return {};
  sockaddr_in6 server{};
  server.sin6_family = AF_INET6;
  server.sin6_addr = in6addr_loopback;
  server.sin6_port = htons(port);
  std::string received;
  if (::connect(fd, reinterpret_cast<sockaddr*>(&server), sizeof server) == 0) {
    const std::string hello = "NICK six\r\nUSER six 0 * :Six\r\n";
    // MSG_NOSIGNAL turns a closed connection into an error instead of a SIGPIPE. If the send is
    // short, nothing is read and whatever arrived so far is returned.
    if (::send(fd, hello.data(), hello.size(), MSG_NOSIGNAL) ==
        static_cast<ssize_t>(hello.size())) {
      const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
      pollfd readable{fd, POLLIN, 0};
      // The loop ends on the welcome (001), on the deadline, or on a poll error. Each poll waits
      // at most 100 ms, so the deadline is checked often.
      while (received.find(" 001 ") == std::string::npos &&
             std::chrono::steady_clock::now() < end && ::poll(&readable, 1, 100) >= 0) {
        char buffer[1024];
        // A poll that timed out leaves revents without POLLIN, so the loop goes around again.
        if ((readable.revents & POLLIN) == 0) continue;
        const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
        // A return of 0 means the server closed the connection; a negative value is an error.
        // Either one ends reading.
        if (n <= 0) break;
        received.append(buffer, static_cast<std::size_t>(n));
      }
    }
  }
  ::close(fd);
  return received;
}

TEST(NgircdFixture, ListensOnTheIpv6LoopbackWhenAsked) {
  if (!NgircdServer::available()) GTEST_SKIP() << "ngircd is not installed";
  if (!ipv6_loopback_available()) GTEST_SKIP() << "no IPv6 loopback here";
  NgircdServer server;
  server.listen_on("::1");
  ASSERT_TRUE(server.start()) << server.log();
  EXPECT_TRUE(tcp_connects("::1", server.port()));
  // Asked for ::1 only, the server must refuse connections on the IPv4 loopback.
  EXPECT_FALSE(tcp_connects("127.0.0.1", server.port()));
  const std::string said = register_over_ipv6(server.port(), 5000);
  EXPECT_NE(said.find(" 001 six "), std::string::npos) << said << server.log();
}

TEST(NgircdFixture, ListensOnBothLoopbacksWhenGivenBoth) {
  if (!NgircdServer::available()) GTEST_SKIP() << "ngircd is not installed";
  if (!ipv6_loopback_available()) GTEST_SKIP() << "no IPv6 loopback here";
  NgircdServer server;
  server.listen_on("127.0.0.1,::1");
  ASSERT_TRUE(server.start()) << server.log();
  // The same port must accept one client over IPv4 and another over IPv6.
  IrcPeer four;
  EXPECT_TRUE(four.connect(server.port(), "four"));
  EXPECT_NE(register_over_ipv6(server.port(), 5000).find(" 001 six "), std::string::npos);
}

}  // namespace
