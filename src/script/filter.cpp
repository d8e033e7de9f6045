#include "script/filter.h"

std::atomic<int> filter{0};

// The REXX interpreter is wired in with the scripting work; until then
// texts pass through unchanged.
RexxStatus call_filter_proc(const char*, std::string&) { return {}; }
