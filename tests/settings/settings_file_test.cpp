// quorvi.ini reading and rewriting, each test in a fresh working directory.
#include "settings/settings_file.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "support/temp_dir.h"

namespace {

// Names in the working directory other than the settings file itself: a
// temporary file left behind would show up here.
std::vector<std::string> stray_files(const TempWorkDir& dir) {
  // Every entry but kSettingsFile counts. A temporary left by a rewrite, or a file made where none
  // existed, makes the list non-empty.
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(dir.path())) {
    const std::string name = entry.path().filename().string();
    if (name != kSettingsFile) names.push_back(name);
  }
  return names;
}

// One read_ini check: the file content, the key asked for, the expected return (1 found, 0 not)
// and what the destination then holds.
struct ReadCase {
  const char* what;
  std::string file;
  const char* key;
  int result;
  std::string value;
};

TEST(SettingsFile, Read) {
  const std::string v250(250, 'v');
  const std::string v251(251, 'v');
  const std::string x248(248, 'x');
  const std::string x298(298, 'x');
  // Pieces are 253 bytes. "k=" plus 251 'v' fits one piece whole, while "k=" plus 298 'x' keeps
  // only 251 'x' in the value. "note=" plus 248 'x' fills a piece exactly, so "port=7" reads as a
  // line of its own and is found before "port=1". A file that is present but lacks the key still
  // sets the destination to one blank.
  const std::vector<ReadCase> cases = {
      {"key case ignored", "Server=irc.example.net\n", "server", 1, "irc.example.net"},
      {"wanted key case ignored", "server=a\n", "SERVER", 1, "a"},
      {"empty value is one blank", "nickname=\n", "nickname", 1, " "},
      {"first of duplicates", "port=1\nPORT=2\n", "port", 1, "1"},
      {"value keeps later '='", "away_msg=a=b\n", "away_msg", 1, "a=b"},
      {"value keeps its blanks", "kick_msg= bye \n", "kick_msg", 1, " bye "},
      {"blank before '=' is part of the key", "port =6667\n", "port", 0, " "},
      {"key with its blank", "port = 6667\n", "port ", 1, " 6667"},
      {"comments skipped", ":port=1\n port=2\nport=3\n", "port", 1, "3"},
      {"line without '=' defines nothing", "port\nport=5\n", "port", 1, "5"},
      {"missing key", "a=b\n", "c", 0, " "},
      {"empty file", "", "a", 0, " "},
      {"CR LF line end", "port=6667\r\nnickname=me\r\n", "port", 1, "6667"},
      {"CR LF on the last line", "port=6667\r\nnickname=me\r\n", "nickname", 1, "me"},
      {"last line without LF", "a=1\nb=2", "b", 1, "2"},
      {"lone CR is part of the value", "a=x\ry\n", "a", 1, "x\ry"},
      {"252 characters", "k=" + v250 + "\n", "k", 1, v250},
      {"252 characters with CR LF", "k=" + v250 + "\r\n", "k", 1, v250},
      {"253 characters", "k=" + v251 + "\nz=1\n", "k", 1, v251},
      {"253 characters, next line intact", "k=" + v251 + "\nz=1\n", "z", 1, "1"},
      {"300 characters: value cut", "k=" + x298 + "\n", "k", 1, std::string(251, 'x')},
      {"300 characters: rest read as a line", "note=" + x248 + "port=7\nport=1\n", "port", 1, "7"},
  };
  for (const ReadCase& c : cases) {
    SCOPED_TRACE(c.what);
    TempWorkDir dir;
    dir.write(kSettingsFile, c.file);
    // Seeded with "previous" so each case shows whether read_ini wrote the destination at all.
    std::string value = "previous";
    EXPECT_EQ(read_ini(c.key, value), c.result);
    EXPECT_EQ(value, c.value);
  }
}

TEST(SettingsFile, ReadWithoutFileLeavesDestination) {
  TempWorkDir dir;
  std::string value = "previous";
  // Without a file, read_ini returns 0 and leaves the destination alone. A file without the key
  // gives one blank instead.
  EXPECT_EQ(read_ini("server", value), 0);
  EXPECT_EQ(value, "previous");
}

