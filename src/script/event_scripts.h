// Event scripts: the table quorvi.scr pairs REXX programs with text
// patterns; a shown text that contains a pattern runs the paired program,
// and what it returns is executed as typed input by the caller.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "script/filter.h"

// One line of quorvi.scr: the program to run and the text whose presence in
// a shown text runs it (case-sensitive, anywhere; an empty pattern matches
// every text). Both hold at most 49 bytes.
struct ScriptEntry {
  std::string program;
  std::string pattern;
};
using ScriptTable = std::vector<ScriptEntry>;

// The table as it stands, in file order. The table taken stays valid and
// unchanged however often read_scr runs meanwhile. Any thread.
std::shared_ptr<const ScriptTable> script_table();

// (Re)loads the script table from quorvi.scr; a missing file gives an empty
// table. Main thread; other threads may be matching meanwhile.
void read_scr();

// The table a quorvi.scr with this content holds, as read_scr reads it.
ScriptTable parse_script_table(std::string_view content);

// The outcome of one event script: the interpreter's status and, when it
// ran, its result split at '|' into the pieces to execute (empty pieces
// dropped). A piece never holds CR, LF or NUL: it is cut at the first one.
struct ScriptResult {
  RexxStatus status;
  std::vector<std::string> pieces;
};

// Runs one event script with the argument "<conversation name> <text>".
ScriptResult call_rexx_proc(const char* program, std::string_view conversation_name,
                            std::string_view text);

// Runs, in table order, every script whose pattern occurs in `text`, and
// hands each outcome to `on_result` before the next script starts.
void run_matching_scripts(std::string_view conversation_name, const std::string& text,
                          const std::function<void(const ScriptResult&)>& on_result);
