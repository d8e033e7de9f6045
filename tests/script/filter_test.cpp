// The language filter over real REXX programs: a result replaces the text,
// nothing (or a failure) leaves it.
#include "script/filter.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "rexx_fixture.h"

namespace {

class FilterTest : public RexxTest {};

TEST_F(FilterTest, ResultReplacesTextAndNothingLeavesIt) {
  struct Case {
    const char* fixture;  // installed as filter.in; nullptr: no program at all
    std::string text;
    std::string expected;
    int interpreter_rc;
  };
  const Case cases[] = {
      {"bleep.rexx", "well darn it, darn", "well **** it, ****", 0},
      {"bleep.rexx", "nothing to change", "nothing to change", 0},
      // The filter sees the text itself: no name, no byte replaced.
      {"show_arg.rexx",
       " \x01"
       "ACTION waves\x01 ",
       "< \x01"
       "ACTION waves\x01 >",
       0},
      {"empty.rexx", "keep me", "keep me", 0},
      {"no_return.rexx", "keep me", "keep me", 0},
      {"return_zero.rexx", "anything", "0", 0},
      {"syntax_error.rexx", "keep me", "keep me", -35},
      {"runtime_error.rexx", "keep me", "keep me", -42},
      {nullptr, "keep me", "keep me", kRexxProgramNotFound},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.fixture ? c.fixture : "no program");
    if (c.fixture) {
      install(c.fixture, filter_in);
    } else {
      std::remove((dir_.path() + "/" + filter_in).c_str());
    }
    std::string text = c.text;
    const RexxStatus status = call_filter_proc(filter_in, text);
    EXPECT_EQ(status.interpreter_rc, c.interpreter_rc);
    EXPECT_EQ(status.ok(), c.interpreter_rc == 0);
    EXPECT_EQ(text, c.expected);
  }
}

TEST_F(FilterTest, ResultLongerThanTheInterpreterBufferReplacesTextWhole) {
  install("long_result.rexx", filter_out);
  std::string text = "5000";
  ASSERT_TRUE(call_filter_proc(filter_out, text).ok());
  ASSERT_EQ(text.size(), 5000u);
  EXPECT_EQ(text.substr(4990), "0123456789");
}

// A result is taken up to a NUL; a result that is nothing before it cannot
// blank the text either.
TEST_F(FilterTest, ResultEndsAtNul) {
  install("result.rexx", filter_out);
  struct Case {
    std::string result;
    std::string expected;
  };
  const Case cases[] = {
      {std::string("kept\0dropped", 12), "kept"},
      {std::string("\0dropped", 8), ""},  // "": the text stays
  };
  for (const Case& c : cases) {
    const std::string original = "=" + hex_of(c.result);
    std::string text = original;
    ASSERT_TRUE(call_filter_proc(filter_out, text).ok());
    EXPECT_EQ(text, c.expected.empty() ? original : c.expected);
  }
}

}  // namespace
