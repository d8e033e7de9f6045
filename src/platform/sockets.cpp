// TCP sockets, IPv4 and IPv6, behind never-reused handles: the table and the
// calls every socket has. TLS is in sockets_tls.cpp; resolving, the address
// families and connecting or listening within bounds in sockets_addr.cpp.
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>

#include "platform/platform.h"
#include "platform/sockets_internal.h"

namespace sockets_internal {
namespace {

// Worker threads end with the process, wherever they are: one may still
// close its socket while the process exits, so the table (and its lock) is
// never destroyed.
std::mutex& g_table_mutex = *new std::mutex();
std::unordered_map<SOCKET, std::shared_ptr<Entry>>& g_table =
    *new std::unordered_map<SOCKET, std::shared_ptr<Entry>>();
SOCKET g_next_handle = 1;

}  // namespace

std::shared_ptr<Entry> find(SOCKET s) {
  std::lock_guard lock(g_table_mutex);
  auto it = g_table.find(s);
  if (it == g_table.end()) return nullptr;
  return it->second;
}

SOCKET add(int fd) {
  auto entry = std::make_shared<Entry>(fd);  // owns fd from here on
  std::lock_guard lock(g_table_mutex);
  const SOCKET s = g_next_handle++;
  g_table.emplace(s, std::move(entry));
  return s;
}

bool set_nonblocking(int fd, bool on) {
  const int flags = ::fcntl(fd, F_GETFL);
  if (flags < 0) return false;
  const int wanted = on ? (flags | O_NONBLOCK) : (flags & ~O_NONBLOCK);
  return wanted == flags || ::fcntl(fd, F_SETFL, wanted) == 0;
}

}  // namespace sockets_internal

using sockets_internal::add;
using sockets_internal::Entry;
using sockets_internal::find;

namespace {

sockaddr_in make_addr(std::uint32_t addr, std::uint16_t port) {
  sockaddr_in sa{};
  sa.sin_family = AF_INET;
  sa.sin_addr.s_addr = htonl(addr);
  sa.sin_port = htons(port);
  return sa;
}

// The IPv4 address and the port of a socket address of either family. An
// IPv6 address gives its IPv4 address when it is one mapped in (a peer of a
// listener on both families), else 0: callers that keep an IPv4 address
// have no room for it.
void split_addr(const sockaddr_storage& sa, std::uint32_t* addr, std::uint16_t* port) {
  std::uint32_t a = 0;
  std::uint16_t p = 0;
  if (sa.ss_family == AF_INET) {
    const auto& in = reinterpret_cast<const sockaddr_in&>(sa);
    a = ntohl(in.sin_addr.s_addr);
    p = ntohs(in.sin_port);
  } else if (sa.ss_family == AF_INET6) {
    const auto& in6 = reinterpret_cast<const sockaddr_in6&>(sa);
    if (IN6_IS_ADDR_V4MAPPED(&in6.sin6_addr)) {
      const std::uint8_t* b = in6.sin6_addr.s6_addr + 12;
      a = (std::uint32_t{b[0]} << 24) | (std::uint32_t{b[1]} << 16) | (std::uint32_t{b[2]} << 8) |
          std::uint32_t{b[3]};
    }
    p = ntohs(in6.sin6_port);
  }
  if (addr != nullptr) *addr = a;
  if (port != nullptr) *port = p;
}

// A connect interrupted by a signal goes on in the background; wait for its
// outcome instead of reporting a failure that has not happened.
int finish_connect(int fd) {
  pollfd p{fd, POLLOUT, 0};
  int r;
  do {
    r = ::poll(&p, 1, -1);
  } while (r < 0 && errno == EINTR);
  if (r < 0) return -1;
  int err = 0;
  socklen_t len = sizeof err;
  if (::getsockopt(fd, SOL_SOCKET, SO_ERROR, &err, &len) != 0) return -1;
  if (err != 0) {
    errno = err;
    return -1;
  }
  return 0;
}

}  // namespace

SOCKET sock_create() {
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return -1;
  return add(fd);
}

int sock_connect(SOCKET s, std::uint32_t addr, std::uint16_t port) {
  auto e = find(s);
  if (!e) return -1;
  const sockaddr_in sa = make_addr(addr, port);
  if (::connect(e->fd, reinterpret_cast<const sockaddr*>(&sa), sizeof sa) == 0) return 0;
  if (errno == EINTR || errno == EINPROGRESS) return finish_connect(e->fd);
  return -1;
}

