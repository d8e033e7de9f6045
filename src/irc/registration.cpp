#include "irc/registration.h"

#include "common/text.h"
#include "irc/connection.h"
#include "irc/interpreter.h"
#include "settings/settings_file.h"

namespace {

// A missing key and a key with an empty value both read as " ".
std::string setting(const char* key) {
  std::string value;
  if (read_ini(key, value) != 1 || value.find_first_not_of(' ') == std::string::npos) return {};
  return value;
}

bool setting_is_yes(const char* key) {
  return iequals_ascii(setting(key), "yes");
}

}  // namespace

LoginSettings read_login_settings() {
  LoginSettings login;
  login.server_password = setting("server_password");
  login.sasl_mechanism = setting("sasl_mechanism");
  for (char& c : login.sasl_mechanism) c = upper_ascii(c);
  login.sasl_user = setting("sasl_user");
  login.sasl_password = setting("sasl_password");
  login.sasl_required = setting_is_yes("sasl_required");
  return login;
}

void begin_registration(nick_corr* head, const LoginSettings& login) {
  if (!login.server_password.empty()) send_protocol_line("PASS " + login.server_password);
  write_to_server(head, "/NICK " + MyCurNick.get());
  write_to_server(head,
                  strfmt("/USER %s host server :%s", szUserid.get().c_str(), szUser.get().c_str()));
}
