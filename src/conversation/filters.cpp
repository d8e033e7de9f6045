/*
 * Applies the language filter procedures to text being shown or sent, and runs the event scripts
 * for shown text. Script result pieces go to a handler installed at start-up through an atomic
 * pointer. A filter failure is reported through print_msg_unfiltered, so the error line does not
 * pass the filter again.
 */
#include "conversation/filters.h"

#include <atomic>

#include "common/text.h"
#include "conversation/output.h"
#include "conversation/registry.h"
#include "script/event_scripts.h"

namespace {

// Null until set_script_line_handler runs; until then, successful script results are dropped.
std::atomic<TypedLineHandler> script_line_handler{nullptr};

void apply_filter(const char* program, std::string& text) {
  // With the filter switched off, the text passes unchanged and no procedure is called.
  if (!filter) return;
  const RexxStatus status = call_filter_proc(program, text);
  if (status.ok()) return;
  print_msg_unfiltered(1, nick_corr_head.load(),
                       strfmt("Language Filter Error RC = %d %d\n", status.interpreter_rc,
                              status.program_rc));
}

}  // namespace

void filter_incoming(std::string& text) { apply_filter(filter_in, text); }

void filter_outgoing(std::string& text) { apply_filter(filter_out, text); }

void run_event_scripts(const std::string& text, nick_corr* rec) {
  // Without a record there is no window to report in, so no script runs.
  if (rec == nullptr) return;
  run_matching_scripts(rec->name, text, [rec](const ScriptResult& result) {
    if (!result.status.ok()) {
      print_msg(1, rec, strfmt("Rexx Error RC = %d %d\n", result.status.interpreter_rc,
                               result.status.program_rc));
      return;
    }
    // Loaded once per result, so a handler stored meanwhile applies to whole results, never
    // halfway through one.
    const TypedLineHandler handler = script_line_handler.load();
    if (handler == nullptr) return;
    for (const std::string& piece : result.pieces) handler(rec, piece);
  });
}

void set_script_line_handler(TypedLineHandler handler) { script_line_handler.store(handler); }
