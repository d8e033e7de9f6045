// TLS on a connected socket, OpenSSL doing the work.
//
// A socket may be switched to TLS once it is connected. From then on its
// descriptor is non-blocking and every TLS call on it is made under the
// entry's TLS lock, so the reader and a sending thread never run inside the
// same TLS object at once; each waits for its descriptor outside the lock.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <openssl/err.h>
#include <openssl/ssl.h>
#include <openssl/x509v3.h>
#include <poll.h>
#include <sys/socket.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <climits>
#include <memory>
#include <mutex>
#include <string>

#include "platform/platform.h"
#include "platform/sockets_internal.h"

namespace sockets_internal {
namespace {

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

}  // namespace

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

}  // namespace sockets_internal

using sockets_internal::Entry;

namespace {

using ContextPtr = std::unique_ptr<SSL_CTX, decltype(&SSL_CTX_free)>;

// A key file that asks for a passphrase fails instead: OpenSSL would
// otherwise prompt on the terminal, from a worker thread.
int no_passphrase(char*, int, int, void*) {
  return 0;
}

// The key just refused belongs to another certificate.
bool key_mismatch(unsigned long code) {
  return ERR_GET_LIB(code) == ERR_LIB_X509 && (ERR_GET_REASON(code) == X509_R_KEY_VALUES_MISMATCH ||
                                               ERR_GET_REASON(code) == X509_R_KEY_TYPE_MISMATCH);
}

// Offers the certificate (with any chain after it) and the private key in
// one PEM file; empty when they are in place, else the reason.
std::string use_client_certificate(SSL_CTX* ctx, const std::string& file) {
  const std::string prefix = "TLS: cannot use the client certificate " + file;
  SSL_CTX_set_default_passwd_cb(ctx, no_passphrase);
  ERR_clear_error();
  std::string problem;
  if (SSL_CTX_use_certificate_chain_file(ctx, file.c_str()) != 1) {
    problem = "no certificate can be read from it";
  } else if (SSL_CTX_use_PrivateKey_file(ctx, file.c_str(), SSL_FILETYPE_PEM) != 1) {
    // A key of another certificate is refused as it is loaded.
    problem = key_mismatch(ERR_peek_last_error())
                  ? "its private key does not match the certificate"
                  : "no private key in it, or one protected by a passphrase";
  } else if (SSL_CTX_check_private_key(ctx) != 1) {
    problem = "its private key does not match the certificate";
  }
  ERR_clear_error();
  return problem.empty() ? problem : prefix + " (" + problem + ")";
}

// The context for one connection: empty *error when it is ready.
ContextPtr make_context(const TlsClientOptions& options, std::string* error) {
  ContextPtr ctx(SSL_CTX_new(TLS_client_method()), SSL_CTX_free);
  if (!ctx) {
    *error = "TLS: cannot be set up";
    return ctx;
  }
  SSL_CTX_set_min_proto_version(ctx.get(), TLS1_2_VERSION);
  // A server that drops the connection without a closing alert is reported
  // as closed, as a plain connection would be.
  SSL_CTX_set_options(ctx.get(), SSL_OP_IGNORE_UNEXPECTED_EOF);
  if (options.verify) {
    SSL_CTX_set_default_verify_paths(ctx.get());
    if (!options.ca_file.empty() &&
        SSL_CTX_load_verify_locations(ctx.get(), options.ca_file.c_str(), nullptr) != 1) {
      *error = "TLS: cannot read the certificate file " + options.ca_file;
      return ctx;
    }
    SSL_CTX_set_verify(ctx.get(), SSL_VERIFY_PEER, nullptr);
  } else {
    SSL_CTX_set_verify(ctx.get(), SSL_VERIFY_NONE, nullptr);
  }
  if (!options.client_cert.empty()) *error = use_client_certificate(ctx.get(), options.client_cert);
  return ctx;
}

// The certificate must name the host. An address is checked against the
// certificate's IP entries and, having no name, is not sent as the server
// name indication.
void aim_at_host(SSL* ssl, const std::string& host_name) {
  in_addr ip4{};
  in6_addr ip6{};
  if (::inet_pton(AF_INET, host_name.c_str(), &ip4) == 1 ||
      ::inet_pton(AF_INET6, host_name.c_str(), &ip6) == 1) {
    X509_VERIFY_PARAM_set1_ip_asc(SSL_get0_param(ssl), host_name.c_str());
  } else {
    SSL_set_hostflags(ssl, X509_CHECK_FLAG_NO_PARTIAL_WILDCARDS);
    SSL_set1_host(ssl, host_name.c_str());
    SSL_set_tlsext_host_name(ssl, host_name.c_str());
  }
}

// Runs the client's side of the handshake on the non-blocking socket;
// empty when it succeeded, else the reason.
std::string run_handshake(Entry& e, SSL* ssl, const TlsClientOptions& options) {
  const std::string& host = options.host_name;
  const auto deadline = std::chrono::steady_clock::now() + sockets_internal::kHandshakeTimeout;
  for (;;) {
    ERR_clear_error();
    const int r = SSL_connect(ssl);
    if (r == 1) return {};
    const int err = SSL_get_error(ssl, r);
    const short events =
        err == SSL_ERROR_WANT_READ ? POLLIN : (err == SSL_ERROR_WANT_WRITE ? POLLOUT : 0);
    if (events == 0 || e.closed.load())
      return sockets_internal::handshake_failure(ssl, host, options.verify, e.eof);
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) return "TLS: handshake with " + host + " timed out";
    sockets_internal::wait_fd(e.fd, events,
                              static_cast<int>(std::min<long long>(left.count(), 1000)));
  }
}

}  // namespace

int sock_start_tls(SOCKET s, const TlsClientOptions& options, std::string* error) {
  auto fail = [error](std::string text) {
    if (error != nullptr) *error = std::move(text);
    return -1;
  };
  auto e = sockets_internal::find(s);
  if (!e) return fail("TLS: no connection");
  if (sockets_internal::tls_of(*e) != nullptr) return 0;
  BIO_METHOD* const method = sockets_internal::socket_bio_method();
  if (method == nullptr) return fail("TLS: cannot be set up");
  std::string problem;
  ContextPtr ctx = make_context(options, &problem);
  if (!problem.empty()) return fail(problem);

  std::unique_ptr<SSL, decltype(&SSL_free)> ssl(SSL_new(ctx.get()), SSL_free);
  if (!ssl) return fail("TLS: cannot be set up");
  aim_at_host(ssl.get(), options.host_name);
  BIO* bio = BIO_new(method);
  if (bio == nullptr) return fail("TLS: cannot be set up");
  BIO_set_data(bio, e.get());
  BIO_set_init(bio, 1);
  SSL_set_bio(ssl.get(), bio, bio);  // the TLS object owns it from here on

  // Every wait is a poll, so a shut-down socket ends the handshake at once.
  if (!sockets_internal::set_nonblocking(e->fd, true)) return fail("TLS: cannot be set up");
  problem = run_handshake(*e, ssl.get(), options);
  if (!problem.empty()) return fail(problem);
  std::lock_guard lock(e->tls_mutex);
  e->ssl = ssl.release();
  return 0;
}

int sock_start_tls(SOCKET s, const std::string& host_name, bool verify, const std::string& ca_file,
                   std::string* error) {
  TlsClientOptions options;
  options.host_name = host_name;
  options.verify = verify;
  options.ca_file = ca_file;
  return sock_start_tls(s, options, error);
}
