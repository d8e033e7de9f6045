// The command history: a ring of the last typed lines, browsed from the
// input line. Every thread that hands a line to the interpreter saves it.
#pragma once

#include <string>
#include <string_view>

inline constexpr int kHistoryEntries = 41;
void init_cmd_buf();
void save_cmd(std::string_view text);
// Browsing for the input line: moves tmp_buf to the older / newer entry and
// returns its text.
std::string history_back();
std::string history_forward();
