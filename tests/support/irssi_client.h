// Another common client on the other end: irssi, run headless in a tmux
// session of its own, connected to a test server on loopback. Typed commands
// go in as keys; what it shows comes back from the pane. The session and
// irssi are stopped by their process ids.
#pragma once

#include <cstdint>
#include <string>

#include "support/child_process.h"

class IrssiClient {
 public:
  static constexpr const char* kIrssi = "/usr/bin/irssi";
  static constexpr const char* kTmux = "/usr/bin/tmux";

  // Its home in `home`; it registers as `nick` on 127.0.0.1:port after
  // running the commands in `startup` (one a line).
  IrssiClient(const std::string& home, std::uint16_t port, const std::string& nick = "irssibot",
              const std::string& startup = "");
  ~IrssiClient();
  IrssiClient(const IrssiClient&) = delete;
  IrssiClient& operator=(const IrssiClient&) = delete;

  static bool available();
  bool running() const { return irssi_pid_ > 0 && server_pid_ > 0; }
  // Types `line` and Enter.
  void type(const std::string& line);
  // The pane with its recent history.
  std::string screen();
  // Handles events until the pane shows `needle`.
  bool wait_screen(const std::string& needle, int timeout_ms = 15000);
  // A file irssi has received in its download folder, home/dl.
  std::string downloaded(const std::string& name) const;

 private:
  std::string tmux() const;
  std::string home_;
  std::string socket_;
  int server_pid_ = 0;
  int irssi_pid_ = 0;
  // Ends the tmux server, and irssi with it, when the test process dies
  // without ending them.
  ProcessWatchdog watchdog_;
};
