// Servers a test runs as child processes: started with their output in a
// log file, ended by their pid, and ended by a watchdog when the test
// process dies without ending them (a sanitizer abort, a killed run).
#pragma once

#include <sys/types.h>

#include <optional>
#include <string>
#include <vector>

// The user a child runs as when the test runs as root and the server
// refuses root or drops it itself.
struct ChildUser {
  uid_t uid;
  gid_t gid;
};

// An unprivileged user ("nobody") when this process runs as root, else none.
std::optional<ChildUser> unprivileged_user_if_root();

// Forks and executes argv[0] with argv, standard output and error appended
// to log_path, as `user` when given. The child's pid, or -1.
pid_t spawn_logged(const std::vector<std::string>& argv, const std::string& log_path,
                   const std::optional<ChildUser>& user = std::nullopt);

// True once the child has ended by itself; it is then reaped.
bool child_ended(pid_t pid);

// SIGTERM, then SIGKILL when it has not ended within timeout_ms. Sets pid
// to -1.
void stop_child(pid_t& pid, int timeout_ms);

// A forked helper that waits for the end of a pipe whose write end only
// this process holds, and ends the child with SIGTERM when it ends without a
// word. Unlike a parent-death signal, it survives the child dropping root.
class ProcessWatchdog {
 public:
  ProcessWatchdog() = default;
  ~ProcessWatchdog() { stand_down(); }
  ProcessWatchdog(const ProcessWatchdog&) = delete;
  ProcessWatchdog& operator=(const ProcessWatchdog&) = delete;

  void watch(pid_t child);
  // Tells the helper to leave the child alone, and waits for it to end.
  void stand_down();

 private:
  pid_t helper_ = -1;
  int pipe_ = -1;
};
