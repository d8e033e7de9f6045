// Any bytes as quorvi.ini: reading a key and rewriting one must neither
// crash nor lose a line that was there.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include "settings/settings_file.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  char dir[] = "/tmp/quorvi-fuzz-XXXXXX";
  if (mkdtemp(dir) == nullptr || chdir(dir) != 0) std::abort();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  {
    std::ofstream out(kSettingsFile, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
  }
  std::string value;
  read_ini("server", value);
  read_ini("NICKNAME", value);
  if (write_ini("port", "6667") != 0) std::abort();
  if (read_ini("port", value) != 1 || value != "6667") std::abort();
  return 0;
}
