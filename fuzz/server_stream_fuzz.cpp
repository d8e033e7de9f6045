// Raw server bytes in the chunks a socket might deliver them in, through the
// reader's framing (joins over two receives, the 513-byte cut, the dropped
// rest of a cut line) into the dispatcher and its CTCP stage.
//
// Only the first kDispatchedLines lines of a run reach the dispatcher; the
// framing still runs over the whole input and every line it makes is
// checked. Mutation grows a tail of inputs made of dozens to hundreds of
// short lines (half the corpus holds six or fewer), and dispatching that
// tail took most of the time while reaching no edge that the first lines
// do not. What a line does on its own is parse_msg_fuzz's; what the lines of a
// run leave in the windows carries over into later runs.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "fuzz_support.h"
#include "irc/connection.h"
#include "irc/dispatch.h"

namespace {
constexpr int kDispatchedLines = 16;
}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
  fuzz_start_dispatcher(argc, argv);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzz_reset_flood();
  int lines = 0;
  ChunkSource chunks(data, size, kRecvMax);
  frame_server_lines(
      [&chunks](char* buffer, std::size_t* got) {
        const std::string_view chunk = chunks.next();
        if (chunk.empty()) return false;
        // As a receive leaves it: the bytes, then NULs to the end.
        std::memset(buffer, 0, kRecvBufferSize);
        std::memcpy(buffer, chunk.data(), chunk.size());
        *got = chunk.size();
        return true;
      },
      [&lines](std::string line) {
        // The framing makes no line longer than the cut or with its line
        // feed, whether or not the line is dispatched.
        if (line.size() > kJoinMax || line.find('\n') != std::string::npos) std::abort();
        if (++lines <= kDispatchedLines) parse_msg(std::move(line));
        return true;
      });
  process_events();
  return 0;
}
