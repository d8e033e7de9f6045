// The server connection: its globals, the reader thread and the automatic
// connection with server rotation.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

#include "common/shared_text.h"
#include "common/shared_value.h"
#include "common/text.h"
#include "irc/reconnect.h"
#include "platform/platform.h"

// The connection values, written by the starters and the reader and read
// everywhere. Text fields hold at most kFieldMax bytes.
struct ConnectionState {
  SharedText szServ;     // host name of the server in use
  SharedText szPort;     // port, decimal text
  SharedText MyCurNick;  // current nickname
  SharedText szUserid;   // user id for USER and ident
  SharedText szUser;     // full name for USER
  // The server socket; after a failed connection attempt it holds the
  // negative result of connect_to_server.
  SharedValue<SOCKET> server_sock{0};
  SharedValue<int> server_connected{0};
  // Non-zero while a reader thread runs: the program counts as connected.
  SharedValue<int> read_thread_id{0};
  SharedValue<int> ident_thread_id{0};
  SharedValue<std::int64_t> lastconntime{0};
  SharedValue<std::int64_t> isontime{0};
  // Non-zero when the connection is to be made with TLS; set by the starters
  // (the `tls` setting, or the connection dialog's check box).
  SharedValue<int> use_tls{0};
  // 1-based position in the server list of the server taken next; main
  // thread only.
  int cur_server_index = 0;
  // Seconds the next reader waits before it connects; -1: the usual
  // throttle. Set by the starter before the reader starts.
  SharedValue<int> next_wait{-1};
  // Set when the attempt failed in a way that waiting will not mend (an
  // untrusted certificate, a required login refused, a ban); cleared at
  // each attempt.
  SharedValue<int> lasting_failure{0};
  // When the connection in use registered (the server's welcome); 0 before.
  SharedValue<std::int64_t> registered_at{0};
  // Non-zero while the connection in use is encrypted.
  SharedValue<int> encrypted{0};
  // The waits between reconnects with `reconnect_backoff`; main thread.
  ReconnectGovernor governor;
};
extern ConnectionState connection;

inline auto& szServ = connection.szServ;
inline auto& szPort = connection.szPort;
inline auto& MyCurNick = connection.MyCurNick;
inline auto& szUserid = connection.szUserid;
inline auto& szUser = connection.szUser;
inline auto& server_sock = connection.server_sock;
inline auto& server_connected = connection.server_connected;
inline auto& read_thread_id = connection.read_thread_id;
inline auto& ident_thread_id = connection.ident_thread_id;
inline auto& lastconntime = connection.lastconntime;
inline auto& isontime = connection.isontime;
inline auto& cur_server_index = connection.cur_server_index;
inline auto& use_tls = connection.use_tls;
inline auto& lasting_failure = connection.lasting_failure;

// The user id to register with: "ra2viz" when `userid` is empty or only
// blanks (a blank user id makes the server refuse the registration).
std::string user_id_or_default(std::string_view userid);

// True when the settings ask for TLS: `tls` is "yes" in any letter case.
// A missing key means a clear-text connection.
bool tls_wanted_by_settings();

// Returns the connected socket, or -1 (name not resolved), -2 (no socket),
// -3 (connect failed, or with use_tls set, the TLS handshake or the
// server's certificate failed; the general window says why).
int connect_to_server(const std::string& host, const std::string& port);
void read_thread();
// 0 when bytes arrived; -1 after the loss actions.
int recv_from_server(SOCKET s, char* buffer);
void auto_server_connect();
// After a lost connection, with automatic connection on: as
// auto_server_connect, first telling and setting the wait when the
// settings ask for growing waits. Main thread.
void reconnect_after_loss();
// A server list entry as host and port: "[::1]:6697" and "[::1]" give the
// address without brackets (and the port, else `port`); any other entry is
// the host as it stands.
struct ServerEntry {
  std::string host;
  std::string port;
};
ServerEntry split_server_entry(std::string_view entry, const std::string& port);
// A host name's longest form (DNS allows 253 characters).
inline constexpr std::size_t kHostMax = 255;
// Each address of a name gets this long to accept the connection.
inline constexpr int kConnectTimeoutMs = 15000;
// Starts the ident responder and the reader for the connection values,
// each unless it already runs; the general window's title names the server.
// Main thread.
void start_connection();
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
// Cuts received server bytes into lines, as the reader does: `receive` fills
// a buffer of kRecvBufferSize bytes with the next chunk (at most kRecvMax
// bytes, *size set; false when the stream has ended); `dispatch` gets each
// line without its line feed (false stops the framing). A line is joined
// across at most two chunks and cut at kJoinMax bytes, on a character
// boundary; the rest of a line cut so is dropped up to its line feed.
void frame_server_lines(const std::function<bool(char* buffer, std::size_t* size)>& receive,
                        const std::function<bool(std::string line)>& dispatch);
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
