// The conversation log quorvi.log and the debug log debug.log.
#pragma once

#include <atomic>
#include <string_view>

struct nick_corr;

// 0 no logging, 1 conversation log quorvi.log, 2 debug log debug.log.
extern std::atomic<int> debug_stat;

// One line to the log chosen by debug_stat; nothing in state 0.
void write_log(const nick_corr* rec, std::string_view text);
