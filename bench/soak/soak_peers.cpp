/*
 * Loopback DCC peers: a watchdog that shuts a socket down when its time runs out, a listener on a
 * loopback port, reproducible file contents, and a sender and a receiver that trade four-byte
 * big-endian running totals as acknowledgements. send_file and receive_file each arm a
 * ShutdownAfter for their whole exchange, so a stalled peer makes the blocked call return and the
 * transfer report failure.
 */
#include "soak/soak_peers.h"

#include <chrono>

namespace soak {

namespace {

// Reads four bytes most significant first, e.g. 00 00 13 88 gives 5000: the order receive_file
// writes its acknowledgements in.
std::uint32_t big_endian(const unsigned char* b) {
  return static_cast<std::uint32_t>(b[0]) << 24 | static_cast<std::uint32_t>(b[1]) << 16 |
         static_cast<std::uint32_t>(b[2]) << 8 | static_cast<std::uint32_t>(b[3]);
}

}  // namespace

ShutdownAfter::ShutdownAfter(SOCKET s, int timeout_ms) {
  thread_ = std::thread([this, s, timeout_ms] {
    std::unique_lock lock(mutex_);
    // wait_for returns false only when the time ran out with disarmed_ still false; the predicate
    // also catches a disarm that came before the wait began.
    if (!done_.wait_for(lock, std::chrono::milliseconds(timeout_ms), [&] { return disarmed_; }))
      sock_shutdown(s);
  });
}

// Disarming under the lock and then joining means the watchdog thread has ended before the mutex
// and condition variable it uses are destroyed.
ShutdownAfter::~ShutdownAfter() {
  {
    std::lock_guard lock(mutex_);
    disarmed_ = true;
  }
  done_.notify_all();
  thread_.join();
}

Listener::Listener() {
  sock_ = sock_create();
  // Binding to port 0 and reading the local address back gives the port actually taken; any failed
  // step leaves port_ at 0, which callers check.
  if (sock_ <= 0 || sock_bind(sock_, kLoopback, 0) != 0 || sock_listen(sock_, 1) != 0 ||
      sock_local_addr(sock_, nullptr, &port_) != 0)
    port_ = 0;
}

Listener::~Listener() {
  if (sock_ > 0) sock_close(sock_);
}

SOCKET Listener::accept(int timeout_ms) {
  return sock_ > 0 ? sock_accept_within(sock_, timeout_ms) : -1;
}

std::string file_content(int index, std::size_t size) {
  std::string bytes(size, '\0');
  // A 32-bit xorshift stream seeded from the index; each byte is the low eight bits of the next
  // state, so the same index and size always give the same bytes.
  std::uint32_t x = 2463534242u + static_cast<std::uint32_t>(index);
  for (char& c : bytes) {
    x ^= x << 13;
    x ^= x >> 17;
    x ^= x << 5;
    c = static_cast<char>(x);
  }
  return bytes;
}

bool send_file(SOCKET s, const std::string& content, int timeout_ms) {
  ShutdownAfter limit(s, timeout_ms);
  sock_set_nodelay(s);
  if (sock_send(s, content.data(), content.size()) != static_cast<long>(content.size()))
    return false;
  // The receiver acknowledges its running total after each piece it reads.
  unsigned char ack[4];
  std::size_t have = 0;
  for (;;) {
    const long n = sock_recv(s, ack + have, sizeof ack - have);
    if (n <= 0) return false;
    have += static_cast<std::size_t>(n);
    // Acknowledgements may arrive split over reads; have gathers four bytes before one is judged.
    if (have < sizeof ack) continue;
    have = 0;
    // Totals below the size are read and dropped, e.g. 5000 bytes read as 4096 and 904 bring
    // acknowledgements 4096 and 5000, and only the second ends the wait.
    if (big_endian(ack) == static_cast<std::uint32_t>(content.size())) return true;
  }
}

std::optional<std::string> receive_file(std::uint16_t port, std::size_t size, int timeout_ms) {
  SocketGuard s(sock_create());
  if (s.get() <= 0 || sock_connect(s.get(), kLoopback, port) != 0) return std::nullopt;
  ShutdownAfter limit(s.get(), timeout_ms);
  sock_set_nodelay(s.get());
  std::string got;
  char buffer[4096];
  while (got.size() < size) {
    const long n = sock_recv(s.get(), buffer, sizeof buffer);
    if (n <= 0) return std::nullopt;
    got.append(buffer, static_cast<std::size_t>(n));
    // Each read is acknowledged with the running total so far, truncated to 32 bits.
    const auto total = static_cast<std::uint32_t>(got.size());
    const unsigned char ack[4] = {
        static_cast<unsigned char>(total >> 24), static_cast<unsigned char>(total >> 16),
        static_cast<unsigned char>(total >> 8), static_cast<unsigned char>(total)};
    if (sock_send(s.get(), ack, sizeof ack) != 4) return std::nullopt;
  }
  return got;
}

}  // namespace soak
