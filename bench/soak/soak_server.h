// The IRC server of the soak: one client at a time on a free loopback port.
// It welcomes whoever registers, confirms every JOIN the client sends as a
// server would, passes the client's PONGs and DCC offers to the driver, and
// can drop the connection to play a lost server.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <thread>

#include "support/irc_peer.h"

namespace soak {

// One client connection: its lines go to `on_line` on a thread of its own,
// from the first byte on.
class ClientLink {
 public:
  ClientLink(SOCKET s, std::function<void(ClientLink*, const std::string&)> on_line);
  ~ClientLink();
  ClientLink(const ClientLink&) = delete;
  ClientLink& operator=(const ClientLink&) = delete;
  bool send_raw(std::string_view bytes);
  bool send_line(const std::string& line) { return send_raw(line + "\r\n"); }

 private:
  SOCKET sock_;
  std::thread thread_;
};

class SoakServer {
 public:
  SoakServer();
  ~SoakServer();
  SoakServer(const SoakServer&) = delete;
  SoakServer& operator=(const SoakServer&) = delete;

  std::uint16_t port() const { return listener_->port(); }
  // Registrations so far: one per connection the client completed.
  int registrations() const;
  // Waits until more than `seen` registrations have happened.
  bool wait_registration(int seen, int timeout_ms);
  // Waits until the current connection has confirmed `count` JOINs.
  bool wait_joins(int count, int timeout_ms);

  // Bytes as they are, for batches of whole lines (each ending in CR LF).
  bool send_raw(std::string_view bytes);
  bool say(const std::string& line) { return send_raw(line + "\r\n"); }
  // Sends PING with a token of its own and waits for its PONG: the reader
  // has then handled every line sent before it.
  bool round_trip(int timeout_ms);
  // The same in two steps: the token of the PING sent (empty when it could
  // not be sent), and the wait for its PONG.
  std::string ping();
  bool wait_pong(const std::string& token, int timeout_ms);
  // The next DCC offer the client sent ("DCC SEND name addr port size").
  std::optional<std::string> wait_offer(int timeout_ms);
  // Ends the client's connection from the server's side.
  void drop();

 private:
  void accept_loop();
  void on_line(ClientLink* from, const std::string& line);

  std::unique_ptr<FakeServer> listener_;
  mutable std::mutex mutex_;
  std::condition_variable changed_;
  // Shared, so a send in progress keeps its link even when the client
  // reconnects meanwhile.
  std::shared_ptr<ClientLink> client_;
  std::string nick_;
  int registrations_ = 0;
  int joins_ = 0;
  bool welcomed_ = false;
  unsigned next_token_ = 0;
  std::set<std::string> pongs_;
  std::deque<std::string> offers_;
  bool stopping_ = false;
  std::thread thread_;
};

}  // namespace soak
