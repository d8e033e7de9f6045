// The server connection: its globals, the reader thread and the automatic
// connection with server rotation.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>

#include "common/shared_text.h"
#include "platform/platform.h"

// Fixed field sizes of the connection values (bytes, without terminator).
inline constexpr std::size_t kFieldMax = 31;

extern SharedText szServ;     // host name of the server in use
extern SharedText szPort;     // port, decimal text
extern SharedText MyCurNick;  // current nickname
extern SharedText szUserid;   // user id for USER and ident
extern SharedText szUser;     // full name for USER

// The server socket; after a failed connection attempt it holds the
// negative result of connect_to_server.
extern std::atomic<SOCKET> server_sock;
extern std::atomic<int> server_connected;
// Non-zero while a reader thread runs: the program counts as connected.
extern std::atomic<int> read_thread_id;
extern std::atomic<int> ident_thread_id;
extern std::atomic<std::int64_t> lastconntime;
extern std::atomic<std::int64_t> isontime;
// 1-based position in the server list of the server taken next; main thread.
extern int cur_server_index;

// The user id to register with: "ra2viz" when `userid` is empty or only
// blanks (a blank user id makes the server refuse the registration).
std::string user_id_or_default(std::string_view userid);

// Returns the connected socket, or -1 (name not resolved), -2 (no socket),
// -3 (connect failed).
int connect_to_server(const std::string& host, const std::string& port);
void read_thread();
// 0 when bytes arrived; -1 after the loss actions.
int recv_from_server(SOCKET s, char* buffer);
void auto_server_connect();
void rejoin_channels();
// Ends the running reader quietly: no loss line, no UM_SERVER_LOST.
void stop_reader();

// One receive asks for at most this many bytes; the receive buffer holds
// one byte more, so a NUL always follows the received bytes.
inline constexpr std::size_t kRecvMax = 513;
inline constexpr std::size_t kRecvBufferSize = kRecvMax + 1;
// A line joined from two receives keeps at most this many bytes.
inline constexpr std::size_t kJoinMax = 513;
// Connection attempts closer together than this wait kThrottleMs first.
inline constexpr std::int64_t kThrottleSeconds = 10;
inline constexpr int kThrottleMs = 10000;

// As recv_from_server, also giving the number of bytes received (a chunk
// may hold NUL bytes).
int recv_from_server(SOCKET s, char* buffer, std::size_t* received);
// Starts the reader thread for the connection globals (szServ, szPort,
// MyCurNick, szUserid, szUser) and records it in read_thread_id before it
// can send anything. Returns the thread id, 0 when none could be started.
// Main thread.
int start_reader();
// True when every reader thread has ended (handling events meanwhile), for
// tests and for a clean restart; false after timeout_ms.
bool wait_reader_stopped(int timeout_ms);
// True on a reader thread whose end has been asked for: it sends nothing
// more and leaves quietly.
bool reader_stopping_on_this_thread();
