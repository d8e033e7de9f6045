// Names and addresses of both families: resolving, connecting within a time,
// and listening on every local address.
#include <arpa/inet.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "platform/platform.h"
#include "platform/sockets_internal.h"

using sockets_internal::Entry;

namespace {

// How long a pending connect waits between looks at its socket's stop
// flags: a shutdown from another thread ends it within this time.
constexpr int kConnectSliceMs = 100;

NetAddress from_sockaddr(const sockaddr* sa) {
  NetAddress a;
  if (sa->sa_family == AF_INET6) {
    a.v6 = true;
    std::memcpy(a.bytes.data(), reinterpret_cast<const sockaddr_in6*>(sa)->sin6_addr.s6_addr, 16);
  } else {
    a.v4 = ntohl(reinterpret_cast<const sockaddr_in*>(sa)->sin_addr.s_addr);
  }
  return a;
}

bool same_address(const NetAddress& a, const NetAddress& b) {
  return a.v6 == b.v6 && (a.v6 ? a.bytes == b.bytes : a.v4 == b.v4);
}

// The socket address for `addr` and `port`; its length.
socklen_t to_sockaddr(const NetAddress& addr, std::uint16_t port, sockaddr_storage* out) {
  *out = {};
  if (addr.v6) {
    auto* in6 = reinterpret_cast<sockaddr_in6*>(out);
    in6->sin6_family = AF_INET6;
    std::memcpy(in6->sin6_addr.s6_addr, addr.bytes.data(), 16);
    in6->sin6_port = htons(port);
    return sizeof(sockaddr_in6);
  }
  auto* in = reinterpret_cast<sockaddr_in*>(out);
  in->sin_family = AF_INET;
  in->sin_addr.s_addr = htonl(addr.v4);
  in->sin_port = htons(port);
  return sizeof(sockaddr_in);
}

// Waits for a non-blocking connect to end: 0, -1 or -2 as
// sock_connect_within. The wait is cut into slices because a shutdown of a
// socket still connecting does not always wake a poll on it.
int wait_connected(const Entry& e, std::chrono::steady_clock::time_point deadline) {
  for (;;) {
    if (e.closed.load() || e.shut_down.load()) return -1;
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    const int slice = static_cast<int>(std::clamp<long long>(left.count(), 0, kConnectSliceMs));
    pollfd p{e.fd, POLLOUT, 0};
    const int r = ::poll(&p, 1, slice);
    if (r < 0 && errno != EINTR) return -1;
    if (r > 0) {
      if (e.closed.load() || e.shut_down.load()) return -1;
      int err = 0;
      socklen_t len = sizeof err;
      if (::getsockopt(e.fd, SOL_SOCKET, SO_ERROR, &err, &len) != 0) return -1;
      if (err != 0) {
        errno = err;
        return -1;
      }
      // Hung up without an error: the connection was given up.
      return (p.revents & (POLLHUP | POLLERR)) != 0 ? -1 : 0;
    }
    if (left.count() <= 0) return -2;
  }
}

// The host has no IPv6 at all, rather than this port being unusable.
bool no_ipv6(int err) {
  return err == EAFNOSUPPORT || err == EPROTONOSUPPORT || err == EADDRNOTAVAIL;
}

// A listener on every address of `family`: the descriptor, or -1 with errno
// from the failing call.
int listen_on_any(int family, std::uint16_t port, int backlog) {
  const int fd = ::socket(family, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return -1;
  const int on = 1;
  const int off = 0;
  ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
  sockaddr_storage sa{};
  socklen_t len;
  bool ok = true;
  if (family == AF_INET6) {
    // IPv4 peers arrive as mapped addresses on the same socket; where the
    // host will not mix the two, the IPv4 listener below is used instead.
    ok = ::setsockopt(fd, IPPROTO_IPV6, IPV6_V6ONLY, &off, sizeof off) == 0;
    if (!ok) errno = EAFNOSUPPORT;
    auto* in6 = reinterpret_cast<sockaddr_in6*>(&sa);
    in6->sin6_family = AF_INET6;
    in6->sin6_addr = in6addr_any;
    in6->sin6_port = htons(port);
    len = sizeof(sockaddr_in6);
  } else {
    auto* in = reinterpret_cast<sockaddr_in*>(&sa);
    in->sin_family = AF_INET;
    in->sin_addr.s_addr = htonl(INADDR_ANY);
    in->sin_port = htons(port);
    len = sizeof(sockaddr_in);
  }
  if (ok && ::bind(fd, reinterpret_cast<const sockaddr*>(&sa), len) == 0 &&
      ::listen(fd, backlog) == 0)
    return fd;
  const int err = errno;
  ::close(fd);
  errno = err;
  return -1;
}

}  // namespace

bool resolve_host(const std::string& host, std::uint32_t* addr) {
  if (addr == nullptr || host.empty()) return false;
  addrinfo hints{};
  hints.ai_family = AF_INET;
  hints.ai_socktype = SOCK_STREAM;
  addrinfo* found = nullptr;
  if (::getaddrinfo(host.c_str(), nullptr, &hints, &found) != 0 || found == nullptr) return false;
  bool ok = false;
  for (addrinfo* ai = found; ai != nullptr; ai = ai->ai_next) {
    if (ai->ai_family == AF_INET && ai->ai_addr != nullptr) {
      *addr = ntohl(reinterpret_cast<const sockaddr_in*>(ai->ai_addr)->sin_addr.s_addr);
      ok = true;
      break;
    }
  }
  ::freeaddrinfo(found);
  return ok;
}

std::vector<NetAddress> resolve_host_all(const std::string& host) {
  std::vector<NetAddress> result;
  if (host.empty()) return result;
  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  addrinfo* found = nullptr;
  if (::getaddrinfo(host.c_str(), nullptr, &hints, &found) != 0 || found == nullptr) return result;
  for (addrinfo* ai = found; ai != nullptr; ai = ai->ai_next) {
    if (ai->ai_addr == nullptr || (ai->ai_family != AF_INET && ai->ai_family != AF_INET6)) continue;
    const NetAddress a = from_sockaddr(ai->ai_addr);
    // A name listed twice in the hosts file would be tried twice.
    const bool seen = std::any_of(result.begin(), result.end(),
                                  [&a](const NetAddress& b) { return same_address(a, b); });
    if (!seen) result.push_back(a);
  }
  ::freeaddrinfo(found);
  return result;
}

std::string net_address_text(const NetAddress& addr) {
  if (!addr.v6) return addr_to_text(addr.v4);
  char text[INET6_ADDRSTRLEN] = {};
  if (::inet_ntop(AF_INET6, addr.bytes.data(), text, sizeof text) == nullptr) return {};
  return text;
}

SOCKET sock_create_for(const NetAddress& addr) {
  const int fd = ::socket(addr.v6 ? AF_INET6 : AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return -1;
  return sockets_internal::add(fd);
}

int sock_connect_within(SOCKET s, const NetAddress& addr, std::uint16_t port, int timeout_ms) {
  auto e = sockets_internal::find(s);
  // A stop asked for before the connect began is not lost.
  if (!e || e->shut_down.load()) return -1;
  sockaddr_storage sa;
  const socklen_t len = to_sockaddr(addr, port, &sa);
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
  if (!sockets_internal::set_nonblocking(e->fd, true)) return -1;
  int result;
  if (::connect(e->fd, reinterpret_cast<const sockaddr*>(&sa), len) == 0) {
    result = 0;
  } else if (errno == EINPROGRESS || errno == EINTR) {
    result = wait_connected(*e, deadline);
  } else {
    result = -1;
  }
  const int err = errno;
  if (!sockets_internal::set_nonblocking(e->fd, false) && result == 0) return -1;
  errno = err;
  return result;
}

SOCKET sock_listen_any(std::uint16_t port, int backlog) {
  int fd = listen_on_any(AF_INET6, port, backlog);
  if (fd < 0 && no_ipv6(errno)) fd = listen_on_any(AF_INET, port, backlog);
  if (fd < 0) return -1;
  return sockets_internal::add(fd);
}

std::uint32_t local_host_addr() {
  std::uint32_t result = INADDR_LOOPBACK;
  ifaddrs* list = nullptr;
  if (::getifaddrs(&list) != 0) return result;
  for (ifaddrs* ifa = list; ifa != nullptr; ifa = ifa->ifa_next) {
    if (ifa->ifa_addr == nullptr || ifa->ifa_addr->sa_family != AF_INET) continue;
    if ((ifa->ifa_flags & IFF_UP) == 0 || (ifa->ifa_flags & IFF_LOOPBACK) != 0) continue;
    const std::uint32_t a =
        ntohl(reinterpret_cast<const sockaddr_in*>(ifa->ifa_addr)->sin_addr.s_addr);
    if ((a >> 24) == 127 || a == 0) continue;
    result = a;
    break;
  }
  ::freeifaddrs(list);
  return result;
}

std::string addr_to_text(std::uint32_t addr) {
  char text[16];
  std::snprintf(text, sizeof text, "%u.%u.%u.%u", (addr >> 24) & 0xFFu, (addr >> 16) & 0xFFu,
                (addr >> 8) & 0xFFu, addr & 0xFFu);
  return text;
}
