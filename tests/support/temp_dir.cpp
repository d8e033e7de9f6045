/*
 * Gives each test a fresh temporary working directory, moving into it on construction and back to
 * the previous one on destruction before removing it.
 */
#include "support/temp_dir.h"

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include "settings/settings_file.h"

TempWorkDir::TempWorkDir() {
  char cwd[4096];
  if (getcwd(cwd, sizeof cwd) != nullptr) previous_ = cwd;
  std::string pattern = (std::filesystem::temp_directory_path() / "quorvi-test-XXXXXX").string();
  // Throws rather than let a test run in the old directory.
  if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
  path_ = pattern;
  if (chdir(path_.c_str()) != 0) throw std::runtime_error("chdir failed");
}

TempWorkDir::~TempWorkDir() {
  // Leaves the directory before deleting it.
  if (!previous_.empty()) (void)chdir(previous_.c_str());
  std::error_code ec;
  // Owner permissions come back first, so a directory a test made read-only or unreadable can
  // still be removed; errors are ignored.
  std::filesystem::permissions(path_, std::filesystem::perms::owner_all, ec);
  std::filesystem::remove_all(path_, ec);
}

void TempWorkDir::write(const std::string& name, const std::string& content) const {
  std::ofstream out(path_ + "/" + name, std::ios::binary);
  out << content;
}

std::string TempWorkDir::read(const std::string& name) const {
  std::ifstream in(path_ + "/" + name, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

bool TempWorkDir::exists(const std::string& name) const {
  return std::filesystem::exists(path_ + "/" + name);
}

std::string stored_setting(const char* key) {
  std::string value;
  // A return of 1 means the key was found.
  return read_ini(key, value) == 1 ? value : std::string("(absent)");
}
