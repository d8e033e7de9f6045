/*
 * Runs the soak's IRC server: a listener thread accepts one client at a time and gives each a
 * ClientLink, whose own thread cuts the byte stream into lines and hands them to on_line. on_line
 * works under the single mutex. It answers PING, registration and JOIN, records PONG tokens and
 * DCC offers, and notifies changed_, which every wait_ method blocks on until a deadline. A new
 * connection or drop() replaces the current link and resets the welcome flag and the join count,
 * while registrations keep counting across connections. Sends copy the shared link pointer and
 * write outside the lock.
 */
#include "soak/soak_server.h"

#include <chrono>

namespace soak {

namespace {

// An absolute steady-clock time for wait_until, so spurious wakeups never stretch the total wait
// beyond timeout_ms.
std::chrono::steady_clock::time_point deadline(int timeout_ms) {
  return std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
}

}  // namespace

ClientLink::ClientLink(SOCKET s, std::function<void(ClientLink*, const std::string&)> on_line)
    : sock_(s) {
  // The reader starts inside the constructor and runs until recv returns zero or an error; the
  // destructor forces that with a shutdown.
  thread_ = std::thread([this, on_line = std::move(on_line)] {
    std::string partial;
    char buffer[4096];
    for (;;) {
      const long n = sock_recv(sock_, buffer, sizeof buffer);
      if (n <= 0) return;
      partial.append(buffer, static_cast<std::size_t>(n));
      // One recv may hold several lines or only part of one. Each complete line is cut at its LF,
      // loses a trailing CR, and is delivered; the rest waits in partial. For example, "A\r\nB"
      // delivers "A" and keeps "B".
      for (auto lf = partial.find('\n'); lf != std::string::npos; lf = partial.find('\n')) {
        std::string line = partial.substr(0, lf);
        partial.erase(0, lf + 1);
        if (!line.empty() && line.back() == '\r') line.pop_back();
        on_line(this, line);
      }
    }
  });
}

// Shutdown wakes the reader blocked in recv, join waits for it to finish, and only then is the
// socket closed, so the thread never reads a closed descriptor.
ClientLink::~ClientLink() {
  sock_shutdown(sock_);
  thread_.join();
  sock_close(sock_);
}

bool ClientLink::send_raw(std::string_view bytes) {
  return sock_send(sock_, bytes.data(), bytes.size()) == static_cast<long>(bytes.size());
}

SoakServer::SoakServer() : listener_(std::make_unique<FakeServer>(0)) {
  thread_ = std::thread([this] { accept_loop(); });
}

// The accept loop stops first, noticing within about 200 ms, so no new link can appear while the
// current one is dropped.
SoakServer::~SoakServer() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  thread_.join();
  drop();
}

void SoakServer::accept_loop() {
  for (;;) {
    {
      std::lock_guard lock(mutex_);
      if (stopping_) return;
    }
    // Waits at most 200 ms, so stopping_ is checked about five times a second; a negative socket
    // means nobody connected in that time.
    const SOCKET s = listener_->accept_client(200);
    if (s < 0) continue;
    std::shared_ptr<ClientLink> old;
    {
      std::lock_guard lock(mutex_);
      old = std::move(client_);
      welcomed_ = false;
      joins_ = 0;
      // Its lines wait for this lock, so none is handled before it is the
      // current client.
      client_ = std::make_shared<ClientLink>(
          s, [this](ClientLink* from, const std::string& line) { on_line(from, line); });
    }
    // A link's destructor waits for its reader, which may be waiting for
    // our lock: never destroyed while holding it.
    old.reset();
  }
}

