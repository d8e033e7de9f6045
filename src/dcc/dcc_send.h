// DCC file send.
#pragma once

#include <string_view>

// Offers `file` to `nick` and starts the transfer when the peer connects.
int auto_dcc_send(std::string_view nick, std::string_view file);
