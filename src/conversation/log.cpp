/*
 * Appends one line to the log that debug_stat selects, opening and closing the file for each line
 * so that no file stays open between writes.
 */
#include "conversation/log.h"

#include <cstdio>
#include <mutex>
#include <string>

#include "conversation/registry.h"

std::atomic<int> debug_stat{0};

namespace {
std::mutex log_mutex;  // one log line at a time, whichever thread writes it
}  // namespace

void write_log(const nick_corr* rec, std::string_view text) {
  // Read once so the chosen file and the line format stay consistent even if debug_stat changes
  // meanwhile.
  const int state = debug_stat;
  if (state != 1 && state != 2) return;
  std::lock_guard<std::mutex> lock(log_mutex);
  FILE* log_file = std::fopen(state == 1 ? "quorvi.log" : "debug.log", "a+");
  // If the log cannot be opened, the line is dropped without notice.
  if (log_file == nullptr) return;
  if (state == 1) {
    // A null record logs an empty name, giving "--text".
    const std::string name = rec != nullptr ? rec->name : std::string();
    std::fprintf(log_file, "%s--%.*s\n", name.c_str(), static_cast<int>(text.size()), text.data());
  } else {
    std::fprintf(log_file, "%.*s\n", static_cast<int>(text.size()), text.data());
  }
  std::fclose(log_file);
}

