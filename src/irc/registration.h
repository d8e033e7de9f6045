// Registration on a fresh server connection: the optional server password,
// capability negotiation with a SASL login, then NICK and USER.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "platform/platform.h"

struct nick_corr;

// The login keys of the settings file; a blank value counts as absent.
struct LoginSettings {
  std::string server_password;  // sent as PASS before anything else
  std::string sasl_mechanism;   // PLAIN, EXTERNAL or SCRAM-SHA-256 (capitals); empty: no CAP
  std::string sasl_user;
  std::string sasl_password;
  bool sasl_required = false;  // a failed login ends the connection
};
LoginSettings read_login_settings();

// The opening lines of a registration on `sock`, on the reader thread right
// after the connect: PASS, CAP LS, NICK, USER, as the settings ask. While a
// login step waits for the server, a watcher gives up after the answer time
// (30 s) and registration goes on without an account.
void begin_registration(nick_corr* head, const LoginSettings& login, SOCKET sock);
// The reader's connection has ended: its login, if any, is over.
void end_registration();

// The server's login replies, on the reader thread; `rest` is the line after
// its command word. Lines on any other thread (a replay) change nothing.
// True when the login took the line: it is then not shown as other lines.
bool login_on_cap(std::string_view rest);
bool login_on_authenticate(std::string_view rest);
bool login_on_numeric(int code, std::string_view rest);

// True for a server's login numeric (900 to 908). These name the user as
// nick!user@host among their parameters, which the dispatcher's prefix test
// would otherwise take for a user's prefix.
bool is_login_reply(std::string_view line);

// A server's refusal: an ERROR naming a ban (K-line and the like) or a
// refused server password (464) is a failure that waiting will not mend.
void note_server_error(std::string_view command, std::string_view text);

// The line as a log may keep it: the argument of a PASS or AUTHENTICATE
// line replaced by "*"; none when the line carries no login secret.
std::optional<std::string> masked_login_line(std::string_view line);

// How long a login step waits for the server; tests shorten it.
void set_login_answer_time_ms(int ms);
