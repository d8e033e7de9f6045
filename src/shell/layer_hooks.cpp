#include "shell/layer_hooks.h"

#include "conversation/filters.h"
#include "dcc/dcc_send.h"
#include "irc/interpreter.h"
#include "ui/conversation_windows.h"

void install_layer_hooks() {
  InterpreterHooks hooks;
  hooks.open_chat_window = create_chat_win;
  hooks.dcc_send = auto_dcc_send;
  install_interpreter_hooks(hooks);
  set_script_line_handler(write_to_server);
}
