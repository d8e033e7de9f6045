// A settings file holding a password is readable by its owner only: made so
// at start-up, and kept so by every rewrite.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "settings/settings_file.h"
#include "support/temp_dir.h"

namespace {

// Permission bits of path, following links. 07777 marks a failed stat, which no case expects.
mode_t mode_of(const std::string& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return 07777;
  return st.st_mode & 07777;
}

// Readable names for EXPECT_STREQ, so a mismatch prints the enum value by name. Any other value
// gives "?".
const char* name_of(SettingsPrivacy p) {
  switch (p) {
    case SettingsPrivacy::Unchanged:
      return "Unchanged";
    case SettingsPrivacy::Tightened:
      return "Tightened";
    case SettingsPrivacy::TightenFailed:
      return "TightenFailed";
  }
  return "?";
}

TEST(SettingsPrivacy, StartUpMakesAFileWithAPasswordPrivate) {
  struct Case {
    const char* what;
    std::string content;
    mode_t mode;
    mode_t mode_after;
    SettingsPrivacy result;
  };
  // Only group and other bits are cleared: 0755 becomes 0700, and 0400 stays as it is. A password
  // counts only if it has a non-blank character and sits on an unindented, uncommented line whose
  // key before '=' matches, ignoring case. The 300 blanks before 'x' put it past the reader's
  // first 253-byte piece.
  const std::vector<Case> cases = {
      {"server password", "server=a\nserver_password=x\n", 0644, 0600, SettingsPrivacy::Tightened},
      {"SASL password, group only", "sasl_password=x\n", 0640, 0600, SettingsPrivacy::Tightened},
      {"key case and CR LF", "SASL_Password=x\r\n", 0604, 0600, SettingsPrivacy::Tightened},
      {"owner's other bits stay", "server_password=x\n", 0755, 0700, SettingsPrivacy::Tightened},
      {"a second line holds it", "server_password=\nserver_password=x\n", 0644, 0600,
       SettingsPrivacy::Tightened},
      {"past the reader's first piece", "server_password=" + std::string(300, ' ') + "x\n", 0644,
       0600, SettingsPrivacy::Tightened},
      {"already private", "server_password=x\n", 0600, 0600, SettingsPrivacy::Unchanged},
      {"owner may only read", "server_password=x\n", 0400, 0400, SettingsPrivacy::Unchanged},
      {"empty password", "server_password=\nsasl_password=\n", 0644, 0644,
       SettingsPrivacy::Unchanged},
      {"blanks only", "sasl_password=   \n", 0644, 0644, SettingsPrivacy::Unchanged},
      {"a comment", ": server_password=x\n server_password=x\n", 0644, 0644,
       SettingsPrivacy::Unchanged},
      {"other keys", "sasl_user=alice\nserver_passwords=x\npassword=x\n", 0644, 0644,
       SettingsPrivacy::Unchanged},
      {"a blank before '='", "server_password =x\n", 0644, 0644, SettingsPrivacy::Unchanged},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempWorkDir dir;
    dir.write(kSettingsFile, c.content);
    ASSERT_EQ(::chmod(kSettingsFile, c.mode), 0);
    EXPECT_STREQ(name_of(secure_settings_file()), name_of(c.result));
    EXPECT_EQ(mode_of(kSettingsFile), c.mode_after) << std::oct << mode_of(kSettingsFile);
    // Start-up changes only the mode, never the content.
    EXPECT_EQ(dir.read(kSettingsFile), c.content);
  }
}

TEST(SettingsPrivacy, StartUpWithoutAFileDoesNothing) {
  TempWorkDir dir;
  // With no file there is nothing to tighten, and no file is created.
  EXPECT_EQ(secure_settings_file(), SettingsPrivacy::Unchanged);
  EXPECT_FALSE(dir.exists(kSettingsFile));
}

// A file reached through a symbolic link is made private at its target.
TEST(SettingsPrivacy, StartUpFollowsALink) {
  TempWorkDir dir;
  dir.write("real.ini", "sasl_password=x\n");
  ASSERT_EQ(::chmod("real.ini", 0644), 0);
  ASSERT_EQ(::symlink("real.ini", kSettingsFile), 0);
  EXPECT_EQ(secure_settings_file(), SettingsPrivacy::Tightened);
  // The mode is checked on real.ini itself, the link's target.
  EXPECT_EQ(mode_of("real.ini"), 0600u);
}

// Each case runs both one key at a time and as one batch, and both must report the same result.
TEST(SettingsPrivacy, RewritesKeepAPasswordPrivate) {
  struct Case {
    const char* what;
    std::string before;
    mode_t mode;
    std::vector<IniSetting> writes;
    mode_t mode_after;
    SettingsPrivacy result;
  };
  const std::vector<Case> cases = {
      {"a password written",
       "server=a\n",
       0644,
       {{"server_password", "x"}},
       0600,
       SettingsPrivacy::Tightened},
      {"a SASL password among others",
       "server=a\n",
       0664,
       {{"sasl_user", "alice"}, {"sasl_password", "x"}},
       0600,
       SettingsPrivacy::Tightened},
      {"a password typed in by hand, another key written",
       "server_password=x\n",
       0644,
       {{"server", "b"}},
       0600,
       SettingsPrivacy::Tightened},
      {"the password emptied: the mode stays",
       "server_password=x\n",
       0600,
       {{"server_password", ""}},
       0600,
       SettingsPrivacy::Unchanged},
      {"an empty password written",
       "server=a\n",
       0644,
       {{"server_password", ""}},
       0644,
       SettingsPrivacy::Unchanged},
      {"no password", "server=a\n", 0640, {{"nickname", "bob"}}, 0640, SettingsPrivacy::Unchanged},
      {"already private",
       "sasl_password=x\n",
       0600,
       {{"sasl_password", "y"}},
       0600,
       SettingsPrivacy::Unchanged},
  };
  for (const Case& c : cases) {
    for (bool batch : {false, true}) {
      SCOPED_TRACE(std::string(c.what) + (batch ? ", batch" : ", one key at a time"));
      TempWorkDir dir;
      dir.write(kSettingsFile, c.before);
      ASSERT_EQ(::chmod(kSettingsFile, c.mode), 0);
      // Seeded with TightenFailed, which no case expects, so the batch must report its own result.
      SettingsPrivacy privacy = SettingsPrivacy::TightenFailed;
      if (batch) {
        ASSERT_EQ(write_ini_batch(c.writes, &privacy), 0);
      } else {
        // Told by the write that made the file private.
        SettingsPrivacy each = SettingsPrivacy::Unchanged;
        privacy = SettingsPrivacy::Unchanged;
        for (const IniSetting& w : c.writes) {
          ASSERT_EQ(write_ini(w.key, w.value, &each), 0);
          if (each != SettingsPrivacy::Unchanged) privacy = each;
        }
      }
      EXPECT_STREQ(name_of(privacy), name_of(c.result));
      EXPECT_EQ(mode_of(kSettingsFile), c.mode_after) << std::oct << mode_of(kSettingsFile);
      // The file reads an empty value as one blank.
      for (const IniSetting& w : c.writes)
        EXPECT_EQ(stored_setting(w.key.c_str()), w.value.empty() ? " " : w.value);
    }
  }
}

// While rewrites put a password in and take it out again, a watcher that
// opens every file in the folder never finds a password in a file that
// others may read: not the settings file, not a temporary beside it.
TEST(SettingsPrivacy, APasswordIsNeverInAFileOthersMayRead) {
  TempWorkDir dir;
  dir.write(kSettingsFile, "server=a\n");
  ASSERT_EQ(::chmod(kSettingsFile, 0644), 0);
  std::atomic<bool> done{false};
  std::atomic<int> exposed{0};
  std::atomic<int> looked{0};
  const std::string folder = dir.path();
  std::thread watcher([&] {
    while (!done) {
      std::error_code ec;
      for (const auto& entry : std::filesystem::directory_iterator(folder, ec)) {
        // O_NOFOLLOW leaves links unopened. An entry that vanished between listing and opening is
        // skipped.
        const int fd = ::open(entry.path().c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
        if (fd < 0) continue;
        std::string content(4096, '\0');
        const ssize_t n = ::read(fd, content.data(), content.size());
        struct stat st {};
        const bool stat_ok = ::fstat(fd, &st) == 0;
        ::close(fd);
        if (n <= 0 || !stat_ok) continue;
        content.resize(static_cast<std::size_t>(n));
        ++looked;
        // A file is exposed when its content holds a password and any group or other bit is set.
        // The mode comes from fstat on the same open file that was read.
        if (holds_secret(content) && (st.st_mode & 077) != 0) ++exposed;
      }
    }
  });
  for (int round = 0; round < 150; ++round) {
    // Each round starts from a 0644 file, so this write must make the file private as the password
    // goes in. The batch then empties the password again.
    ASSERT_EQ(write_ini("sasl_password", "x"), 0);
    ASSERT_EQ(write_ini_batch({{"sasl_password", ""}, {"server", "b"}}), 0);
    // Someone opens the file up again; it holds no password now.
    ASSERT_EQ(::chmod(kSettingsFile, 0644), 0);
  }
  done = true;
  watcher.join();
  // Shows that the watcher really read files, so a zero count of exposed files means something.
  EXPECT_GT(looked.load(), 0);
  EXPECT_EQ(exposed.load(), 0);
}

}  // namespace
