// Any bytes as quorvi.scr: the table read from it holds only entries whose
// fields fit, with no line break in them. Most runs read the content in
// memory; one in sixteen takes the road through the file, as start-up does.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <string>
#include <string_view>

#include "fuzz_support.h"
#include "script/event_scripts.h"

namespace {

void check(const ScriptTable& table) {
  for (const ScriptEntry& entry : table) {
    if (entry.program.empty() || entry.program.size() > 49 || entry.pattern.size() > 49) {
      std::abort();
    }
    if (entry.program.find('\n') != std::string::npos ||
        entry.pattern.find('\n') != std::string::npos) {
      std::abort();
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
  fuzz_enter_ram_dir();
  fuzz_start_platform(argc, argv);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view content(reinterpret_cast<const char*>(data), size);
  if (size > 0 && data[0] % 16 == 15) {
    std::ofstream("quorvi.scr", std::ios::binary | std::ios::trunc) << content;
    read_scr();
    check(*script_table());
  } else {
    check(parse_script_table(content));
  }
  return 0;
}
