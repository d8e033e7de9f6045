// What the socket files share: the table of handles and the entry behind
// each one.
//
// A handle maps to a shared entry that owns the descriptor. Every call holds a
// reference to the entry for as long as it uses the descriptor, and the
// descriptor is closed only when the last reference goes. So a thread still
// blocked in recv on a socket that another thread has just closed can never
// find its descriptor number handed to a new file or socket meanwhile.
#pragma once

#include <openssl/ssl.h>
#include <unistd.h>

#include <atomic>
#include <cstddef>
#include <memory>
#include <mutex>

#include "platform/platform.h"

namespace sockets_internal {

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
  // Set by sock_shutdown. A connect still under way is not reliably woken
  // by the shutdown itself, so its wait looks here between slices.
  std::atomic<bool> shut_down{false};
  std::mutex tls_mutex;  // guards ssl and every call made on it
  SSL* ssl = nullptr;    // set once the handshake has succeeded
  bool eof = false;      // the peer closed its end: written inside TLS calls
};

std::shared_ptr<Entry> find(SOCKET s);
// Takes ownership of fd: it is closed with the entry.
SOCKET add(int fd);

// Sets or clears O_NONBLOCK; false when the descriptor refused.
bool set_nonblocking(int fd, bool on);

// The entry's TLS object, or null for a clear-text socket.
SSL* tls_of(Entry& e);
// As sock_recv and sock_send, through the entry's TLS object.
long tls_recv(Entry& e, void* buf, std::size_t len);
long tls_send(Entry& e, const char* data, std::size_t len);

}  // namespace sockets_internal
