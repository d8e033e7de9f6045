// DCC chat: a private conversation over a direct connection. While it is up
// the conversation record's dcc_sock holds the connection, so typed lines
// go onto it; this side shows what arrives.
#pragma once

#include <string>
#include <string_view>

#include "irc/dcc_offer.h"
#include "platform/platform.h"

struct nick_corr;

// Offers a chat to `nick` (its record exists) and waits for the peer.
int start_dcc_chat_out(std::string_view nick);
// Connects to the peer of an accepted chat offer.
int start_dcc_chat_in(const DccOffer& offer);

void dcc_chat_out(std::string nick);
void dcc_chat_in(DccOffer offer);
// The reading loop of an established chat on `sock`; returns when the
// connection ends.
void dccchatproc(nick_corr* rec, SOCKET sock);

// The line a received chunk shows as in the conversation of `name`.
std::string dcc_chat_line(std::string_view name, std::string chunk);

inline constexpr std::size_t kDccChatBuffer = 2048;
