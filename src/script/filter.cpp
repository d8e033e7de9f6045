#include "script/filter.h"

std::atomic<int> filter{0};

// The REXX interpreter is wired in with the scripting work; until then
// texts pass through unchanged and no script runs.
int call_filter_proc(const char*, std::string&) { return 0; }
void run_event_scripts(const std::string&, nick_corr*) {}
void read_scr() {}
