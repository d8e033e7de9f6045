// Fixture for tests that run real REXX programs: a fresh working directory
// into which the programs of tests/fixtures/rexx/ are copied under the names
// a test needs (filter.in, a script named in quorvi.scr, ...).
#pragma once

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>

#include "platform/rexx.h"
#include "support/temp_dir.h"

inline std::string rexx_fixture_source(const std::string& fixture) {
  std::ifstream in(std::string(QUORVI_SOURCE_DIR) + "/tests/fixtures/rexx/" + fixture,
                   std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// Bytes as hexadecimal, for the fixture result.rexx ("=<hex>" in its
// argument comes back as the bytes).
inline std::string hex_of(const std::string& bytes) {
  static const char digits[] = "0123456789abcdef";
  std::string hex;
  for (unsigned char c : bytes) {
    hex += digits[c >> 4];
    hex += digits[c & 15];
  }
  return hex;
}

class RexxTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!rexx_available()) GTEST_SKIP() << "built without the REXX interpreter";
    rexx_warm_up();
  }

  // Copies fixture program `fixture` into the working directory as `name`.
  void install(const std::string& fixture, const std::string& name) const {
    const std::string source = rexx_fixture_source(fixture);
    ASSERT_FALSE(source.empty()) << "missing fixture " << fixture;
    dir_.write(name, source);
  }

  TempWorkDir dir_;
};
