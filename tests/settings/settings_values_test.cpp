// Integers and window positions as the settings hold them: plain decimal,
// whatever prefix a number happens to start with.
#include "settings/settings_values.h"

#include <gtest/gtest.h>

#include <climits>

#include "support/temp_dir.h"

namespace {

TEST(SettingsValues, IntegersArePlainDecimal) {
  struct Case {
    const char* text;
    bool parsed;
    int value;
  };
  const Case cases[] = {
      {"400", true, 400},
      {"010", true, 10},
      {"0x10", true, 0},
      {" 42", true, 42},
      {"-7", true, -7},
      {"+8", true, 8},
      {"12abc", true, 12},
      {"", false, -1},
      {" ", false, -1},
      {"abc", false, -1},
      {"99999999999999999999", true, INT_MAX},
  };
  for (const auto& c : cases) {
    int value = -1;
    EXPECT_EQ(parse_decimal_int(c.text, value), c.parsed) << c.text;
    EXPECT_EQ(value, c.value) << c.text;
  }
}

TEST(SettingsValues, WindowPositions) {
  TempWorkDir dir;
  dir.write("quorvi.ini",
            "general_window=10 20 300 200\nchannel_window=010 020 0300 0200\n"
            "private_window=10 20 300\ntask_list_window=a b c d\n");
  Swp pos;
  ASSERT_TRUE(read_window_position("general_window", pos));
  EXPECT_EQ(pos.x, 10);
  EXPECT_EQ(pos.y, 20);
  EXPECT_EQ(pos.cx, 300);
  EXPECT_EQ(pos.cy, 200);
  ASSERT_TRUE(read_window_position("channel_window", pos));
  EXPECT_EQ(pos.x, 10);
  EXPECT_EQ(pos.cx, 300);
  EXPECT_FALSE(read_window_position("private_window", pos));
  EXPECT_FALSE(read_window_position("task_list_window", pos));
  EXPECT_FALSE(read_window_position("whois_window", pos));
}

// A DCC folder of blanks only is no folder: older Setup dialogs stored a
// blank for an empty field, and received files then went to " /name".
TEST(SettingsValues, DccDefaultPathOfBlanksIsNone) {
  struct Case {
    const char* file;
    const char* path;
  };
  const Case cases[] = {
      {"", ""},
      {"dcc_default_path=\n", ""},
      {"dcc_default_path= \n", ""},
      {"dcc_default_path=   \n", ""},
      {"dcc_default_path=/tmp/dcc\n", "/tmp/dcc"},
      {"dcc_default_path= /tmp/dcc\n", " /tmp/dcc"},
  };
  for (const auto& c : cases) {
    TempWorkDir dir;
    dir.write("quorvi.ini", c.file);
    EXPECT_EQ(read_dcc_default_path(), c.path) << c.file;
  }
}

}  // namespace
