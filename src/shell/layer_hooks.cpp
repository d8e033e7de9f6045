/*
 * Hands callbacks to the lower layers. The window list gets its DCC dialog source, the interpreter
 * gets chat-window opening and DCC sending, and script lines are routed to write_to_server.
 */
#include "shell/layer_hooks.h"

#include "conversation/filters.h"
#include "dcc/dcc_registry.h"
#include "dcc/dcc_send.h"
#include "irc/interpreter.h"
#include "ui/conversation_windows.h"
#include "ui/window_list.h"

namespace {

// The window list offers the open DCC dialogs after the conversations.
std::vector<TaskListEntry> dcc_windows() {
  std::vector<TaskListEntry> entries;
  for (const DccEntry& entry : dcc_corr_entries()) entries.push_back({entry.name, entry.hwnd});
  return entries;
}

}  // namespace

void install_layer_hooks() {
  set_tasklist_dcc_source(dcc_windows);
  InterpreterHooks hooks;
  // The hook returns create_chat_win's created flag, not the window it opened.
  hooks.open_chat_window = [](std::string_view name) { return create_chat_win(name).created; };
  hooks.dcc_send = auto_dcc_send;
  install_interpreter_hooks(hooks);
  set_script_line_handler(write_to_server);
}
