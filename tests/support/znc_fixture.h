// A real bouncer for integration tests: Debian's ZNC in the foreground on a
// free loopback port, with a generated configuration in a data directory of
// its own, holding one user with one network on a test IRC server. Stopped
// by its pid.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <string>

#include "support/child_process.h"

class ZncBouncer {
 public:
  static constexpr const char* kBinary = "/usr/bin/znc";
  static constexpr const char* kUser = "alice";
  static constexpr const char* kNetwork = "net";
  static constexpr const char* kPassword = "secret";
  // The nick the bouncer keeps on its network, whatever its clients ask for.
  static constexpr const char* kNick = "alice";

  // In front of the IRC server on 127.0.0.1:upstream_port.
  explicit ZncBouncer(std::uint16_t upstream_port);
  ~ZncBouncer();
  ZncBouncer(const ZncBouncer&) = delete;
  ZncBouncer& operator=(const ZncBouncer&) = delete;

  static bool available();
  // Starts the bouncer and waits until it accepts clients and the IRC
  // server has its user on the network.
  bool start(int timeout_ms = 8000);
  // SIGTERM, then SIGKILL when it has not ended within timeout_ms.
  void stop(int timeout_ms = 3000);
  bool running() const { return pid_ > 0; }
  // A client's server password: user/network:password.
  static std::string login() { return std::string(kUser) + "/" + kNetwork + ":" + kPassword; }
  std::uint16_t port() const { return port_; }
  std::string port_text() const { return std::to_string(port_); }
  const std::string& dir() const { return dir_; }
  // What the bouncer wrote to its standard output and error.
  std::string log() const;

 private:
  bool write_config() const;
  bool on_network(int timeout_ms) const;

  std::string dir_;
  std::uint16_t port_ = 0;
  std::uint16_t upstream_port_ = 0;
  pid_t pid_ = -1;
  ProcessWatchdog watchdog_;
};
