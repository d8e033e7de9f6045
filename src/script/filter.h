// Hooks into the REXX language filter and the event scripts. Output and the
// command interpreter call them at fixed points.
#pragma once

#include <atomic>
#include <string>

struct nick_corr;

// 1 when the language filter is on.
extern std::atomic<int> filter;
inline constexpr const char* filter_in = "filter.in";
inline constexpr const char* filter_out = "filter.out";

// Runs a filter program over `text`, which it may rewrite. Returns 0 on
// success.
int call_filter_proc(const char* program, std::string& text);
// Runs every event script whose pattern occurs in `text`.
void run_event_scripts(const std::string& text, nick_corr* rec);
// Reads the script table quorvi.scr.
void read_scr();
