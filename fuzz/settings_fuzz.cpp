// Any bytes as quorvi.ini, on a RAM file system: reading keys, rewriting
// one or several must neither crash nor lose the value just written.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <string>

#include "fuzz_support.h"
#include "settings/settings_file.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz_enter_ram_dir();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  {
    std::ofstream out(kSettingsFile, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data) + 1, static_cast<std::streamsize>(size - 1));
  }
  // The first byte picks what one run does, so each run costs one file
  // operation and one check rather than all of them.
  std::string value;
  switch (data[0] % 3) {
    case 0:
      read_ini("server", value);
      read_ini("NICKNAME", value);
      break;
    case 1:
      if (write_ini("port", "6667") != 0) std::abort();
      if (read_ini("PORT", value) != 1 || value != "6667") std::abort();
      break;
    case 2:
      if (write_ini_batch({{"nickname", "me"}, {"PORT", "7000"}}) != 0) std::abort();
      if (read_ini("port", value) != 1 || value != "7000") std::abort();
      if (read_ini("nickname", value) != 1 || value != "me") std::abort();
      break;
  }
  return 0;
}
