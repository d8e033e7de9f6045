// A process killed while it rewrites quorvi.ini: the file must always read
// back as one whole version of itself, and what the dead writer left beside
// it must not pile up.
#include <gtest/gtest.h>
#include <sys/file.h>

#include <chrono>
#include <filesystem>
#include <iostream>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "fault/fault_support.h"
#include "settings/settings_file.h"
#include "support/temp_dir.h"

namespace {

constexpr std::size_t kBigValue = 256 * 1024;

// The value the writer of round `round` stores at its write number `n`:
// its own numbers first, then one letter over and over.
std::string big_value(int round, int n) {
  std::string value = std::to_string(round) + ":" + std::to_string(n) + ":";
  value.append(kBigValue, static_cast<char>('a' + (round * 7 + n) % 26));
  return value;
}

// The whole file once `value` is stored.
std::string file_with(const std::string& value) {
  return "nickname=me\nbig=" + value + "\nport=6667\n";
}

// The round and write number a file's value names; false when it names
// none.
bool parse_value(const std::string& file, int* round, int* n) {
  const auto at = file.find("big=");
  if (at == std::string::npos) return false;
  return std::sscanf(file.c_str() + at + 4, "%d:%d:", round, n) == 2;
}

// Everything in the directory that is not the settings file itself but
// carries its name: temporaries of a rewrite.
std::vector<std::string> temporaries(const std::string& dir) {
  std::vector<std::string> found;
  for (const auto& entry : std::filesystem::directory_iterator(dir)) {
    const std::string name = entry.path().filename().string();
    if (name != kSettingsFile && name.rfind(kSettingsFile, 0) == 0) found.push_back(name);
  }
  return found;
}

TEST(SettingsKillTest, KilledWritersLeaveAWholeFileAndNoPileOfTemporaries) {
  TempWorkDir dir;
  dir.write(kSettingsFile, file_with(big_value(0, 0)));
  const unsigned seed = std::random_device{}();
  SCOPED_TRACE("seed " + std::to_string(seed));
  std::mt19937 random(seed);
  std::uniform_int_distribution<int> delay_us(0, 20000);

  constexpr int kKills = 20;
  std::size_t most_temporaries = 0;
  for (int round = 1; round <= kKills; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    ChildSignal first_written;
    ChildProcess writer([&] {
      for (int n = 0;; ++n) {
        if (write_ini("big", big_value(round, n)) != 0) ::_exit(2);
        if (n == 0) first_written.raise();
      }
    });
    ASSERT_TRUE(writer.started());
    ASSERT_TRUE(first_written.take(10000)) << "the writer did not write";
    std::this_thread::sleep_for(std::chrono::microseconds(delay_us(random)));
    writer.kill_now();

    const std::string after = dir.read(kSettingsFile);
    ASSERT_FALSE(after.empty());
    int value_round = -1;
    int value_n = -1;
    ASSERT_TRUE(parse_value(after, &value_round, &value_n)) << after.substr(0, 80);
    // Byte for byte one of the versions written, never a mix or a cut.
    ASSERT_TRUE(after == file_with(big_value(value_round, value_n)))
        << "torn file of " << after.size() << " bytes, naming " << value_round << ":" << value_n;
    // The writer had finished at least one write before it was killed: the
    // file is that one or a later one, never the version before them.
    ASSERT_EQ(value_round, round);

    // The reader finds the settings file, not a temporary beside it.
    std::string value;
    EXPECT_EQ(read_ini("port", value), 1);
    EXPECT_EQ(value, "6667");
    EXPECT_EQ(read_ini("big", value), 1);
    EXPECT_EQ(value.rfind(std::to_string(value_round) + ":" + std::to_string(value_n) + ":", 0),
              0u);

    const auto left = temporaries(dir.path());
    most_temporaries = std::max(most_temporaries, left.size());
    // The next writer clears what a killed one left: at most the one of the
    // writer just killed is there.
    EXPECT_LE(left.size(), 1u) << left.size() << " temporaries after " << round << " kills";
  }

  // One more write in this process, and nothing of the dead writers stays.
  ASSERT_EQ(write_ini("nickname", "again"), 0);
  EXPECT_EQ(temporaries(dir.path()), std::vector<std::string>{});
  std::cout << "[ figures  ] " << kKills << " kills: at most " << most_temporaries
            << " temporary file(s) beside the settings file at once\n";
}

// What tells a dead writer's temporary from a live one's is the lock its
// writer holds: a write in this process must not take away the temporary of
// a writer still at work in another.
TEST(SettingsKillTest, ALiveWritersTemporaryIsLeftAlone) {
  TempWorkDir dir;
  dir.write(kSettingsFile, file_with("small"));
  const std::string busy = std::string(kSettingsFile) + ".tmp-Busy01";
  ChildSignal holding;
  ChildProcess other_writer([&] {
    const int fd = ::open(busy.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0 || ::flock(fd, LOCK_EX) != 0) return;
    holding.raise();
    for (;;) ::pause();
  });
  ASSERT_TRUE(other_writer.started());
  ASSERT_TRUE(holding.take(10000));

  ASSERT_EQ(write_ini("port", "7000"), 0);
  EXPECT_EQ(temporaries(dir.path()), std::vector<std::string>{busy});
  other_writer.kill_now();
  ASSERT_EQ(write_ini("port", "7001"), 0);
  EXPECT_EQ(temporaries(dir.path()), std::vector<std::string>{});
  EXPECT_EQ(dir.read(kSettingsFile), "nickname=me\nbig=small\nport=7001\n");
}

}  // namespace
