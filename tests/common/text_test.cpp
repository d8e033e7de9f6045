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

// A cut drops a well-formed sequence it falls inside and nothing else: a
// line of Latin-1 bytes that happen to be continuation bytes was cut down
// to nothing, since every one of them was stepped back over.
TEST(Text, CutKeepsStrayContinuationBytes) {
  struct Case {
    const char* what;
    std::string text;
    std::size_t max_bytes;
    std::string cut;
  };
  const std::string latin1_run(60, '\xA6');
  const Case cases[] = {
      {"Latin-1 run of continuation bytes", latin1_run, 49, std::string(49, '\xA6')},
      {"stray continuation bytes before the cut", "ab\x80\x80\x80\x80" "cd", 5, "ab\x80\x80\x80"},
      {"inside a two-byte sequence", "caf\xC3\xA9", 4, "caf"},
      {"inside a three-byte sequence", "a\xE2\x82\xAC", 3, "a"},
      {"inside a four-byte sequence", "a\xF0\x9F\x98\x80", 4, "a"},
      {"after a whole sequence", "\xC3\xA9x", 2, "\xC3\xA9"},
      {"overlong form is bytes of its own", "a\xC0\x80", 2, "a\xC0"},
      {"Latin-1 letter before a stray byte", "\xE9\x80x", 2, "\xE9\x80"},
      {"short enough", "abc", 3, "abc"},
  };
  for (const auto& c : cases) EXPECT_EQ(cut_utf8(c.text, c.max_bytes), c.cut) << c.what;
}

TEST(Text, DigitRunsAndDecimals) {
  EXPECT_EQ(leading_digits("2130706433 rest").value, 2130706433u);
  EXPECT_EQ(leading_digits("4294967297").low32, 1u);
  EXPECT_EQ(leading_digits("99999999999999999999999").value, UINT64_MAX);
  EXPECT_EQ(leading_digits("x12").length, 0u);
  EXPECT_EQ(leading_decimal(" -42abc"), -42);
  EXPECT_EQ(leading_decimal("99999999999999999999"), LLONG_MAX);
}

// Short texts are formatted once into a small buffer; longer ones again at
// their full length. Either way nothing is cut.
TEST(Text, FormattedTextKeepsEveryCharacter) {
  for (const std::size_t length : {0u, 1u, 510u, 511u, 512u, 513u, 4000u}) {
    const std::string word(length, 'w');
    EXPECT_EQ(strfmt("<%s>%d", word.c_str(), 7), "<" + word + ">7") << length;
  }
  EXPECT_EQ(strfmt("%s", ""), "");
}

}  // namespace
