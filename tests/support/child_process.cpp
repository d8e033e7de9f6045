/*
 * Starts test servers as forked children with their output appended to a log, reaps or stops them
 * by pid, and guards them with a watchdog helper. spawn_logged builds argv before forking, so the
 * child only opens the log, redirects, drops ids and executes. stop_child escalates from SIGTERM
 * to SIGKILL and always reaps. ProcessWatchdog::watch forks a helper that blocks on a pipe and
 * signals the child on end of file, while stand_down sends a byte so the helper exits quietly;
 * watch calls stand_down first, so one watchdog guards at most one child.
 */
#include "support/child_process.h"

#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <thread>

std::optional<ChildUser> unprivileged_user_if_root() {
  if (::geteuid() != 0) return std::nullopt;
  // When the passwd database has no "nobody" entry, fixed ids 65534 are used.
  if (const passwd* nobody = ::getpwnam("nobody")) return ChildUser{nobody->pw_uid, nobody->pw_gid};
  return ChildUser{65534, 65534};
}

pid_t spawn_logged(const std::vector<std::string>& argv, const std::string& log_path,
                   const std::optional<ChildUser>& user) {
  if (argv.empty()) return -1;
  // Everything the child needs is made before the fork: only calls that are
  // safe in a copy of a threaded process run after it.
  std::vector<char*> args;
  for (const std::string& arg : argv) args.push_back(const_cast<char*>(arg.c_str()));
  args.push_back(nullptr);
  const pid_t pid = ::fork();
  // The parent returns at once without waiting; a failed fork maps to -1.
  if (pid != 0) return pid < 0 ? -1 : pid;
  const int log_fd = ::open(log_path.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
  // If the log cannot be opened, the child keeps the standard output and error it inherited.
  if (log_fd >= 0) {
    ::dup2(log_fd, 1);
    ::dup2(log_fd, 2);
  }
  // Groups and gid are changed before uid because after setuid the process may no longer change
  // them; a failed change exits with 126 so execv is never reached, and a failed execv exits with
  // 127.
  if (user &&
      (::setgroups(0, nullptr) != 0 || ::setgid(user->gid) != 0 || ::setuid(user->uid) != 0))
    ::_exit(126);
  ::execv(args[0], args.data());
  ::_exit(127);
}

bool child_ended(pid_t pid) {
  int status = 0;
  // WNOHANG returns 0 while the child runs and -1 when it is no child or was already reaped, so
  // only a return of pid counts as ended.
  return pid > 0 && ::waitpid(pid, &status, WNOHANG) == pid;
}

void stop_child(pid_t& pid, int timeout_ms) {
  if (pid <= 0) return;
  ::kill(pid, SIGTERM);
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
  int status = 0;
  // Polls every 10 ms; with timeout_ms 500 that is about 50 checks before SIGKILL and a blocking
  // wait. A waitpid error also ends the loop.
  while (::waitpid(pid, &status, WNOHANG) == 0) {
    if (std::chrono::steady_clock::now() >= end) {
      ::kill(pid, SIGKILL);
      ::waitpid(pid, &status, 0);
      break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  // Makes a second stop_child on the same variable return at once.
  pid = -1;
}

void ProcessWatchdog::watch(pid_t child) {
  stand_down();
  int fds[2];
  // O_CLOEXEC keeps the write end out of programs started later, which would otherwise hold the
  // pipe open and hide the test process's end.
  if (::pipe2(fds, O_CLOEXEC) != 0) return;
  const pid_t helper = ::fork();
  // The helper first closes its own copy of the write end, so end of file comes only when the test
  // process's copy goes away.
  if (helper == 0) {
    ::close(fds[1]);
    char byte = 0;
    ssize_t n;
    do {
      n = ::read(fds[0], &byte, 1);
    } while (n < 0 && errno == EINTR);
    // End of file without a word: the test process is gone.
    if (n == 0) ::kill(child, SIGTERM);
    ::_exit(0);
  }
  ::close(fds[0]);
  // On a failed fork both ends are closed and nothing is watched.
  if (helper < 0) {
    ::close(fds[1]);
    return;
  }
  helper_ = helper;
  pipe_ = fds[1];
}

void ProcessWatchdog::stand_down() {
  if (helper_ <= 0) return;
  // The byte makes the helper's read return 1, so it exits without signalling; waitpid then reaps
  // the helper.
  const char word = 'q';
  (void)!::write(pipe_, &word, 1);
  ::close(pipe_);
  int status = 0;
  ::waitpid(helper_, &status, 0);
  helper_ = -1;
  pipe_ = -1;
}
