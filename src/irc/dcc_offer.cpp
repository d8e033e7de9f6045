#include "irc/dcc_offer.h"

#include <mutex>

SharedText dccTempNick;
SharedText dccTempFile;
std::atomic<std::uint32_t> dccTempAddr{0};
std::atomic<std::uint16_t> dccTempPort{0};
std::atomic<std::int64_t> dccTempSize{0};

namespace {
// Held across the five slots of one offer; each slot keeps its own guard for
// the writers that set only one of them.
std::mutex offer_mutex;
}  // namespace

void store_dcc_offer(const DccOffer& offer) {
  std::lock_guard<std::mutex> lock(offer_mutex);
  dccTempNick.set(offer.nick);
  dccTempFile.set(offer.file);
  dccTempAddr = offer.addr;
  dccTempPort = offer.port;
  dccTempSize = offer.size;
}

DccOffer dcc_offer_snapshot() {
  std::lock_guard<std::mutex> lock(offer_mutex);
  DccOffer offer;
  offer.nick = dccTempNick.get();
  offer.file = dccTempFile.get();
  offer.addr = dccTempAddr.load();
  offer.port = dccTempPort.load();
  offer.size = dccTempSize.load();
  return offer;
}
