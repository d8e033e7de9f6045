#include "soak/soak_yardstick.h"

#include <time.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

namespace soak {

namespace {

double thread_cpu_seconds() {
  timespec t{};
  ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

}  // namespace

double yardstick_run() {
  const double start = thread_cpu_seconds();
  // What a chat program does most: short strings made, copied, looked up
  // and thrown away, and small nodes chased through memory.
  std::map<std::string, int> names;
  std::vector<std::string> lines;
  unsigned x = 12345;
  for (int i = 0; i < 8000; ++i) {
    x = x * 1103515245u + 12345u;
    std::string name = "nick" + std::to_string(x % 4096);
    names[name] += i;
    lines.push_back("<" + name + "> some text of a line " + std::to_string(i));
  }
  std::sort(lines.begin(), lines.end());
  long found = 0;
  for (const std::string& line : lines)
    found += names.count(line.substr(1, line.find('>') - 1)) != 0;
  // Kept, so the work cannot be left out.
  static volatile long sink = 0;
  sink = sink + found;
  return thread_cpu_seconds() - start;
}

}  // namespace soak
