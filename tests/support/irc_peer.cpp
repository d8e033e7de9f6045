/*
 * Loopback plumbing for protocol tests on top of the platform socket wrappers: a free port, a
 * connected socket pair, a LineSocket that reads on its own thread and splits into lines, a
 * FakeServer that accepts on its own thread into a queue, and an IrcPeer that registers as an IRC
 * client. LineSocket and FakeServer share their state between the background thread and the test
 * thread under one mutex, and notify a condition variable on each change so the deadline-bounded
 * waits wake. Their destructors shut the socket down so the blocked recv or accept returns, then
 * join the thread, then close.
 */
#include "support/irc_peer.h"

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>

namespace {

constexpr std::uint32_t kLoopback = 0x7F000001;

std::chrono::steady_clock::time_point deadline(int timeout_ms) {
  return std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
}

}  // namespace

std::uint16_t free_loopback_port() {
  SocketGuard s(sock_create());
  std::uint16_t port = 0;
  // Binding port 0 lets the system choose one; 0 is returned on any failure. The guard closes the
  // socket on return, so the port is only known free at that moment.
  if (s.get() < 0 || sock_bind(s.get(), kLoopback, 0) != 0) return 0;
  sock_local_addr(s.get(), nullptr, &port);
  return port;
}

bool ipv6_loopback_available() {
  // The socket is only bound, never listened on, and is closed whether or not the bind succeeds.
  const int fd = ::socket(AF_INET6, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return false;
  sockaddr_in6 sa{};
  sa.sin6_family = AF_INET6;
  sa.sin6_addr = in6addr_loopback;
  const bool ok = ::bind(fd, reinterpret_cast<const sockaddr*>(&sa), sizeof sa) == 0;
  ::close(fd);
  return ok;
}

bool make_socket_pair(SOCKET* near_end, SOCKET* far_end) {
  SocketGuard listener(sock_create());
  std::uint16_t port = 0;
  // A backlog of 1 is enough for the single connection made below.
  if (listener.get() < 0 || sock_bind(listener.get(), kLoopback, 0) != 0 ||
      sock_listen(listener.get(), 1) != 0 || sock_local_addr(listener.get(), nullptr, &port) != 0)
    return false;
  SocketGuard near_guard(sock_create());
  // A loopback connect completes against the backlog, before the accept.
  if (near_guard.get() < 0 || sock_connect(near_guard.get(), kLoopback, port) != 0) return false;
  // On return the listener guard closes the listener; the accepted connection is unaffected.
  const SOCKET accepted = sock_accept(listener.get());
  if (accepted < 0) return false;
  *near_end = near_guard.release();
  *far_end = accepted;
  return true;
}

// ---- LineSocket ------------------------------------------------------------

LineSocket::LineSocket(SOCKET s, std::function<void(const std::string&)> hook)
    : sock_(s), hook_(std::move(hook)) {
  // The hook was set in the initializer list, so it is in place before the thread can receive a
  // line.
  thread_ = std::thread([this] { receive_loop(); });
}

LineSocket::~LineSocket() {
  // Shutdown makes the blocked recv return so receive_loop ends; the socket is closed only after
  // the join so the thread never reads a closed descriptor.
  sock_shutdown(sock_);
  if (thread_.joinable()) thread_.join();
  sock_close(sock_);
}

bool LineSocket::send_raw(std::string_view bytes) {
  // True only when the whole buffer went out in one call; a partial send counts as failure.
  return sock_send(sock_, bytes.data(), bytes.size()) == static_cast<long>(bytes.size());
}

void LineSocket::set_line_hook(std::function<void(const std::string&)> hook) {
  std::lock_guard<std::mutex> lock(mutex_);
  hook_ = std::move(hook);
}

void LineSocket::receive_loop() {
  char buffer[4096];
  for (;;) {
    // End of file and error alike end the loop and mark the socket closed.
    const long n = sock_recv(sock_, buffer, sizeof buffer);
    if (n <= 0) break;
    std::vector<std::string> complete;
    std::function<void(const std::string&)> hook;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      // raw_ keeps every byte; partial_ keeps the trailing fragment until its LF arrives. Chunks
      // "PING :a\r\nPI" and "NG :b\n" yield "PING :a" and then "PING :b".
      raw_.append(buffer, static_cast<std::size_t>(n));
      partial_.append(buffer, static_cast<std::size_t>(n));
      for (auto lf = partial_.find('\n'); lf != std::string::npos; lf = partial_.find('\n')) {
        std::string line = partial_.substr(0, lf);
        if (!line.empty() && line.back() == '\r') line.pop_back();
        partial_.erase(0, lf + 1);
        complete.push_back(std::move(line));
      }
      // The hook is copied under the lock and called outside it, so it may send or replace itself
      // without deadlock; a replacement takes effect from the next chunk.
      hook = hook_;
    }
    for (const auto& line : complete) {
      // Each line is stored only after its hook has run, so a waiter that sees a PING line also
      // sees the PONG already sent.
      if (hook) hook(line);
      std::lock_guard<std::mutex> lock(mutex_);
      lines_.push_back(line);
    }
    // One notification per received chunk, however many lines it completed.
    changed_.notify_all();
  }
  {
    std::lock_guard<std::mutex> lock(mutex_);
    closed_ = true;
  }
  changed_.notify_all();
}

