// The acknowledgement stream of a DCC send: whatever the peer answers, in
// whatever chunks, the file goes out block by block and the running total
// only grows, up to the file's size.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string_view>
#include <vector>

#include "dcc/dcc_send.h"
#include "fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 3) return 0;
  // File size (up to 64 KiB) and block size (256..2048) from the first
  // bytes; the rest is what the peer sends back.
  const std::size_t file_size = 1 + ((static_cast<std::size_t>(data[0]) << 8) | data[1]);
  const std::size_t block_size = 256 + static_cast<std::size_t>(data[2]) * 7;
  static std::vector<char> content(65537, 'x');
  std::FILE* file = fmemopen(content.data(), file_size, "rb");
  if (file == nullptr) return 0;

  ChunkSource acks(data + 3, size - 3, kDccAckMax);
  std::size_t sent = 0;
  std::size_t blocks = 0;
  std::int64_t last_total = 0;
  const bool complete = dcc_send_blocks(
      file, block_size,
      DccSendStream{[&](const char*, std::size_t len) {
                      if (len == 0 || len > block_size) std::abort();
                      sent += len;
                      ++blocks;
                      return static_cast<long>(len);
                    },
                    [&](char* buffer, std::size_t len) {
                      if (len > kDccAckMax) std::abort();
                      const std::string_view chunk = acks.next();
                      if (chunk.empty()) return 0L;  // the peer has closed
                      const std::size_t n = std::min(len, chunk.size());
                      std::memcpy(buffer, chunk.data(), n);
                      return static_cast<long>(n);
                    },
                    [&](std::int64_t total) {
                      if (total <= last_total || total != static_cast<std::int64_t>(sent)) {
                        std::abort();
                      }
                      last_total = total;
                    }});
  std::fclose(file);
  if (complete && sent != file_size) std::abort();
  if (sent > file_size) std::abort();
  return 0;
}
