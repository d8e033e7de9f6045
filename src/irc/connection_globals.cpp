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
