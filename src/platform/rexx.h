// The REXX interpreter as a platform service: run one program by name with
// one argument string. Only src/platform/ sees the interpreter's own header.
#pragma once

#include <optional>
#include <string>
#include <string_view>

// The interpreter's own code for "program not found"; also what every run
// reports when the program was built without an interpreter.
inline constexpr int kRexxProgramNotFound = -3;

struct RexxRun {
  // 0 when the program ran; negative: kRexxProgramNotFound, or minus the
  // REXX error number of a syntax or run-time error.
  int interpreter_rc = 0;
  // The program's own return code (the numeric value of what it returned).
  int program_rc = 0;
  // What the program returned; nullopt when it returned nothing (no RETURN
  // value, EXIT without one, or a failure), "" when it returned "".
  std::optional<std::string> result;
};

// Runs `program` with `argument` as its one argument, as a command: programs
// see the argument with PARSE ARG. Their default command environment is
// "QUORVI", which runs nothing; ADDRESS SYSTEM reaches the shell. Any
// thread, once rexx_warm_up has run; the call blocks until the program ends.
//
// Name resolution: a name containing '/' is used as given; otherwise a file
// of that name in the working directory is run by its absolute path; only
// when there is none is the name handed to the interpreter's own search.
RexxRun rexx_run(std::string_view program, std::string_view argument);

// Sets the interpreter up by running a tiny program. Call once on the main
// thread at start-up, before any worker can run a script: the library's lazy
// set-up is not safe when the very first calls come from several threads at
// once. Later calls do nothing (rexx_run also makes sure it has run).
void rexx_warm_up();

// True when the program was built with the interpreter.
bool rexx_available();
