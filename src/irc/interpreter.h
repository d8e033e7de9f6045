// The command interpreter: every line to the server or to a DCC chat passes
// through write_to_server.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/platform.h"

struct nick_corr;

// Longest protocol line, CR LF included.
inline constexpr std::size_t kProtocolLineMax = 512;

void write_to_server(nick_corr* rec, std::string line);

// A protocol line that carries a secret or a login step (PASS, CAP,
// AUTHENTICATE): straight to the server, past the command history, the
// language filter and every echo, so a password is never recalled, shown or
// rewritten. False when not connected or the send failed.
bool send_protocol_line(std::string line, SOCKET sock);

// What typed commands reach in the layers above the protocol; start-up
// installs them. A missing one leaves its command without effect.
struct InterpreterHooks {
  // A /JOIN opens the channel's window before the JOIN goes out, so the
  // replies find it. Main thread.
  int (*open_chat_window)(std::string_view name) = nullptr;
  // /DCCSEND nick file.
  int (*dcc_send)(std::string_view nick, std::string_view file) = nullptr;
};
void install_interpreter_hooks(const InterpreterHooks& hooks);

// When the last /PING went out (seconds since 1970); the ping answer's
// response time is counted from it.
extern std::atomic<std::int64_t> sping;
