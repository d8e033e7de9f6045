// A real IRC server for integration tests: Debian's ngircd in the
// foreground on a free loopback port, with a generated configuration in a
// directory of its own. Stopped by its pid; can be stopped and started again
// on the same port.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <string>

#include "support/child_process.h"

// True when a TCP connection to `address` (IPv4 or IPv6 text) and `port`
// is accepted.
bool tcp_connects(const std::string& address, std::uint16_t port);

class NgircdServer {
 public:
  static constexpr const char* kBinary = "/usr/sbin/ngircd";
  static constexpr const char* kName = "irc.quorvi.test";

  NgircdServer();
  // On a given port, e.g. one from free_short_port().
  explicit NgircdServer(std::uint16_t port);
  // A free loopback port of at most four digits.
  static std::uint16_t free_short_port();
  ~NgircdServer();
  NgircdServer(const NgircdServer&) = delete;
  NgircdServer& operator=(const NgircdServer&) = delete;

  static bool available();
  // Starts the server and waits until it accepts connections.
  bool start(int timeout_ms = 5000);
  // SIGTERM, then SIGKILL when it has not ended within timeout_ms.
  void stop(int timeout_ms = 3000);
  // SIGKILL at once: the server ends in the middle of whatever it was doing.
  void kill_now();
  // Also listens with TLS, on tls_port() (a free port unless `port` is
  // given), with these PEM files; takes effect at the next start.
  void enable_tls(const std::string& cert_file, const std::string& key_file,
                  const std::string& dh_file, std::uint16_t port = 0);
  std::uint16_t tls_port() const { return tls_port_; }
  std::string tls_port_text() const { return std::to_string(tls_port_); }
  // Listens on `address` (an IPv4 or IPv6 address, or a comma-separated
  // list of them) instead of 127.0.0.1; takes effect at the next start. The
  // first address is the one the start waits for.
  void listen_on(const std::string& address) { listen_ = address; }
  const std::string& listen_address() const { return listen_; }
  bool running() const { return pid_ > 0; }
  std::uint16_t port() const { return port_; }
  std::string port_text() const { return std::to_string(port_); }
  const std::string& dir() const { return dir_; }
  // What the server wrote to its standard output and error.
  std::string log() const;

 private:
  bool write_config() const;
  bool accepts_connections() const;

  std::string dir_;
  std::string listen_ = "127.0.0.1";
  std::uint16_t port_ = 0;
  std::uint16_t tls_port_ = 0;  // 0: no TLS
  std::string tls_cert_, tls_key_, tls_dh_;
  pid_t pid_ = -1;
  // The server drops root for an unprivileged user, which clears a
  // parent-death signal.
  ProcessWatchdog watchdog_;
};