// Lookups after every server line come from memory once the file has stood
// still; any change to it must still be seen by the next lookup.
TEST(SettingsFile, ReadSeesEveryChangeToASettledFile) {
  TempWorkDir dir;
  dir.write(kSettingsFile, "notify=alice \n");
  // Waits over two seconds so the file has stood still before the first lookup. The same-size
  // rewrite below then checks that the remembered content is not reused.
  std::this_thread::sleep_for(std::chrono::milliseconds(2100));
  std::string value;
  ASSERT_EQ(read_ini("notify", value), 1);
  EXPECT_EQ(value, "alice ");
  // Written in place, same size: only the file's times tell.
  dir.write(kSettingsFile, "notify=bobby \n");
  EXPECT_EQ(read_ini("notify", value), 1);
  EXPECT_EQ(value, "bobby ");
  // A change made by write_ini itself must also be seen by the next lookup.
  ASSERT_EQ(write_ini("notify", "carol "), 0);
  EXPECT_EQ(read_ini("notify", value), 1);
  EXPECT_EQ(value, "carol ");
  // After removal, read_ini must return 0 again instead of answering from memory.
  std::filesystem::remove(std::filesystem::path(dir.path()) / kSettingsFile);
  value = "previous";
  EXPECT_EQ(read_ini("notify", value), 0);
  EXPECT_EQ(value, "previous");
}

// One write_ini check: the file before, the key and value written, and the exact file expected
// after.
struct WriteCase {
  const char* what;
  std::string before;
  const char* key;
  const char* value;
  std::string after;
};

TEST(SettingsFile, Write) {
  // The reader sees "port=7" as a line of its own; a rewrite must not.
  const std::string long_line = "note=" + std::string(248, 'x') + "port=7";
  // Replaced lines take the caller's key spelling, and every line whose key matches
  // case-insensitively is replaced. A key that is not found is appended as the last line, and
  // lines are written ending in LF.
  const std::vector<WriteCase> cases = {
      {"replaced with the caller's spelling", "Server=old\nport=1\n", "server", "new",
       "server=new\nport=1\n"},
      {"every duplicate replaced", "port=1\nx=y\nPORT=2\n", "port", "9", "port=9\nx=y\nport=9\n"},
      {"comments and odd lines stay in place", ":c=1\n port=1\nport=2\nno equals\n\n", "port", "3",
       ":c=1\n port=1\nport=3\nno equals\n\n"},
      {"new key appended last", "a=1\n:c\n", "b", "2", "a=1\n:c\nb=2\n"},
      {"appended after a last line without LF", "a=1", "b", "2", "a=1\nb=2\n"},
      {"empty file", "", "a", "1", "a=1\n"},
      {"empty value", "a=1\n", "a", "", "a=\n"},
      {"blanks around '=' are another key", "port = 1\n", "port", "2", "port = 1\nport=2\n"},
      {"CR LF rewritten as LF", "a=1\r\nb=2\r\n", "b", "3", "a=1\nb=3\n"},
      {"a value's own last CR kept", "a=1\r\r\nb=2\n", "b", "3", "a=1\r\r\nb=3\n"},
      {"a last line's CR kept", "a=1\r", "b", "2", "a=1\r\r\nb=2\n"},
      {"long line copied whole, the key it hides written before it", long_line + "\nport=1\n",
       "port", "2", "port=2\n" + long_line + "\nport=2\n"},
  };
  for (const WriteCase& c : cases) {
    SCOPED_TRACE(c.what);
    TempWorkDir dir;
    dir.write(kSettingsFile, c.before);
    EXPECT_EQ(write_ini(c.key, c.value), 0);
    EXPECT_EQ(dir.read(kSettingsFile), c.after);
    // No temporary file may remain beside the settings file after a write.
    EXPECT_TRUE(stray_files(dir).empty());
  }
}

TEST(SettingsFile, WrittenValueReadsBack) {
  TempWorkDir dir;
  dir.write(kSettingsFile, ":settings\n");
  // An empty value is stored as "nickname=" and reads back as one blank. The key lookup ignores
  // case.
  ASSERT_EQ(write_ini("nickname", ""), 0);
  ASSERT_EQ(write_ini("default_font", "10.Helv."), 0);
  std::string value;
  EXPECT_EQ(read_ini("nickname", value), 1);
  EXPECT_EQ(value, " ");
  EXPECT_EQ(read_ini("DEFAULT_FONT", value), 1);
  EXPECT_EQ(value, "10.Helv.");
}

