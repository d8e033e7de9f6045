// The language filter: REXX programs that rewrite every text about to be
// shown (filter.in) and every line about to be sent (filter.out).
#pragma once

#include <atomic>
#include <string>

// 1 while the language filter is on.
extern std::atomic<int> filter;
inline constexpr const char* filter_in = "filter.in";
inline constexpr const char* filter_out = "filter.out";

// What the REXX interpreter said about one run: its own return code (0 when
// the program ran) and the program's return code.
struct RexxStatus {
  int interpreter_rc = 0;
  int program_rc = 0;
  bool ok() const { return interpreter_rc == 0; }
};

// Runs the filter program over `text`. A non-empty result replaces the text;
// an empty or absent result, or a failure, leaves it as it was. Callers show
// a failure themselves (this layer has no window to show it in).
RexxStatus call_filter_proc(const char* program, std::string& text);