int sock_bind(SOCKET s, std::uint32_t addr, std::uint16_t port) {
  auto e = find(s);
  if (!e) return -1;
  const int on = 1;
  ::setsockopt(e->fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
  const sockaddr_in sa = make_addr(addr, port);
  return ::bind(e->fd, reinterpret_cast<const sockaddr*>(&sa), sizeof sa) == 0 ? 0 : -1;
}

int sock_listen(SOCKET s, int backlog) {
  auto e = find(s);
  if (!e) return -1;
  return ::listen(e->fd, backlog) == 0 ? 0 : -1;
}

SOCKET sock_accept(SOCKET s, std::uint32_t* peer_addr, std::uint16_t* peer_port) {
  auto e = find(s);
  if (!e) return -1;
  sockaddr_storage sa{};
  socklen_t len;
  int fd;
  do {
    len = sizeof sa;
    fd = ::accept4(e->fd, reinterpret_cast<sockaddr*>(&sa), &len, SOCK_CLOEXEC);
    // A peer that gave up before we took it is no reason to stop listening.
  } while (fd < 0 && (errno == EINTR || errno == ECONNABORTED) && !e->closed.load());
  if (fd < 0) return -1;
  split_addr(sa, peer_addr, peer_port);
  return add(fd);
}

SOCKET sock_accept_within(SOCKET s, int timeout_ms) {
  auto e = find(s);
  if (!e) return -1;
  // Non-blocking, so a connection that is gone again between the wake-up
  // and the accept sends us back to the wait instead of past the deadline.
  if (!sockets_internal::set_nonblocking(e->fd, true)) return -1;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
  for (;;) {
    const int fd = ::accept4(e->fd, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd >= 0) return add(fd);
    if (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR && errno != ECONNABORTED)
      return -1;
    if (e->closed.load()) return -1;
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) return 0;
    // A shut-down listener reports ready at once; its accept then fails.
    pollfd p{e->fd, POLLIN, 0};
    if (::poll(&p, 1, static_cast<int>(left.count())) < 0 && errno != EINTR) return -1;
  }
}

int sock_local_addr(SOCKET s, std::uint32_t* addr, std::uint16_t* port) {
  auto e = find(s);
  if (!e) return -1;
  sockaddr_storage sa{};
  socklen_t len = sizeof sa;
  if (::getsockname(e->fd, reinterpret_cast<sockaddr*>(&sa), &len) != 0) return -1;
  split_addr(sa, addr, port);
  return 0;
}

long sock_send(SOCKET s, const void* data, std::size_t len) {
  auto e = find(s);
  if (!e) return -1;
  std::lock_guard lock(e->send_mutex);
  if (sockets_internal::tls_of(*e) != nullptr)
    return sockets_internal::tls_send(*e, static_cast<const char*>(data), len);
  const char* p = static_cast<const char*>(data);
  std::size_t left = len;
  while (left > 0) {
    if (e->closed.load()) return -1;
    const ssize_t n = ::send(e->fd, p, left, MSG_NOSIGNAL);
    if (n < 0) {
      if (errno == EINTR) continue;
      return -1;
    }
    p += n;
    left -= static_cast<std::size_t>(n);
  }
  return static_cast<long>(len);
}

long sock_recv(SOCKET s, void* buf, std::size_t len) {
  auto e = find(s);
  if (!e) return -1;
  if (sockets_internal::tls_of(*e) != nullptr) return sockets_internal::tls_recv(*e, buf, len);
  ssize_t n;
  do {
    n = ::recv(e->fd, buf, len, 0);
  } while (n < 0 && errno == EINTR);
  return n < 0 ? -1 : static_cast<long>(n);
}

int sock_shutdown(SOCKET s) {
  auto e = find(s);
  if (!e) return -1;
  e->shut_down.store(true);
  // On Linux this also wakes a thread blocked in accept on a listening
  // socket (accept then fails with EINVAL) and aborts a pending connect.
  return ::shutdown(e->fd, SHUT_RDWR) == 0 ? 0 : -1;
}

int sock_close(SOCKET s) {
  std::shared_ptr<Entry> e;
  {
    std::lock_guard lock(sockets_internal::g_table_mutex);
    auto it = sockets_internal::g_table.find(s);
    if (it == sockets_internal::g_table.end()) return -1;
    e = std::move(it->second);
    sockets_internal::g_table.erase(it);
  }
  e->closed.store(true);
  // Wakes any thread still blocked on it; the descriptor itself is closed
  // when that thread lets go of the entry.
  ::shutdown(e->fd, SHUT_RDWR);
  return 0;
}

void sock_set_nodelay(SOCKET s) {
  auto e = find(s);
  if (!e) return;
  const int on = 1;
  ::setsockopt(e->fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
}
