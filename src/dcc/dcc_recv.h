// DCC file receive: connects to the offering peer, writes the stream into
// the file and acknowledges every chunk with the running total.
#pragma once

#include "irc/dcc_offer.h"
#include "platform/platform.h"

// Starts dcc_recv_thread for `offer` (its own copy: a newer offer in the
// hand-over slots does not change it), reporting to the status window
// `stat` (0 for none).
int start_dcc_recv(const DccOffer& offer, HWND stat);
void dcc_recv_thread(DccOffer offer, HWND stat);

// Bytes one receive asks for.
inline constexpr std::size_t kDccRecvBuffer = 2048;
