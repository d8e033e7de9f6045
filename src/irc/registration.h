// Registration on a fresh server connection: the optional server password,
// capability negotiation with a SASL login, then NICK and USER.
#pragma once

#include <string>

struct nick_corr;

// The login keys of the settings file; a blank value counts as absent.
struct LoginSettings {
  std::string server_password;  // sent as PASS before anything else
  std::string sasl_mechanism;   // PLAIN, EXTERNAL or SCRAM-SHA-256 (upper case); empty: no CAP
  std::string sasl_user;
  std::string sasl_password;
  bool sasl_required = false;   // a failed login ends the connection
};
LoginSettings read_login_settings();

// The opening lines of a registration, on the reader thread right after the
// connect: PASS, CAP LS, NICK, USER, as the settings ask.
void begin_registration(nick_corr* head, const LoginSettings& login);
