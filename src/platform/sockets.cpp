// IPv4 TCP sockets behind never-reused handles.
//
// A handle maps to a shared entry that owns the descriptor. Every call holds a
// reference to the entry for as long as it uses the descriptor, and the
// descriptor is closed only when the last reference goes. So a thread still
// blocked in recv on a socket that another thread has just closed can never
// find its descriptor number handed to a new file or socket meanwhile.
//
// A socket may be switched to TLS once it is connected. From then on its
// descriptor is non-blocking and every TLS call on it is made under the
// entry's TLS lock, so the reader and a sending thread never run inside the
// same TLS object at once; each waits for its descriptor outside the lock.
#include <arpa/inet.h>
#include <fcntl.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <openssl/err.h>
#include <openssl/ssl.h>
#include <openssl/x509v3.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <climits>
#include <cstdio>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>

#include "platform/platform.h"

namespace {

struct Entry {
  explicit Entry(int descriptor) : fd(descriptor) {}
  ~Entry() {
    if (ssl != nullptr) SSL_free(ssl);
    ::close(fd);
  }
  Entry(const Entry&) = delete;
  Entry& operator=(const Entry&) = delete;

  const int fd;
  std::mutex send_mutex;  // one whole sock_send at a time
  std::atomic<bool> closed{false};
  std::mutex tls_mutex;  // guards ssl and every call made on it
  SSL* ssl = nullptr;    // set once the handshake has succeeded
  bool eof = false;      // the peer closed its end: written inside TLS calls
};

// Worker threads end with the process, wherever they are: one may still
// close its socket while the process exits, so the table (and its lock) is
// never destroyed.
std::mutex& g_table_mutex = *new std::mutex();
std::unordered_map<SOCKET, std::shared_ptr<Entry>>& g_table =
    *new std::unordered_map<SOCKET, std::shared_ptr<Entry>>();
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

// --- TLS -------------------------------------------------------------------

// How long a TLS call waits for its descriptor before trying again: data the
// other thread's call has already taken in is found on the next try.
constexpr int kTlsPollMs = 200;
constexpr auto kHandshakeTimeout = std::chrono::seconds(30);

void wait_fd(int fd, short events, int timeout_ms) {
  pollfd p{fd, events, 0};
  // A shut-down socket reports ready at once, which ends every wait.
  (void)::poll(&p, 1, timeout_ms);
}

bool would_block() {
  return errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR;
}

// OpenSSL's own socket BIO writes with write(), which raises SIGPIPE when the
// server has gone; this one sends with MSG_NOSIGNAL, as sock_send does.
int bio_write(BIO* b, const char* data, int len) {
  BIO_clear_retry_flags(b);
  auto* e = static_cast<Entry*>(BIO_get_data(b));
  const ssize_t n = ::send(e->fd, data, static_cast<std::size_t>(len), MSG_NOSIGNAL);
  if (n < 0) {
    if (would_block()) BIO_set_retry_write(b);
    return -1;
  }
  return static_cast<int>(n);
}

int bio_read(BIO* b, char* data, int len) {
  BIO_clear_retry_flags(b);
  auto* e = static_cast<Entry*>(BIO_get_data(b));
  const ssize_t n = ::recv(e->fd, data, static_cast<std::size_t>(len), 0);
  if (n < 0) {
    if (would_block()) BIO_set_retry_read(b);
    return -1;
  }
  if (n == 0) e->eof = true;
  return static_cast<int>(n);
}

long bio_ctrl(BIO* b, int cmd, long, void*) {
  switch (cmd) {
    case BIO_CTRL_FLUSH:
      return 1;
    case BIO_CTRL_EOF:
      return static_cast<Entry*>(BIO_get_data(b))->eof ? 1 : 0;
    default:
      return 0;
  }
}

BIO_METHOD* socket_bio_method() {
  // Made once and kept for the whole run.
  static BIO_METHOD* const method = [] {
    BIO_METHOD* m = BIO_meth_new(BIO_get_new_index() | BIO_TYPE_SOURCE_SINK, "quorvi socket");
    if (m != nullptr) {
      BIO_meth_set_write(m, bio_write);
      BIO_meth_set_read(m, bio_read);
      BIO_meth_set_ctrl(m, bio_ctrl);
    }
    return m;
  }();
  return method;
}

std::string verify_reason(long result) {
  switch (result) {
    case X509_V_ERR_DEPTH_ZERO_SELF_SIGNED_CERT:
    case X509_V_ERR_SELF_SIGNED_CERT_IN_CHAIN:
      return "self-signed";
    case X509_V_ERR_UNABLE_TO_GET_ISSUER_CERT_LOCALLY:
    case X509_V_ERR_UNABLE_TO_GET_ISSUER_CERT:
    case X509_V_ERR_UNABLE_TO_VERIFY_LEAF_SIGNATURE:
      return "unknown issuer";
    case X509_V_ERR_HOSTNAME_MISMATCH:
    case X509_V_ERR_IP_ADDRESS_MISMATCH:
      return "host name mismatch";
    case X509_V_ERR_CERT_HAS_EXPIRED:
      return "expired";
    case X509_V_ERR_CERT_NOT_YET_VALID:
      return "not yet valid";
    case X509_V_ERR_CERT_REVOKED:
      return "revoked";
    default:
      return X509_verify_cert_error_string(result);
  }
}

std::string handshake_failure(SSL* ssl, const std::string& host, bool verify, bool eof) {
  if (verify) {
    const long result = SSL_get_verify_result(ssl);
    if (result != X509_V_OK)
      return "TLS: certificate for " + host + " is not trusted (" + verify_reason(result) + ")";
  }
  const unsigned long code = ERR_peek_last_error();
  const char* reason = code != 0 ? ERR_reason_error_string(code) : nullptr;
  if (reason != nullptr) return "TLS: handshake with " + host + " failed (" + reason + ")";
  return "TLS: handshake with " + host + " failed (" +
         (eof ? "connection closed" : "connection lost") + ")";
}

SSL* tls_of(Entry& e) {
  std::lock_guard lock(e.tls_mutex);
  return e.ssl;
}

long tls_recv(Entry& e, void* buf, std::size_t len) {
  const int want = static_cast<int>(std::min<std::size_t>(len, INT_MAX));
  for (;;) {
    short events = 0;
    {
      std::lock_guard lock(e.tls_mutex);
      ERR_clear_error();
      const int n = SSL_read(e.ssl, buf, want);
      if (n > 0) return n;
      const int err = SSL_get_error(e.ssl, n);
      if (err == SSL_ERROR_WANT_READ) {
        events = POLLIN;
      } else if (err == SSL_ERROR_WANT_WRITE) {
        events = POLLOUT;
      } else {
        // As recv: 0 when the server closed the connection, -1 otherwise.
        return err == SSL_ERROR_ZERO_RETURN || e.eof ? 0 : -1;
      }
    }
    if (e.closed.load()) return -1;
    wait_fd(e.fd, events, kTlsPollMs);
  }
}

// Called with the send lock held, so the line goes out whole.
long tls_send(Entry& e, const char* data, std::size_t len) {
  std::size_t done = 0;
  while (done < len) {
    // A retry after a wait must offer the same bytes again.
    const int piece = static_cast<int>(std::min<std::size_t>(len - done, 16384));
    short events = 0;
    {
      std::lock_guard lock(e.tls_mutex);
      ERR_clear_error();
      const int n = SSL_write(e.ssl, data + done, piece);
      if (n > 0) {
        done += static_cast<std::size_t>(n);
        continue;
      }
      const int err = SSL_get_error(e.ssl, n);
      if (err == SSL_ERROR_WANT_WRITE) {
        events = POLLOUT;
      } else if (err == SSL_ERROR_WANT_READ) {
        events = POLLIN;
      } else {
        return -1;
      }
    }
    if (e.closed.load()) return -1;
    wait_fd(e.fd, events, events == POLLIN ? 20 : kTlsPollMs);
  }
  return static_cast<long>(len);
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

SOCKET sock_accept_within(SOCKET s, int timeout_ms) {
  auto e = find(s);
  if (!e) return -1;
  // Non-blocking, so a connection that is gone again between the wake-up
  // and the accept sends us back to the wait instead of past the deadline.
  const int flags = ::fcntl(e->fd, F_GETFL);
  if (flags < 0 || ::fcntl(e->fd, F_SETFL, flags | O_NONBLOCK) != 0) return -1;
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
  if (tls_of(*e) != nullptr) return tls_send(*e, static_cast<const char*>(data), len);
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
  if (tls_of(*e) != nullptr) return tls_recv(*e, buf, len);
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

int sock_start_tls(SOCKET s, const std::string& host_name, bool verify, const std::string& ca_file,
                   std::string* error) {
  auto fail = [error](std::string text) {
    if (error != nullptr) *error = std::move(text);
    return -1;
  };
  auto e = find(s);
  if (!e) return fail("TLS: no connection");
  if (tls_of(*e) != nullptr) return 0;
  std::unique_ptr<SSL_CTX, decltype(&SSL_CTX_free)> ctx(SSL_CTX_new(TLS_client_method()),
                                                        SSL_CTX_free);
  BIO_METHOD* const method = socket_bio_method();
  if (!ctx || method == nullptr) return fail("TLS: cannot be set up");
  SSL_CTX_set_min_proto_version(ctx.get(), TLS1_2_VERSION);
  // A server that drops the connection without a closing alert is reported
  // as closed, as a plain connection would be.
  SSL_CTX_set_options(ctx.get(), SSL_OP_IGNORE_UNEXPECTED_EOF);
  if (verify) {
    SSL_CTX_set_default_verify_paths(ctx.get());
    if (!ca_file.empty() && SSL_CTX_load_verify_locations(ctx.get(), ca_file.c_str(), nullptr) != 1)
      return fail("TLS: cannot read the certificate file " + ca_file);
    SSL_CTX_set_verify(ctx.get(), SSL_VERIFY_PEER, nullptr);
  } else {
    SSL_CTX_set_verify(ctx.get(), SSL_VERIFY_NONE, nullptr);
  }

  std::unique_ptr<SSL, decltype(&SSL_free)> ssl(SSL_new(ctx.get()), SSL_free);
  if (!ssl) return fail("TLS: cannot be set up");
  in_addr ip{};
  if (::inet_pton(AF_INET, host_name.c_str(), &ip) == 1) {
    X509_VERIFY_PARAM_set1_ip_asc(SSL_get0_param(ssl.get()), host_name.c_str());
  } else {
    SSL_set_hostflags(ssl.get(), X509_CHECK_FLAG_NO_PARTIAL_WILDCARDS);
    SSL_set1_host(ssl.get(), host_name.c_str());
    SSL_set_tlsext_host_name(ssl.get(), host_name.c_str());
  }
  BIO* bio = BIO_new(method);
  if (bio == nullptr) return fail("TLS: cannot be set up");
  BIO_set_data(bio, e.get());
  BIO_set_init(bio, 1);
  SSL_set_bio(ssl.get(), bio, bio);  // the TLS object owns it from here on

  // Every wait is a poll, so a shut-down socket ends the handshake at once.
  const int flags = ::fcntl(e->fd, F_GETFL);
  if (flags < 0 || ::fcntl(e->fd, F_SETFL, flags | O_NONBLOCK) != 0)
    return fail("TLS: cannot be set up");
  const auto deadline = std::chrono::steady_clock::now() + kHandshakeTimeout;
  for (;;) {
    ERR_clear_error();
    const int r = SSL_connect(ssl.get());
    if (r == 1) break;
    const int err = SSL_get_error(ssl.get(), r);
    const short events =
        err == SSL_ERROR_WANT_READ ? POLLIN : (err == SSL_ERROR_WANT_WRITE ? POLLOUT : 0);
    if (events == 0 || e->closed.load())
      return fail(handshake_failure(ssl.get(), host_name, verify, e->eof));
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) return fail("TLS: handshake with " + host_name + " timed out");
    wait_fd(e->fd, events, static_cast<int>(std::min<long long>(left.count(), 1000)));
  }
  std::lock_guard lock(e->tls_mutex);
  e->ssl = ssl.release();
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
