#include "script/event_scripts.h"

// The REXX interpreter is wired in with the scripting work; until then the
// table stays empty and no script runs.
void read_scr() {}

ScriptResult call_rexx_proc(const char*, std::string_view, std::string_view) { return {}; }

void run_matching_scripts(std::string_view, const std::string&,
                          const std::function<void(const ScriptResult&)>&) {}
