/*
 * Defines the single ConnectionState object and the fallback user id for registration.
 */
#include "irc/connection.h"

ConnectionState connection;

std::string user_id_or_default(std::string_view userid) {
  if (userid.find_first_not_of(' ') == std::string_view::npos) return "ra2viz";
  return std::string(userid);
}
