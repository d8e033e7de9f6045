// Raw peers for protocol tests over loopback: a socket read line by line on
// its own thread, a one-port fake server, socket pairs and a scripted IRC
// client. Every wait is bounded.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "platform/platform.h"

// A free loopback port: bound, read back and released again.
std::uint16_t free_loopback_port();

// True when this host has the IPv6 loopback address ::1 (a sandbox or a
// host booted without IPv6 may not).
bool ipv6_loopback_available();

// Two connected loopback sockets; false when none could be made.
bool make_socket_pair(SOCKET* near_end, SOCKET* far_end);

// Owns a socket and collects what arrives on it. Lines end in LF; a CR
// before the LF is removed.
class LineSocket {
 public:
  // `hook` as set_line_hook, in place before the first line can arrive.
  explicit LineSocket(SOCKET s, std::function<void(const std::string&)> hook = nullptr);
  ~LineSocket();
  LineSocket(const LineSocket&) = delete;
  LineSocket& operator=(const LineSocket&) = delete;

  SOCKET get() const { return sock_; }
  bool send_raw(std::string_view bytes);
  bool send_line(std::string_view line) { return send_raw(std::string(line) + "\r\n"); }

  // The first line at or after the read position that contains `needle`;
  // the read position moves past it. nullopt after timeout_ms.
  std::optional<std::string> wait_line(std::string_view needle, int timeout_ms = 5000);
  // True once at least `count` lines have arrived.
  bool wait_lines(std::size_t count, int timeout_ms = 5000);
  // True once the other end has closed the connection.
  bool wait_closed(int timeout_ms = 5000);

  std::vector<std::string> lines() const;
  std::string received() const;  // every byte, as it came
  // Forgets what has arrived so far.
  void clear();

  // Called on the receiving thread with each complete line, before it is
  // stored (an IRC client answers PING there).
  void set_line_hook(std::function<void(const std::string&)> hook);

 private:
  void receive_loop();

  SOCKET sock_;
  mutable std::mutex mutex_;
  std::condition_variable changed_;
  std::string raw_;
  std::string partial_;
  std::vector<std::string> lines_;
  std::size_t read_pos_ = 0;
  bool closed_ = false;
  std::function<void(const std::string&)> hook_;
  std::thread thread_;
};

// A listening socket on a free loopback port that accepts connections on
// its own thread.
class FakeServer {
 public:
  // On `port`, or on a free one when it is 0; port() is 0 when the port
  // could not be had.
  explicit FakeServer(std::uint16_t port = 0);
  ~FakeServer();
  FakeServer(const FakeServer&) = delete;
  FakeServer& operator=(const FakeServer&) = delete;

  std::uint16_t port() const { return port_; }
  std::string port_text() const { return std::to_string(port_); }
  // The next accepted connection (the caller owns it), or -1 after timeout.
  SOCKET accept_client(int timeout_ms = 5000);
  // Number of connections accepted so far.
  int accepted() const;

 private:
  void accept_loop();

  SOCKET listener_ = -1;
  std::uint16_t port_ = 0;
  mutable std::mutex mutex_;
  std::condition_variable changed_;
  std::deque<SOCKET> pending_;
  int accepted_ = 0;
  std::thread thread_;
};

// An IRC client driven by the test: registers, sends raw lines and waits
// for lines; it answers the server's PING by itself.
class IrcPeer {
 public:
  IrcPeer() = default;
  // Connects to 127.0.0.1:port and registers `nick`; false when the server
  // does not welcome it in time.
  bool connect(std::uint16_t port, const std::string& nick, int timeout_ms = 5000);
  bool send(std::string_view line) { return socket_ && socket_->send_line(line); }
  std::optional<std::string> wait_line(std::string_view needle, int timeout_ms = 5000) {
    return socket_ ? socket_->wait_line(needle, timeout_ms) : std::nullopt;
  }
  const std::string& nick() const { return nick_; }
  LineSocket* socket() { return socket_.get(); }

 private:
  std::string nick_;
  std::unique_ptr<LineSocket> socket_;
};
