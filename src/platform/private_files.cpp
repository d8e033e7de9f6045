// Permissions of files that hold secrets (passwords in the settings file).
#include <sys/stat.h>

#include <string>

#include "platform/platform.h"

namespace {

// Read, write or execute for the group or for others.
constexpr mode_t kShared = S_IRWXG | S_IRWXO;

}  // namespace

bool file_private_to_owner(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 && (st.st_mode & kShared) == 0;
}

bool make_file_private_to_owner(const std::string& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return false;
  if ((st.st_mode & kShared) == 0) return true;
  return ::chmod(path.c_str(), st.st_mode & 07777 & ~kShared) == 0;
}
