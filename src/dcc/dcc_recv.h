// DCC file receive: connects to the offering peer, writes the stream into
// the file and acknowledges every chunk with the running total.
#pragma once

#include <memory>

#include "irc/dcc_offer.h"
#include "platform/platform.h"

class DccCancel;

// Starts dcc_recv_thread for `offer` (its own copy: a newer offer in the
// hand-over slots does not change it), reporting to the status window
// `stat` (0 for none); `cancel` ends it early (null: nothing can).
int start_dcc_recv(const DccOffer& offer, HWND stat, std::shared_ptr<DccCancel> cancel = nullptr);
// Reads up to the offered size and no further; a stream that ends short of
// it fails ("Send/Recv Error" and a line in the general window) and keeps
// what arrived. An offer of size 0 reads until the peer closes.
void dcc_recv_thread(DccOffer offer, HWND stat, std::shared_ptr<DccCancel> cancel = nullptr);

// Bytes one receive asks for.
inline constexpr std::size_t kDccRecvBuffer = 2048;
