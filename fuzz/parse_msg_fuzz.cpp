// A raw server line, as hostile as they come, through the same road as the
// network: the dispatcher with its CTCP stage, ignore list and replies.
#include <cstddef>
#include <cstdint>
#include <string>

#include "fuzz_support.h"
#include "irc/dispatch.h"

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
  fuzz_start_dispatcher(argc, argv);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzz_reset_flood();
  // One line, as the reader hands it over: without its line feed.
  std::string line(reinterpret_cast<const char*>(data), size);
  if (const auto lf = line.find('\n'); lf != std::string::npos) line.erase(lf);
  parse_msg(std::move(line));
  process_events();
  return 0;
}
