// DCC SEND and DCC CHAT offers from other users, through the CTCP stage as
// the dispatcher hands them over, with both kinds of offer accepted.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "conversation/program_state.h"
#include "conversation/registry.h"
#include "fuzz_support.h"
#include "irc/connection.h"
#include "irc/ctcp.h"
#include "irc/dcc_offer.h"

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
  fuzz_enter_ram_dir();
  fuzz_start_platform(argc, argv);
  dcc_receive = 1;
  dcc_chat = 1;
  MyCurNick.set("me");
  add_nick_corr("");
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  fuzz_reset_flood();
  // The first byte picks the marker the text starts with, so most runs
  // reach the offer parsing; the rest of the input follows it.
  static const char* const kLeads[] = {"\001DCC SEND ", "\001DCC CHAT ", ""};
  std::string text = kLeads[data[0] % 3];
  text.append(reinterpret_cast<const char*>(data) + 1, size - 1);
  // The dispatcher's text still ends in the blank that replaced the CR.
  text += ' ';
  store_dcc_offer(DccOffer{});
  ctcp_stage("bob", text);
  const DccOffer offer = dcc_offer_snapshot();
  if (offer.port != 0) {
    // A stored offer names a peer, and a sent file never reaches outside
    // the DCC directory.
    if (offer.addr == 0) std::abort();
    if (data[0] % 3 == 0) {
      if (offer.file.find_first_of("/\\") != std::string::npos) std::abort();
      if (offer.file.empty() || offer.file == "." || offer.file == "..") std::abort();
    }
    if (offer.nick != "bob") std::abort();
  }
  process_events();
  return 0;
}