std::optional<std::string> LineSocket::wait_line(std::string_view needle, int timeout_ms) {
  std::unique_lock<std::mutex> lock(mutex_);
  std::optional<std::string> found;
  // The predicate rescans from read_pos_ on each wake; a match moves read_pos_ past it, so
  // non-matching lines before it are skipped by later wait_line calls too.
  changed_.wait_until(lock, deadline(timeout_ms), [&] {
    for (std::size_t i = read_pos_; i < lines_.size(); ++i) {
      if (lines_[i].find(needle) != std::string::npos) {
        read_pos_ = i + 1;
        found = lines_[i];
        return true;
      }
    }
    return false;
  });
  return found;
}

bool LineSocket::wait_lines(std::size_t count, int timeout_ms) {
  std::unique_lock<std::mutex> lock(mutex_);
  // Counts every line stored since the last clear, regardless of the read position.
  return changed_.wait_until(lock, deadline(timeout_ms), [&] { return lines_.size() >= count; });
}

bool LineSocket::wait_closed(int timeout_ms) {
  std::unique_lock<std::mutex> lock(mutex_);
  return changed_.wait_until(lock, deadline(timeout_ms), [&] { return closed_; });
}

std::vector<std::string> LineSocket::lines() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return lines_;
}

std::string LineSocket::received() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return raw_;
}

// partial_ and closed_ are kept, so a line split around a clear still completes.
void LineSocket::clear() {
  std::lock_guard<std::mutex> lock(mutex_);
  raw_.clear();
  lines_.clear();
  read_pos_ = 0;
}

// ---- FakeServer ------------------------------------------------------------

FakeServer::FakeServer(std::uint16_t port) {
  listener_ = sock_create();
  // On failure port_ is 0 and no thread starts; the destructor still closes listener_.
  if (listener_ < 0 || sock_bind(listener_, kLoopback, port) != 0 ||
      sock_listen(listener_, 8) != 0 || sock_local_addr(listener_, nullptr, &port_) != 0) {
    port_ = 0;
    return;
  }
  thread_ = std::thread([this] { accept_loop(); });
}

FakeServer::~FakeServer() {
  // Same order as LineSocket: shutdown wakes accept, then join, then close; connections never
  // taken by accept_client are closed here.
  sock_shutdown(listener_);
  if (thread_.joinable()) thread_.join();
  sock_close(listener_);
  for (SOCKET s : pending_) sock_close(s);
}

void FakeServer::accept_loop() {
  for (;;) {
    const SOCKET s = sock_accept(listener_);
    if (s < 0) return;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      pending_.push_back(s);
      // accepted_ also counts connections already taken from the queue.
      ++accepted_;
    }
    changed_.notify_all();
  }
}

SOCKET FakeServer::accept_client(int timeout_ms) {
  std::unique_lock<std::mutex> lock(mutex_);
  // -1 on timeout; a returned socket belongs to the caller.
  if (!changed_.wait_until(lock, deadline(timeout_ms), [&] { return !pending_.empty(); }))
    return -1;
  const SOCKET s = pending_.front();
  pending_.pop_front();
  return s;
}

int FakeServer::accepted() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return accepted_;
}

// ---- IrcPeer ---------------------------------------------------------------

bool IrcPeer::connect(std::uint16_t port, const std::string& nick, int timeout_ms) {
  nick_ = nick;
  SocketGuard s(sock_create());
  if (s.get() < 0 || sock_connect(s.get(), kLoopback, port) != 0) return false;
  // Ownership passes from the guard to the LineSocket.
  socket_ = std::make_unique<LineSocket>(s.release());
  LineSocket* const sock = socket_.get();
  // The hook is set before NICK and USER go out, so a PING during registration is answered; the
  // raw pointer stays valid because the hook runs only on the thread the LineSocket joins before
  // it is destroyed.
  socket_->set_line_hook([sock](const std::string& line) {
    // rfind at position 0 tests for the prefix: "PING :abc" is answered with "PONG :abc".
    if (line.rfind("PING ", 0) == 0) sock->send_line("PONG " + line.substr(5));
  });
  send("NICK " + nick);
  send("USER " + nick + " 0 * :Peer " + nick);
  // The spaces around 001 match the welcome numeric as its own word, not digits inside other text.
  return wait_line(" 001 ", timeout_ms).has_value();
}
