#include "irc/interpreter.h"

#include "irc/connection.h"
#include "ui/output.h"
#include "ui/registry.h"

// First cut: typed lines go to the server as they stand. The full command
// table replaces this.
void write_to_server(nick_corr* rec, std::string line) {
  if (line.empty()) return;
  save_cmd(line);
  (void)rec;
  if (read_thread_id == 0) return;
  if (line[0] == '/') line.erase(0, 1);
  line += "\r\n";
  sock_send(server_sock, line);
}
