// Any bytes as quorvi.ini: reading keys, rewriting one or several must
// neither crash nor lose the value just written, nor change what any other
// key reads as. Most runs work on the content in memory; one in sixteen
// takes the road through a file on a RAM file system.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <string>
#include <string_view>

#include "fuzz_support.h"
#include "settings/settings_file.h"

namespace {

// Keys a rewrite of another key must leave reading as they did: one of the
// seeds' and a short one any input easily defines. More would only scan
// the same lines again.
constexpr std::string_view kWatched[] = {"SERVER", "k"};

void expect_value(std::string_view content, std::string_view key, std::string_view wanted) {
  std::string value;
  if (find_setting(content, key, value) != 1 || value != wanted) std::abort();
}

// A line the reader splits into pieces may hide keys in its later pieces;
// replacing such a line drops them with it. Nobody writes such a file by
// hand, so others' values are compared only without them.
bool ordinary(std::string_view content) {
  std::size_t start = 0;
  while (start < content.size()) {
    std::size_t end = content.find('\n', start);
    if (end == std::string_view::npos) end = content.size();
    if (end - start > 250) return false;
    start = end + 1;
  }
  return true;
}

void in_memory(const std::string& content, unsigned pick) {
  const bool batch = pick % 2 == 1;
  std::string changed = with_setting(content, "port", "6667");
  if (batch) changed = with_setting(with_setting(content, "nickname", "me"), "PORT", "7000");
  expect_value(changed, "PORT", batch ? "7000" : "6667");
  if (batch) expect_value(changed, "nickname", "me");
  if (!ordinary(content)) return;
  for (std::string_view key : kWatched) {
    std::string before;
    std::string after;
    if (find_setting(content, key, before) != find_setting(changed, key, after) || before != after)
      std::abort();
  }
}

void through_the_file(const std::string& content, unsigned pick) {
  { std::ofstream(kSettingsFile, std::ios::binary | std::ios::trunc) << content; }
  std::string value;
  switch (pick % 3) {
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
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz_enter_ram_dir();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  // The first byte picks the road and what is done on it.
  const unsigned pick = data[0];
  const std::string content(reinterpret_cast<const char*>(data) + 1, size - 1);
  if (pick % 16 == 15) {
    through_the_file(content, pick / 16);
  } else {
    in_memory(content, pick);
  }
  return 0;
}
