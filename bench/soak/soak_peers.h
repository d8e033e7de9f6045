// The other side of DCC, on loopback: a peer that offers (and so listens),
// and a peer that takes the program's offer (and so connects). Every wait
// is bounded: a socket left waiting past its time is shut down.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include "platform/platform.h"

namespace soak {

inline constexpr std::uint32_t kLoopback = 0x7F000001;
inline constexpr const char* kLoopbackNumber = "2130706433";

// Shuts a socket down when the time runs out before it is disarmed, so a
// blocked receive or send returns.
class ShutdownAfter {
 public:
  ShutdownAfter(SOCKET s, int timeout_ms);
  ~ShutdownAfter();
  ShutdownAfter(const ShutdownAfter&) = delete;
  ShutdownAfter& operator=(const ShutdownAfter&) = delete;

 private:
  std::mutex mutex_;
  std::condition_variable done_;
  bool disarmed_ = false;
  std::thread thread_;
};

class Listener {
 public:
  Listener();
  ~Listener();
  Listener(const Listener&) = delete;
  Listener& operator=(const Listener&) = delete;
  std::uint16_t port() const { return port_; }
  // The accepted connection (the caller owns it); 0 or less without one.
  SOCKET accept(int timeout_ms);

 private:
  SOCKET sock_ = -1;
  std::uint16_t port_ = 0;
};

// The bytes of the soak's file number `index`.
std::string file_content(int index, std::size_t size);

// Sends `content` on `s` as a DCC sender does and waits until the receiver
// has acknowledged every byte.
bool send_file(SOCKET s, const std::string& content, int timeout_ms);

// Connects to a DCC offer on loopback and receives `size` bytes,
// acknowledging as a receiver does; nothing when it fails.
std::optional<std::string> receive_file(std::uint16_t port, std::size_t size, int timeout_ms);

}  // namespace soak
