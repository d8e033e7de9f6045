// `openssl s_server` as the far end of TLS tests, in its -www mode: it
// answers "GET / HTTP/1.0" with a page describing the session, the client's
// certificate included. Started on a free loopback port of either family
// and stopped by its pid.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <string>
#include <vector>

class OpensslServer {
 public:
  // `dir` holds the server's log.
  explicit OpensslServer(std::string dir);
  ~OpensslServer();
  OpensslServer(const OpensslServer&) = delete;
  OpensslServer& operator=(const OpensslServer&) = delete;

  // Listens on `host` ("127.0.0.1" or "::1") with the extra arguments
  // `args` (certificate, key, client verification) and waits until it
  // accepts connections; false when it did not come up.
  bool start(const std::string& host, const std::vector<std::string>& args);
  // SIGTERM, then SIGKILL when it lingers.
  void stop();
  std::uint16_t port() const { return port_; }
  // What the server wrote to its standard output and error.
  std::string log() const;

 private:
  bool start_on(const std::string& host, std::uint16_t port, const std::vector<std::string>& args);

  std::string log_path_;
  std::uint16_t port_ = 0;
  pid_t pid_ = -1;
};
