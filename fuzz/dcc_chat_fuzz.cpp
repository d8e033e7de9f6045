// A DCC chat peer's byte stream, in the chunks its receives bring, through
// the line each chunk shows as and the output road.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "conversation/output.h"
#include "conversation/registry.h"
#include "dcc/dcc_chat.h"
#include "fuzz_support.h"

namespace {
nick_corr* g_rec = nullptr;
}

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
  fuzz_enter_ram_dir();
  fuzz_start_platform(argc, argv);
  add_nick_corr("");
  g_rec = add_nick_corr("bob");
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  ChunkSource chunks(data, size, kDccChatBuffer);
  for (std::string_view chunk = chunks.next(); !chunk.empty(); chunk = chunks.next()) {
    std::string line = dcc_chat_line(g_rec->name, std::string(chunk));
    // A chunk shows as one line, whatever breaks it held.
    if (line.find_first_of("\r\n") != std::string::npos) std::abort();
    print_msg(0, g_rec, std::move(line));
  }
  process_events();
  return 0;
}
