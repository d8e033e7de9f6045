// What the running program costs, read from outside: /proc for memory,
// descriptors, threads and CPU time, and the program's own memory for its
// conversation registry, so the program needs no hook of ours.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <string>

namespace soak {

struct ProcessFigures {
  long rss_kib = -1;   // VmRSS
  long anon_kib = -1;  // RssAnon
  int fds = -1;
  int threads = -1;
  double cpu_seconds = -1;  // utime + stime
};

ProcessFigures read_process(pid_t pid);
// utime + stime in clock ticks; -1 when the process is gone.
long cpu_ticks(pid_t pid);
// The names of the threads and what each descriptor points at, one a line,
// to tell what a change in the counts was.
std::string describe_process(pid_t pid);

struct RegistryFigures {
  long records = -1;      // every record, open window or not
  long with_window = -1;  // records whose conversation has a window
};

// Walks the conversation registry of a running program: finds the list's
// head by its symbol in the program file, where the program is loaded from
// /proc/PID/maps, and reads the records with process_vm_readv (the driver
// started the program, so it may read it). The records' layout is the one
// this driver is built with: the same headers, the same compiler.
class RegistryReader {
 public:
  RegistryReader(pid_t pid, const std::string& program);
  bool ready() const { return head_address_ != 0; }
  const std::string& why_not() const { return why_not_; }
  RegistryFigures read() const;

 private:
  pid_t pid_;
  std::uintptr_t head_address_ = 0;
  std::string why_not_;
};

}  // namespace soak