// A line longer than a piece reads as several lines, so a piece of it can
// define a key before the line that really does. A write copied the long
// line whole and changed only the later line, and the old value still read
// back (found by fuzzing the settings file).
TEST(SettingsFile, KeyHiddenInALongLineReadsBackWritten) {
  const std::string hides = "note=" + std::string(248, 'x') + "PORT=7";
  // "a=" plus 251 and 253 'y' is 506 bytes, two whole pieces, so "port=8" starts the third piece.
  const std::string hides_late = "a=" + std::string(251 + 253, 'y') + "port=8";
  struct Case {
    const char* what;
    std::string before;
    std::string long_line;
  };
  const Case cases[] = {
      {"hidden before the line", hides + "\nport=1\n", hides},
      {"hidden, no line of its own", hides + "\n", hides},
      {"hidden in a third piece, CR LF", "x=1\r\n" + hides_late + "\r\nport=1\r\n", hides_late},
      {"hidden in a last line without LF", hides, hides},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Both write_ini and write_ini_batch must put the new value where read_ini finds it first.
    for (const bool batch : {false, true}) {
      TempWorkDir dir;
      dir.write(kSettingsFile, c.before);
      ASSERT_EQ(batch ? write_ini_batch({{"port", "6667"}}) : write_ini("port", "6667"), 0);
      std::string value;
      EXPECT_EQ(read_ini("port", value), 1);
      EXPECT_EQ(value, "6667");
      // The long line itself is kept as it was.
      EXPECT_NE(dir.read(kSettingsFile).find(c.long_line + "\n"), std::string::npos);
    }
  }
}

// With no settings file, the write fails with 1 and creates neither the file nor a temporary.
TEST(SettingsFile, WriteNeverCreatesTheFile) {
  TempWorkDir dir;
  EXPECT_EQ(write_ini("server", "irc.example.net"), 1);
  EXPECT_FALSE(dir.exists(kSettingsFile));
  EXPECT_TRUE(stray_files(dir).empty());
}

TEST(SettingsFile, WriteKeepsPermissionBits) {
  TempWorkDir dir;
  dir.write(kSettingsFile, "a=1\n");
  // After the rewrite the file must still carry these 0640 bits.
  ASSERT_EQ(::chmod(kSettingsFile, 0640), 0);
  ASSERT_EQ(write_ini("a", "2"), 0);
  struct stat st {};
  ASSERT_EQ(::stat(kSettingsFile, &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0640u);
}

TEST(SettingsFile, WriteThroughSymbolicLinkKeepsTheLink) {
  TempWorkDir dir;
  std::filesystem::create_directory("real");
  dir.write("real/settings.ini", "a=1\n");
  // kSettingsFile is a link to real/settings.ini. The write must change the target and keep the
  // link, and the first entry found in real/ must be settings.ini.
  std::filesystem::create_symlink("real/settings.ini", kSettingsFile);
  ASSERT_EQ(write_ini("a", "2"), 0);
  EXPECT_TRUE(std::filesystem::is_symlink(kSettingsFile));
  EXPECT_EQ(dir.read("real/settings.ini"), "a=2\n");
  EXPECT_EQ(std::filesystem::directory_iterator("real")->path().filename(), "settings.ini");
}

// Runs `fn` as an unprivileged user when the tests run as root, so that file
// permissions apply; the directory and file are handed to that user first.
void as_unprivileged(const TempWorkDir& dir, const std::function<void()>& fn) {
  // Root passes permission checks. As root, the directory and file are therefore handed to uid
  // 65534, and the effective uid switches to it for fn and then back to 0.
  if (::geteuid() != 0) {
    fn();
    return;
  }
  constexpr uid_t kNobody = 65534;
  ASSERT_EQ(::chown(dir.path().c_str(), kNobody, kNobody), 0);
  ASSERT_EQ(::chown(kSettingsFile, kNobody, kNobody), 0);
  ASSERT_EQ(::seteuid(kNobody), 0);
  fn();
  ASSERT_EQ(::seteuid(0), 0);
}

// A failed write changes nothing and leaves no temporary file behind.
TEST(SettingsFile, FailedWriteLeavesFileAsItWas) {
  // "server=irc.example.net\n" plus 301 more bytes makes 324 bytes, well past the 64-byte size
  // limit set below, so that write fails partway.
  const std::string before = "server=irc.example.net\n" + std::string(300, ':') + "\n";
  struct FailCase {
    const char* what;
    std::function<void(const TempWorkDir&, const std::function<void()>&)> around;
  };
  const std::vector<FailCase> cases = {
      {"directory not writable",
       [](const TempWorkDir& dir, const std::function<void()>& write) {
         // Without write permission on the directory, no temporary can be made beside the settings
         // file.
         ASSERT_EQ(::chmod(dir.path().c_str(), 0555), 0);
         as_unprivileged(dir, write);
         ::chmod(dir.path().c_str(), 0700);
       }},
      {"temporary file cannot be written in full",
       [](const TempWorkDir&, const std::function<void()>& write) {
         rlimit old{};
         ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &old), 0);
         rlimit small = old;
         // Files may grow to 64 bytes. SIGXFSZ is ignored so the oversized write returns an error
         // instead of ending the process, and both the limit and the handler are restored
         // afterwards.
         small.rlim_cur = 64;
         auto* previous = std::signal(SIGXFSZ, SIG_IGN);
         ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
         write();
         ::setrlimit(RLIMIT_FSIZE, &old);
         std::signal(SIGXFSZ, previous);
       }},
  };
  for (const FailCase& c : cases) {
    SCOPED_TRACE(c.what);
    TempWorkDir dir;
    dir.write(kSettingsFile, before);
    // Starts at -1 so a write that never ran also fails the check for 1.
    int result = -1;
    c.around(dir, [&] { result = write_ini("server", "irc.other.net"); });
    EXPECT_EQ(result, 1);
    EXPECT_EQ(dir.read(kSettingsFile), before);
    EXPECT_TRUE(stray_files(dir).empty());
  }
}

