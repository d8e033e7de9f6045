// Characters as the screen shows them: the wrap count and every cut follow
// the decoder, which takes well-formed UTF-8 as UTF-8 and any other byte
// as one Latin-1 character.
#include "common/text.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(Text, CharactersCountAsTheScreenDecodesThem) {
  struct Case {
    const char* what;
    std::string text;
    std::size_t chars;
  };
  const Case cases[] = {
      {"ascii", "hello", 5},
      {"two-byte", "caf\xC3\xA9", 4},
      {"three-byte", "\xE2\x82\xAC", 1},
      {"four-byte", "\xF0\x9F\x98\x80", 1},
      {"mixed line with a stray Latin-1 byte", "caf\xC3\xA9 \xE9t\xE9", 8},
      {"stray continuation", "\x80\x80", 2},
      {"overlong", "\xC0\x80", 2},
      {"overlong three-byte", "\xE0\x80\x80", 3},
      {"surrogate", "\xED\xA0\x80", 3},
      {"beyond the last code point", "\xF4\x90\x80\x80", 4},
      {"cut off at the end", "a\xE2\x82", 3},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(utf8_length(c.text), c.chars) << c.what;
    EXPECT_EQ(utf8_offset(c.text, c.chars), c.text.size()) << c.what;
  }
  EXPECT_EQ(utf8_offset("caf\xC3\xA9 x", 4), 5u);
}

TEST(Text, DigitRunsAndDecimals) {
  EXPECT_EQ(leading_digits("2130706433 rest").value, 2130706433u);
  EXPECT_EQ(leading_digits("4294967297").low32, 1u);
  EXPECT_EQ(leading_digits("99999999999999999999999").value, UINT64_MAX);
  EXPECT_EQ(leading_digits("x12").length, 0u);
  EXPECT_EQ(leading_decimal(" -42abc"), -42);
  EXPECT_EQ(leading_decimal("99999999999999999999"), LLONG_MAX);
}

}  // namespace
