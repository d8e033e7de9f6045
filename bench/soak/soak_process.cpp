/*
 * Reads what a running process costs from outside it: memory and thread counts from /proc status,
 * descriptors by listing /proc fd, CPU ticks from /proc stat, and the length of the program's
 * nick_corr list by reading its memory with process_vm_readv. RegistryReader does its lookup once
 * in the constructor (the symbol's value from nm, plus the load address for a position-independent
 * program) and each read() then walks the list from the head afresh. Any figure that cannot be
 * read keeps its default of -1, and a reader that cannot find the head keeps its reason in
 * why_not_.
 */
#include "soak/soak_process.h"

#include <dirent.h>
#include <sys/uio.h>
#include <unistd.h>

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>

#include "conversation/registry.h"

namespace soak {

namespace {

// A missing or unreadable file gives an empty string, which leaves the figures parsed from it at
// -1.
std::string slurp(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

// "Key:   123 kB" in /proc/PID/status.
long status_number(const std::string& status, const std::string& key) {
  // Matching "\n" plus the key anchors it at a line start, and read_process puts a "\n" before the
  // first line too; +2 skips the newline and colon and strtol skips the blanks, so "\nVmRSS:   123
  // kB" gives 123.
  const auto at = status.find("\n" + key + ":");
  if (at == std::string::npos) return -1;
  return std::strtol(status.c_str() + at + key.size() + 2, nullptr, 10);
}

template <typename T>
bool read_remote(pid_t pid, std::uintptr_t address, T* out) {
  iovec local{out, sizeof(T)};
  iovec remote{reinterpret_cast<void*>(address), sizeof(T)};
  // True only when all sizeof(T) bytes were copied; a partial read counts as failure.
  return ::process_vm_readv(pid, &local, 1, &remote, 1, 0) == static_cast<ssize_t>(sizeof(T));
}

// The symbol's value in the program file, from nm.
std::uintptr_t symbol_value(const std::string& program, const std::string& symbol) {
  // Each output line is "value type name"; the path is quoted for the shell and errors are thrown
  // away.
  const std::string command = "nm --defined-only '" + program + "' 2>/dev/null";
  std::FILE* nm = ::popen(command.c_str(), "r");
  if (nm == nullptr) return 0;
  std::uintptr_t value = 0;
  char line[512];
  while (std::fgets(line, sizeof line, nm) != nullptr) {
    std::string text(line);
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
    // The line must end with the symbol preceded by a blank, so a longer name that merely ends the
    // same way is not taken; the value is the hex field at the line's start, and the last matching
    // line wins.
    if (text.size() > symbol.size() &&
        text.compare(text.size() - symbol.size(), symbol.size(), symbol) == 0 &&
        text[text.size() - symbol.size() - 1] == ' ')
      value = static_cast<std::uintptr_t>(std::strtoull(text.c_str(), nullptr, 16));
  }
  ::pclose(nm);
  return value;
}

// A position-independent program is loaded at an address of the kernel's
// choosing: where its first mapping starts.
bool position_independent(const std::string& program) {
  std::ifstream in(program, std::ios::binary);
  unsigned char header[18] = {};
  in.read(reinterpret_cast<char*>(header), sizeof header);
  // Bytes 16 and 17 of an ELF header hold its type, least significant first; a file too short to
  // read counts as not position-independent.
  return in && (header[16] | header[17] << 8) == 3;  // ET_DYN
}

std::uintptr_t load_address(pid_t pid, const std::string& program) {
  char resolved[PATH_MAX];
  if (::realpath(program.c_str(), resolved) == nullptr) return 0;
  std::istringstream maps(slurp("/proc/" + std::to_string(pid) + "/maps"));
  std::string line;
  while (std::getline(maps, line)) {
    // The first line whose path ends with the resolved program path; strtoull stops at the "-", so
    // only the mapping's start address is returned.
    if (line.size() < std::strlen(resolved) ||
        line.compare(line.size() - std::strlen(resolved), std::string::npos, resolved) != 0)
      continue;
    return static_cast<std::uintptr_t>(std::strtoull(line.c_str(), nullptr, 16));
  }
  return 0;
}

}  // namespace

long cpu_ticks(pid_t pid) {
  const std::string stat = slurp("/proc/" + std::to_string(pid) + "/stat");
  // The command name may hold blanks; the fields after it are plain.
  const auto close = stat.rfind(')');
  if (close == std::string::npos) return -1;
  // Skipping ") " leaves the state as the first field read, which is why counting starts at 3.
  std::istringstream fields(stat.substr(close + 2));
  std::string field;
  long utime = 0, stime = 0;
  // state is field 3; utime and stime are fields 14 and 15.
  for (int n = 3; n <= 15 && fields >> field; ++n) {
    if (n == 14) utime = std::strtol(field.c_str(), nullptr, 10);
    if (n == 15) stime = std::strtol(field.c_str(), nullptr, 10);
  }
  return utime + stime;
}

ProcessFigures read_process(pid_t pid) {
  ProcessFigures f;
  const std::string base = "/proc/" + std::to_string(pid);
  const std::string status = "\n" + slurp(base + "/status");
  f.rss_kib = status_number(status, "VmRSS");
  f.anon_kib = status_number(status, "RssAnon");
  f.threads = static_cast<int>(status_number(status, "Threads"));
  // Entries starting with "." are only "." and ".."; if the directory cannot be opened fds stays
  // -1.
  if (DIR* dir = ::opendir((base + "/fd").c_str())) {
    f.fds = 0;
    while (const dirent* entry = ::readdir(dir))
      if (entry->d_name[0] != '.') ++f.fds;
    ::closedir(dir);
  }
  const long ticks = cpu_ticks(pid);
  if (ticks >= 0)
    f.cpu_seconds = static_cast<double>(ticks) / static_cast<double>(::sysconf(_SC_CLK_TCK));
  return f;
}

std::string describe_process(pid_t pid) {
  const std::string base = "/proc/" + std::to_string(pid);
  std::string out;
  if (DIR* dir = ::opendir((base + "/task").c_str())) {
    while (const dirent* entry = ::readdir(dir)) {
      if (entry->d_name[0] == '.') continue;
      std::string name = slurp(base + "/task/" + entry->d_name + "/comm");
      while (!name.empty() && name.back() == '\n') name.pop_back();
      out += "thread " + std::string(entry->d_name) + " " + name + "\n";
    }
    ::closedir(dir);
  }
  if (DIR* dir = ::opendir((base + "/fd").c_str())) {
    while (const dirent* entry = ::readdir(dir)) {
      if (entry->d_name[0] == '.') continue;
      char target[PATH_MAX] = {};
      const std::string link = base + "/fd/" + entry->d_name;
      // readlink does not terminate its result, so the returned length bounds the string.
      const ssize_t n = ::readlink(link.c_str(), target, sizeof target - 1);
      out += "fd " + std::string(entry->d_name) + " " +
             (n > 0 ? std::string(target, static_cast<std::size_t>(n)) : "?") + "\n";
    }
    ::closedir(dir);
  }
  return out;
}

RegistryReader::RegistryReader(pid_t pid, const std::string& program) : pid_(pid) {
  const std::uintptr_t value = symbol_value(program, "nick_corr_head");
  if (value == 0) {
    why_not_ = "no symbol nick_corr_head in " + program;
    return;
  }
  std::uintptr_t base = 0;
  // A program that is not position-independent is loaded at the addresses nm shows, so base stays
  // 0.
  if (position_independent(program)) {
    base = load_address(pid, program);
    if (base == 0) {
      why_not_ = "the program's mapping was not found";
      return;
    }
  }
  head_address_ = base + value;
}

RegistryFigures RegistryReader::read() const {
  RegistryFigures figures;
  if (head_address_ == 0) return figures;
  // Where a record keeps its link and its window, as this build lays it out.
  static const nick_corr layout("");
  // A member's offset is its distance from the start of the local object.
  const auto offset_of = [](const void* member) {
    return static_cast<std::uintptr_t>(static_cast<const char*>(member) -
                                       reinterpret_cast<const char*>(&layout));
  };
  const std::uintptr_t next_at = offset_of(&layout.next);
  const std::uintptr_t hwnd_at = offset_of(&layout.hwnd);
  std::uintptr_t rec = 0;
  // A head that cannot be read leaves both counts at -1; a failure partway returns -1 figures
  // instead of a partial count.
  if (!read_remote(pid_, head_address_, &rec)) return figures;
  figures.records = 0;
  figures.with_window = 0;
  // A bound on the walk: a list read while it changes cannot loop forever.
  for (long walked = 0; rec != 0 && walked < 10000000; ++walked) {
    HWND hwnd = 0;
    if (!read_remote(pid_, rec + hwnd_at, &hwnd)) return RegistryFigures{};
    ++figures.records;
    if (hwnd != 0) ++figures.with_window;
    if (!read_remote(pid_, rec + next_at, &rec)) return RegistryFigures{};
  }
  return figures;
}

}  // namespace soak
