// Any bytes as quorvi.scr: the table read from it holds only entries whose
// fields fit, with no line break in them.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <string>

#include "fuzz_support.h"
#include "script/event_scripts.h"

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
  fuzz_enter_ram_dir();
  fuzz_start_platform(argc, argv);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  {
    std::ofstream out("quorvi.scr", std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
  }
  read_scr();
  const auto table = script_table();
  for (const ScriptEntry& entry : *table) {
    if (entry.program.empty() || entry.program.size() > 49 || entry.pattern.size() > 49) {
      std::abort();
    }
    if (entry.program.find('\n') != std::string::npos ||
        entry.pattern.find('\n') != std::string::npos) {
      std::abort();
    }
  }
  return 0;
}
