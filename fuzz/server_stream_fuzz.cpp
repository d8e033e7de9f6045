// Raw server bytes in the chunks a socket might deliver them in, through the
// reader's framing (joins over two receives, the 513-byte cut, the dropped
// rest of a cut line) into the dispatcher and its CTCP stage.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "fuzz_support.h"
#include "irc/connection.h"
#include "irc/dispatch.h"

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
  fuzz_start_dispatcher(argc, argv);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzz_reset_flood();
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
      [](std::string line) {
        // No line reaches the dispatcher longer than the cut or with its
        // line feed.
        if (line.size() > kJoinMax || line.find('\n') != std::string::npos) std::abort();
        parse_msg(std::move(line));
        return true;
      });
  process_events();
  return 0;
}
