// Helpers for tests that break things on purpose: a copy of the test
// process that runs one function until it is killed by its pid, a one-way
// signal from such a copy, and what the kernel says this process holds.
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>

// A forked copy of the test process running `body`. The copy never returns
// into the test program: when body ends it leaves with _exit. It dies with
// the test process, and the destructor kills it (SIGKILL) and reaps it.
//
// The copy has only the forking thread, so body must not wait for anything
// another thread of the test would have done, nor touch windows.
class ChildProcess {
 public:
  explicit ChildProcess(const std::function<void()>& body) {
    const pid_t parent = ::getpid();
    pid_ = ::fork();
    if (pid_ == 0) {
      ::prctl(PR_SET_PDEATHSIG, SIGKILL);
      if (::getppid() != parent) ::_exit(1);
      body();
      ::_exit(0);
    }
  }
  ~ChildProcess() { kill_now(); }
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;

  bool started() const { return pid_ > 0; }
  pid_t pid() const { return pid_; }
  // SIGKILL, wherever the copy is, then waits for its end.
  void kill_now() {
    if (pid_ <= 0) return;
    ::kill(pid_, SIGKILL);
    int status = 0;
    while (::waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
    }
    pid_ = -1;
  }

 private:
  pid_t pid_ = -1;
};

// A pipe the child raises and the test polls: one byte per raise.
class ChildSignal {
 public:
  ChildSignal() {
    if (::pipe2(fds_, O_CLOEXEC) != 0) fds_[0] = fds_[1] = -1;
  }
  ~ChildSignal() {
    for (int fd : fds_)
      if (fd >= 0) ::close(fd);
  }
  ChildSignal(const ChildSignal&) = delete;
  ChildSignal& operator=(const ChildSignal&) = delete;

  // In the child.
  void raise() const {
    const char byte = 1;
    (void)!::write(fds_[1], &byte, 1);
  }
  // In the test: true once a raise has arrived (and takes it), false after
  // timeout_ms (0: just look).
  bool take(int timeout_ms) const {
    pollfd p{fds_[0], POLLIN, 0};
    if (::poll(&p, 1, timeout_ms) != 1) return false;
    char byte = 0;
    return ::read(fds_[0], &byte, 1) == 1;
  }

 private:
  int fds_[2] = {-1, -1};
};

// Entries of a /proc/self directory: open descriptors or threads.
inline int proc_entries(const char* dir) {
  int count = 0;
  std::error_code error;
  for (std::filesystem::directory_iterator it(dir, error), end; !error && it != end;
       it.increment(error))
    ++count;
  return count;
}
inline int open_fd_count() {
  return proc_entries("/proc/self/fd");
}
inline int thread_count() {
  return proc_entries("/proc/self/task");
}

// Resident memory in KiB (VmRSS), -1 when unknown.
inline long resident_kib() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line))
    if (line.rfind("VmRSS:", 0) == 0) return std::stol(line.substr(6));
  return -1;
}
