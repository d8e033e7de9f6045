// Reading quorvi.scr into the script table.
#include <gtest/gtest.h>

#include <cstdio>
#include <ostream>
#include <string>
#include <vector>

#include "script/event_scripts.h"
#include "support/temp_dir.h"

namespace {

// Program and pattern copied out of a ScriptEntry; the defaulted == lets whole tables be compared
// with one EXPECT_EQ.
struct Entry {
  std::string program;
  std::string pattern;
  bool operator==(const Entry&) const = default;
};

// gtest finds this for Entry, so a failed comparison prints each entry as {program | pattern}
// instead of raw bytes.
void PrintTo(const Entry& e, std::ostream* os) {
  *os << "{" << e.program << " | " << e.pattern << "}";
}

// Copies the table returned by one script_table() call, so the result is a single table even if a
// reload comes later.
std::vector<Entry> table_entries() {
  std::vector<Entry> entries;
  for (const ScriptEntry& e : *script_table()) entries.push_back({e.program, e.pattern});
  return entries;
}

// read_scr runs while the temporary working directory still exists, and the table is copied out
// before dir goes out of scope.
std::vector<Entry> read_table_from(const std::string& content) {
  TempWorkDir dir;
  dir.write("quorvi.scr", content);
  read_scr();
  return table_entries();
}

TEST(ScriptTableTest, LinesBecomeEntries) {
  const std::string x248(248, 'x');
  const std::string x49(49, 'x');
  struct Case {
    const char* what;
    std::string content;
    std::vector<Entry> expected;
  };
  // Fields keep at most 49 bytes, so 60 'p' become 49. For 48 'a' plus the two-byte é, keeping 49
  // bytes would split é, so both its bytes go and 48 remain. "prog " plus 248 'x' is exactly 253
  // bytes, so the first piece ends on the last 'x' and whatever follows is read as a new line.
  const std::vector<Case> cases = {
      {"comments, blank lines and indented lines are skipped",
       ":a comment\n\n\r\n indented PING\nhello.cmd PING\n:tail\n",
       {{"hello.cmd", "PING"}}},
      {"file order kept", "one A\ntwo B\nthree C\n", {{"one", "A"}, {"two", "B"}, {"three", "C"}}},
      {"pattern is everything after the first blank",
       "greet hello there world \n",
       {{"greet", "hello there world "}}},
      {"a second blank starts the pattern", "prog  PING\n", {{"prog", " PING"}}},
      {"CR LF line end is not part of the pattern",
       "prog PING\r\nnext PONG\r\n",
       {{"prog", "PING"}, {"next", "PONG"}}},
      {"last line without line end", "prog PING", {{"prog", "PING"}}},
      {"blank with nothing after: empty pattern", "prog \n", {{"prog", ""}}},
      {"line without a blank is skipped", "lonely\nlonely.cmd\r\nprog X\n", {{"prog", "X"}}},
      {"a tab is not a blank", "prog\tPING\n", {}},
      {"fields cut to 49 bytes",
       std::string(60, 'p') + " " + std::string(60, 'q') + "\n",
       {{std::string(49, 'p'), std::string(49, 'q')}}},
      {"a cut never splits a UTF-8 sequence",
       "prog " + std::string(48, 'a') + "\xC3\xA9" + "\n",
       {{"prog", std::string(48, 'a')}}},
      // A line is read in pieces of 253 bytes; each further piece is taken
      // like a line of its own.
      {"over-long line: its further piece is a line of its own",
       "prog " + x248 + "next PAT\n",
       {{"prog", x49}, {"next", "PAT"}}},
      {"over-long line: a further piece without a blank is skipped",
       "prog " + x248 + std::string(100, 'y') + "\nafter Z\n",
       {{"prog", x49}, {"after", "Z"}}},
      {"over-long line: a further piece starting with a blank is skipped",
       "prog " + x248 + " tail\n",
       {{"prog", x49}}},
      {"a line of exactly 253 bytes: its LF alone is a skipped piece",
       "prog " + x248 + "\nafter Z\n",
       {{"prog", x49}, {"after", "Z"}}},
  };
  for (const Case& c : cases) {
    // All cases share one EXPECT_EQ, so the trace names the case that failed.
    SCOPED_TRACE(c.what);
    EXPECT_EQ(read_table_from(c.content), c.expected);
  }
}

TEST(ScriptTableTest, RereadingReplacesTheTableAndAMissingFileEmptiesIt) {
  TempWorkDir dir;
  dir.write("quorvi.scr", "one A\ntwo B\n");
  read_scr();
  // Holds the first table. The second read_scr must install a new table rather than change this
  // one in place.
  const auto before = script_table();
  dir.write("quorvi.scr", "three C\n");
  read_scr();
  EXPECT_EQ(table_entries(), (std::vector<Entry>{{"three", "C"}}));
  // A table taken before the reload stays as it was.
  ASSERT_EQ(before->size(), 2u);
  EXPECT_EQ((*before)[1].program, "two");

  // With the file gone, read_scr leaves an empty table rather than the last one read.
  std::remove((dir.path() + "/quorvi.scr").c_str());
  read_scr();
  EXPECT_TRUE(script_table()->empty());
}

}  // namespace
