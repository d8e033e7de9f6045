/*
 * Defines the connection values as separate shared texts and atomics, and picks the user id to
 * register with.
 */
#include "irc/connection.h"

SharedText szServ;
SharedText szPort;
SharedText MyCurNick;
SharedText szUserid;
SharedText szUser;

std::atomic<SOCKET> server_sock{0};
std::atomic<int> server_connected{0};
std::atomic<int> read_thread_id{0};
std::atomic<int> ident_thread_id{0};
std::atomic<std::int64_t> lastconntime{0};
std::atomic<std::int64_t> isontime{0};
int cur_server_index = 0;

std::string user_id_or_default(std::string_view userid) {
  // find_first_not_of gives npos for an empty id or one of only blanks, such as "  ", so both get
  // the default.
  if (userid.find_first_not_of(' ') == std::string_view::npos) return "ra2viz";
  return std::string(userid);
}
