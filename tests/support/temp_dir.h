// A fresh working directory for one test: the program keeps its files
// (quorvi.ini, logs) in the working directory.
#pragma once

#include <string>

class TempWorkDir {
 public:
  TempWorkDir();
  ~TempWorkDir();
  TempWorkDir(const TempWorkDir&) = delete;
  TempWorkDir& operator=(const TempWorkDir&) = delete;
  const std::string& path() const { return path_; }
  // Writes a file in the directory (bytes as given).
  void write(const std::string& name, const std::string& content) const;
  // Reads a file; "" when missing.
  std::string read(const std::string& name) const;
  bool exists(const std::string& name) const;

 private:
  std::string path_;
  std::string previous_;
};

// The value quorvi.ini in the working directory holds for `key`, or
// "(absent)".
std::string stored_setting(const char* key);
