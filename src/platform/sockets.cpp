// IPv4 TCP sockets behind never-reused handles.
//
// A handle maps to a shared entry that owns the descriptor. Every call holds a
// reference to the entry for as long as it uses the descriptor, and the
// descriptor is closed only when the last reference goes. So a thread still
// blocked in recv on a socket that another thread has just closed can never
// find its descriptor number handed to a new file or socket meanwhile.
#include <arpa/inet.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <memory>
#include <mutex>
#include <unordered_map>

#include "platform/platform.h"

namespace {

struct Entry {
  explicit Entry(int descriptor) : fd(descriptor) {}
  ~Entry() { ::close(fd); }
  Entry(const Entry&) = delete;
  Entry& operator=(const Entry&) = delete;

  const int fd;
  std::mutex send_mutex;  // one whole sock_send at a time
  std::atomic<bool> closed{false};
};

std::mutex g_table_mutex;
std::unordered_map<SOCKET, std::shared_ptr<Entry>> g_table;
SOCKET g_next_handle = 1;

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

sockaddr_in make_addr(std::uint32_t addr, std::uint16_t port) {
  sockaddr_in sa{};
  sa.sin_family = AF_INET;
  sa.sin_addr.s_addr = htonl(addr);
  sa.sin_port = htons(port);
  return sa;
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
  sockaddr_in sa{};
  socklen_t len = sizeof sa;
  int fd;
  do {
    len = sizeof sa;
    fd = ::accept4(e->fd, reinterpret_cast<sockaddr*>(&sa), &len, SOCK_CLOEXEC);
    // A peer that gave up before we took it is no reason to stop listening.
  } while (fd < 0 && (errno == EINTR || errno == ECONNABORTED) && !e->closed.load());
  if (fd < 0) return -1;
  if (peer_addr != nullptr) *peer_addr = ntohl(sa.sin_addr.s_addr);
  if (peer_port != nullptr) *peer_port = ntohs(sa.sin_port);
  return add(fd);
}

int sock_local_addr(SOCKET s, std::uint32_t* addr, std::uint16_t* port) {
  auto e = find(s);
  if (!e) return -1;
  sockaddr_in sa{};
  socklen_t len = sizeof sa;
  if (::getsockname(e->fd, reinterpret_cast<sockaddr*>(&sa), &len) != 0) return -1;
  if (addr != nullptr) *addr = ntohl(sa.sin_addr.s_addr);
  if (port != nullptr) *port = ntohs(sa.sin_port);
  return 0;
}

long sock_send(SOCKET s, const void* data, std::size_t len) {
  auto e = find(s);
  if (!e) return -1;
  std::lock_guard lock(e->send_mutex);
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
  ssize_t n;
  do {
    n = ::recv(e->fd, buf, len, 0);
  } while (n < 0 && errno == EINTR);
  return n < 0 ? -1 : static_cast<long>(n);
}

int sock_shutdown(SOCKET s) {
  auto e = find(s);
  if (!e) return -1;
  // On Linux this also wakes a thread blocked in accept on a listening
  // socket (accept then fails with EINVAL) and aborts a pending connect.
  return ::shutdown(e->fd, SHUT_RDWR) == 0 ? 0 : -1;
}

int sock_close(SOCKET s) {
  std::shared_ptr<Entry> e;
  {
    std::lock_guard lock(g_table_mutex);
    auto it = g_table.find(s);
    if (it == g_table.end()) return -1;
    e = std::move(it->second);
    g_table.erase(it);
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