void SoakServer::on_line(ClientLink* from, const std::string& line) {
  std::lock_guard lock(mutex_);
  // Lines still arriving from a replaced link are ignored.
  if (from != client_.get()) return;
  if (line.rfind("PING ", 0) == 0) {
    from->send_line("PONG " + line.substr(5));
  } else if (line.rfind("PONG ", 0) == 0) {
    std::string token = line.substr(5);
    // Accepts the token both as "PONG :pace3" and as "PONG pace3".
    if (!token.empty() && token[0] == ':') token.erase(0, 1);
    pongs_.insert(token);
  } else if (line.rfind("NICK ", 0) == 0) {
    nick_ = line.substr(5);
  } else if (line.rfind("USER ", 0) == 0 && !welcomed_) {
    welcomed_ = true;
    from->send_line(":irc.soak 001 " + nick_ + " :Welcome to the soak network " + nick_);
    from->send_line(":irc.soak 375 " + nick_ + " :- irc.soak message of the day");
    from->send_line(":irc.soak 376 " + nick_ + " :End of MOTD command");
    ++registrations_;
  } else if (line.rfind("JOIN ", 0) == 0) {
    // Echoes the JOIN with the client's own prefix and the requested channel text unchanged, and
    // counts it for wait_joins.
    from->send_line(":" + nick_ + "!" + nick_ + "@127.0.0.1 JOIN :" + line.substr(5));
    ++joins_;
  } else if (const auto at = line.find("\001DCC SEND ");
             at != std::string::npos && line.rfind("PRIVMSG ", 0) == 0) {
    // Starts one past the leading \001, so the offer begins at "DCC SEND"; the closing \001 is
    // removed next.
    std::string offer = line.substr(at + 1);
    if (!offer.empty() && offer.back() == '\001') offer.pop_back();
    offers_.push_back(offer);
  } else {
    // Other lines change nothing, so nobody is woken.
    return;
  }
  changed_.notify_all();
}

int SoakServer::registrations() const {
  std::lock_guard lock(mutex_);
  return registrations_;
}

bool SoakServer::wait_registration(int seen, int timeout_ms) {
  std::unique_lock lock(mutex_);
  // Compares against a count the caller read earlier through registrations(), so a reconnect
  // finished before this call is still seen.
  return changed_.wait_until(lock, deadline(timeout_ms), [&] { return registrations_ > seen; });
}

bool SoakServer::wait_joins(int count, int timeout_ms) {
  std::unique_lock lock(mutex_);
  return changed_.wait_until(lock, deadline(timeout_ms), [&] { return joins_ >= count; });
}

bool SoakServer::send_raw(std::string_view bytes) {
  std::shared_ptr<ClientLink> client;
  {
    std::lock_guard lock(mutex_);
    client = client_;
  }
  // The send may wait for the program to read: it must not hold the lock
  // the link's reader needs.
  return client != nullptr && client->send_raw(bytes);
}

bool SoakServer::round_trip(int timeout_ms) {
  const std::string token = ping();
  return !token.empty() && wait_pong(token, timeout_ms);
}

std::string SoakServer::ping() {
  std::string token;
  {
    std::lock_guard lock(mutex_);
    // Tokens are unique for this server (pace1, pace2, ...), so an old PONG cannot satisfy a newer
    // wait.
    token = "pace" + std::to_string(++next_token_);
  }
  return say("PING :" + token) ? token : std::string();
}

bool SoakServer::wait_pong(const std::string& token, int timeout_ms) {
  std::unique_lock lock(mutex_);
  if (!changed_.wait_until(lock, deadline(timeout_ms), [&] { return pongs_.count(token) != 0; }))
    return false;
  // Erased once seen, so the set holds only PONGs nobody has waited for yet.
  pongs_.erase(token);
  return true;
}

std::optional<std::string> SoakServer::wait_offer(int timeout_ms) {
  std::unique_lock lock(mutex_);
  if (!changed_.wait_until(lock, deadline(timeout_ms), [&] { return !offers_.empty(); }))
    return std::nullopt;
  std::string offer = offers_.front();
  offers_.pop_front();
  return offer;
}

// Does the same reset as a new connection. The link is moved out under the lock but destroyed
// after it is released, because its destructor joins a reader that may be waiting for that lock.
void SoakServer::drop() {
  std::shared_ptr<ClientLink> gone;
  {
    std::lock_guard lock(mutex_);
    gone = std::move(client_);
    welcomed_ = false;
    joins_ = 0;
  }
  gone.reset();
}

}  // namespace soak
