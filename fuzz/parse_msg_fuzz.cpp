// Raw server lines, as hostile as they come, through the same road as the
// network: the dispatcher with its CTCP stage, ignore list and replies.
#include <cstddef>
#include <cstdint>
#include <string>

#include "conversation/history.h"
#include "conversation/msg_ring.h"
#include "conversation/program_state.h"
#include "conversation/registry.h"
#include "fuzz_support.h"
#include "irc/connection.h"
#include "irc/dispatch.h"

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
  fuzz_enter_ram_dir();
  fuzz_start_platform(argc, argv);
  init_msg_bfrs();
  init_cmd_buf();
  // Offers and VERSION requests take their longest road with both on.
  dcc_receive = 1;
  dcc_chat = 1;
  MyCurNick.set("me");
  add_nick_corr("");
  add_nick_corr("#os2");
  add_nick_corr("bob");
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzz_reset_flood();
  const std::string input(reinterpret_cast<const char*>(data), size);
  std::size_t start = 0;
  while (start <= input.size()) {
    std::size_t end = input.find('\n', start);
    if (end == std::string::npos) end = input.size();
    parse_msg(input.substr(start, end - start));
    start = end + 1;
  }
  process_events();
  return 0;
}
