#include "script/filter.h"

#include "platform/rexx.h"

std::atomic<int> filter{0};

RexxStatus call_filter_proc(const char* program, std::string& text) {
  RexxRun run = rexx_run(program != nullptr ? program : "", text);
  const RexxStatus status{run.interpreter_rc, run.program_rc};
  if (!status.ok() || !run.result) return status;
  // The text ends at a NUL wherever it goes next (a list item, a protocol
  // line), so a result is taken only up to one; what is left must still say
  // something, or a filter could blank a line.
  std::string& result = *run.result;
  if (const auto nul = result.find('\0'); nul != std::string::npos) result.resize(nul);
  if (!result.empty()) text = std::move(result);
  return status;
}