// Writers on several threads each keep their change, and a reader never
// finds the file empty while they rewrite it.
TEST(SettingsFile, ConcurrentWritersAndReader) {
  constexpr int kWriters = 4;
  constexpr int kRounds = 25;
  TempWorkDir dir;
  dir.write(kSettingsFile, "server=irc.example.net\n");
  std::atomic<bool> writing{true};
  int misses = 0;
  // misses is touched only by the reader and read after join. The reader expects the original
  // server value on every pass, so any moment where the file is missing, empty or half written
  // counts as a miss.
  std::thread reader([&] {
    std::string value;
    while (writing.load()) {
      if (read_ini("server", value) != 1 || value != "irc.example.net") ++misses;
    }
  });
  std::vector<std::thread> writers;
  for (int w = 0; w < kWriters; ++w) {
    writers.emplace_back([w] {
      // i runs up to kRounds inclusive, so each writer's last stored value is kRounds. Each key
      // must keep that value despite the other writers' rewrites.
      for (int i = 0; i <= kRounds; ++i) {
        write_ini("key" + std::to_string(w), std::to_string(i));
      }
    });
  }
  for (auto& t : writers) t.join();
  writing.store(false);
  reader.join();
  EXPECT_EQ(misses, 0);
  for (int w = 0; w < kWriters; ++w) {
    std::string value;
    EXPECT_EQ(read_ini("key" + std::to_string(w), value), 1);
    EXPECT_EQ(value, std::to_string(kRounds));
  }
  EXPECT_TRUE(stray_files(dir).empty());
}

}  // namespace

namespace {

// A batch leaves the file as the same writes one after the other would.
TEST(SettingsFile, BatchEndsAsTheSameWritesInTurn) {
  // Holds a comment line, two spellings each of server and port, and an indented " port=9" line
  // that no write touches.
  const std::string before = ":c=1\nServer=old\nport=1\nx=y\nPORT=2\n port=9\n";
  const std::vector<IniSetting> batch = {
      {"server", "irc1 irc2 "}, {"port", "6667"}, {"nickname", ""},
      {"port", "7000"},         {"new_key", "v"}, {"server", "irc3 "},
  };
  TempWorkDir one_by_one;
  one_by_one.write(kSettingsFile, before);
  for (const IniSetting& s : batch) ASSERT_EQ(write_ini(s.key, s.value), 0);

  TempWorkDir batched;
  batched.write(kSettingsFile, before);
  // The batch must give, byte for byte, the same file as the six writes in turn. The last value of
  // a repeated key lands on every matching line, " port=9" stays, and new keys are appended in
  // first-write order.
  EXPECT_EQ(write_ini_batch(batch), 0);
  EXPECT_EQ(batched.read(kSettingsFile), one_by_one.read(kSettingsFile));
  EXPECT_EQ(batched.read(kSettingsFile),
            ":c=1\nserver=irc3 \nport=7000\nx=y\nport=7000\n port=9\nnickname=\nnew_key=v\n");
  EXPECT_TRUE(stray_files(batched).empty());
}

TEST(SettingsFile, BatchNeverCreatesTheFile) {
  TempWorkDir dir;
  // Like write_ini, a batch without a settings file returns 1 and creates nothing.
  EXPECT_EQ(write_ini_batch({{"server", "irc1 "}, {"port", "6667"}}), 1);
  EXPECT_FALSE(dir.exists(kSettingsFile));
  EXPECT_TRUE(stray_files(dir).empty());
}

}  // namespace
