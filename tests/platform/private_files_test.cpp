// Files holding secrets: private to the owner means no group or other bits.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "platform/platform.h"
#include "support/temp_dir.h"

namespace {

mode_t mode_of(const std::string& path) {
  struct stat st {};
  ::stat(path.c_str(), &st);
  // Masking with 07777 keeps the permission, setuid, setgid and sticky bits and drops the
  // file-type bits, so a regular file set to 0644 compares equal to 0644.
  return st.st_mode & 07777;
}

TEST(PrivateFiles, GroupAndOtherBitsAreTakenAway) {
  struct Case {
    mode_t mode;
    bool private_before;
    mode_t mode_after;
  };
  // Each row gives the starting mode, whether it already counts as private, and the mode expected
  // afterwards; for example 0755 loses its group and other bits (055) and becomes 0700, while
  // owner bits stay as they are, so 0400 remains 0400.
  const Case cases[] = {
      {0644, false, 0600}, {0640, false, 0600}, {0604, false, 0600}, {0666, false, 0600},
      {0755, false, 0700}, {0602, false, 0600}, {0600, true, 0600},  {0400, true, 0400},
      {0700, true, 0700},  {0000, true, 0000},
  };
  TempWorkDir dir;
  const std::string path = dir.path() + "/secret.ini";
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.mode));
    dir.write("secret.ini", "sasl_password=x\n");
    // chmod is not filtered by the umask, so every case starts from exactly its listed mode.
    ASSERT_EQ(::chmod(path.c_str(), c.mode), 0);
    EXPECT_EQ(file_private_to_owner(path), c.private_before);
    EXPECT_TRUE(make_file_private_to_owner(path));
    EXPECT_EQ(mode_of(path), c.mode_after);
    EXPECT_TRUE(file_private_to_owner(path));
  }
}

TEST(PrivateFiles, AMissingFileIsNeitherPrivateNorMadeSo) {
  TempWorkDir dir;
  const std::string path = dir.path() + "/missing.ini";
  EXPECT_FALSE(file_private_to_owner(path));
  // With no file, both the check and the attempt to make it private report false.
  EXPECT_FALSE(make_file_private_to_owner(path));
}

}  // namespace
