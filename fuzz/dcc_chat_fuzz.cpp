// A DCC chat peer's byte stream, in the chunks its receives bring: each
// chunk becomes one line, always under the peer's own name. What a line
// then goes through on its way to the window is the output road, fuzzed
// with any text by output_fuzz.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "dcc/dcc_chat.h"
#include "fuzz_support.h"

namespace {

constexpr std::string_view kPeer = "bob";

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  ChunkSource chunks(data, size, kDccChatBuffer);
  for (std::string_view chunk = chunks.next(); !chunk.empty(); chunk = chunks.next()) {
    const std::string line = dcc_chat_line(kPeer, std::string(chunk));
    // A chunk shows as one line, whatever breaks it held, and a peer
    // cannot make it read as someone else's.
    if (line.find('\r') != std::string::npos || line.find('\n') != std::string::npos) std::abort();
    if (!line.starts_with("*bob* ") && !line.starts_with("* bob")) std::abort();
  }
  return 0;
}
