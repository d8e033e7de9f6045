// The DCC hand-over slots: the parameters of the DCC operation that is about
// to start. An incoming offer fills them on the reader thread and the main
// window reads them on the main thread; the dialogs and the command
// interpreter set the nickname and the path. Each slot is safe to read and
// write from any thread on its own, and an offer is written and read whole
// through store_dcc_offer / dcc_offer_snapshot, so a reader never mixes the
// address of one offer with the nickname of the next.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>

#include "common/shared_text.h"

// Peer nickname, at most 31 characters.
extern SharedText dccTempNick;
// Full path of the file (send and receive), or the extra word of a chat offer.
extern SharedText dccTempFile;
// Peer IPv4 address, host byte order (a.b.c.d is a*2^24 + b*2^16 + c*2^8 + d).
extern std::atomic<std::uint32_t> dccTempAddr;
// Peer port.
extern std::atomic<std::uint16_t> dccTempPort;
// Offered size in bytes; 0 when the offer named none.
extern std::atomic<std::int64_t> dccTempSize;

// The longest path the file slot holds, in bytes.
inline constexpr std::size_t kDccPathMax = 519;

struct DccOffer {
  std::string nick;
  std::string file;
  std::uint32_t addr = 0;
  std::uint16_t port = 0;
  std::int64_t size = 0;
};

// Writes all five slots as one offer, replacing the one before.
void store_dcc_offer(const DccOffer& offer);
// The five slots as one consistent offer.
DccOffer dcc_offer_snapshot();
