// Event scripts over real REXX programs: the argument they get, how their
// result becomes lines to execute, and which scripts a shown text runs.
#include "script/event_scripts.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "rexx_fixture.h"

namespace {

using Pieces = std::vector<std::string>;

class EventScriptTest : public RexxTest {};

TEST_F(EventScriptTest, ArgumentIsNameBlankTextWithCtcpMarkersBlanked) {
  install("show_arg.rexx", "show_arg");
  struct Case {
    std::string name;
    std::string text;
    std::string expected;
  };
  const Case cases[] = {
      {"#os2", "bob says PING now", "<#os2 bob says PING now>"},
      {"", "general window text", "< general window text>"},
      {"bob",
       "\x01"
       "ACTION waves\x01",
       "<bob  ACTION waves >"},
      {"#c", "  leading and trailing  ", "<#c   leading and trailing  >"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.expected);
    const ScriptResult r = call_rexx_proc("show_arg", c.name, c.text);
    EXPECT_TRUE(r.status.ok());
    EXPECT_EQ(r.pieces, Pieces{c.expected});
  }
}

// Each piece is executed as a typed line, so none may be empty and none may
// carry a line end (or a NUL) onto the wire.
TEST_F(EventScriptTest, ResultSplitsIntoPiecesAtBars) {
  install("result.rexx", "result");
  const std::string long_a(600, 'a');
  const std::string long_b(700, 'b');
  struct Case {
    std::string result;
    Pieces expected;
  };
  const Case cases[] = {
      {"hello", {"hello"}},
      {"0", {"0"}},  // a bare number is a line like any other
      {"/join #os2|hi all", {"/join #os2", "hi all"}},
      {"a||b", {"a", "b"}},
      {"|a|", {"a"}},
      {"||", {}},
      {"", {}},
      {" | ", {" ", " "}},
      {"a\r\n/quit|b", {"a", "b"}},
      {"line\n", {"line"}},
      {"\r\n/quit|b", {"b"}},
      {"a\rb|c\nd", {"a", "c"}},
      {std::string("a\0/quit|b", 9), {"a", "b"}},
      {long_a + "|" + long_b, {long_a, long_b}},  // beyond the interpreter's buffer
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(hex_of(c.result).substr(0, 40));
    const ScriptResult r = call_rexx_proc("result", "#c", "=" + hex_of(c.result));
    ASSERT_TRUE(r.status.ok());
    EXPECT_EQ(r.pieces, c.expected);
  }
}

TEST_F(EventScriptTest, StatusOfEachKindOfProgram) {
  struct Case {
    const char* fixture;  // nullptr: the program does not exist
    int interpreter_rc;
    Pieces expected;
  };
  const Case cases[] = {
      {"return_zero.rexx", 0, {"0"}},  {"no_return.rexx", 0, {}},
      {"empty.rexx", 0, {}},           {"syntax_error.rexx", -35, {}},
      {"runtime_error.rexx", -42, {}}, {nullptr, kRexxProgramNotFound, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.fixture ? c.fixture : "missing");
    if (c.fixture) install(c.fixture, "hello.cmd");
    const ScriptResult r = call_rexx_proc(c.fixture ? "hello.cmd" : "missing.cmd", "#c", "PING");
    EXPECT_EQ(r.status.interpreter_rc, c.interpreter_rc);
    EXPECT_EQ(r.status.program_rc, 0);
    EXPECT_EQ(r.pieces, c.expected);
  }
}

TEST_F(EventScriptTest, MatchingScriptsRunInTableOrder) {
  for (const char* name : {"one", "two", "three", "four"}) install("own_name.rexx", name);
  dir_.write("quorvi.scr",
             ":  program pattern\n"
             "one PING\n"
             "two is here\n"
             "three PING\n"
             "four ping\n");
  read_scr();
  struct Case {
    std::string text;
    Pieces ran;
  };
  const Case cases[] = {
      {"PING from bob", {"one", "three"}},
      {"bob is here, PING", {"one", "two", "three"}},
      {"ping in lower case", {"four"}},  // case matters
      {"Ping", {}},
      {"bob is  here", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    Pieces ran;
    run_matching_scripts("#c", c.text, [&](const ScriptResult& r) {
      EXPECT_TRUE(r.status.ok());
      for (const std::string& piece : r.pieces) ran.push_back(piece);
    });
    EXPECT_EQ(ran, c.ran);
  }
}

// A script's lines are executed before the next script starts, so the next
// one sees what they did.
TEST_F(EventScriptTest, EachOutcomeIsHandledBeforeTheNextScriptStarts) {
  install("marker.rexx", "first");
  install("marker.rexx", "second");
  dir_.write("quorvi.scr", "first X\nsecond X\n");
  read_scr();
  Pieces seen;
  run_matching_scripts("#c", "X", [&](const ScriptResult& r) {
    seen.insert(seen.end(), r.pieces.begin(), r.pieces.end());
    dir_.write("marker", "");
  });
  EXPECT_EQ(seen, (Pieces{"absent", "present"}));
}

TEST_F(EventScriptTest, FailingScriptDoesNotStopTheOthers) {
  install("syntax_error.rexx", "broken");
  install("return_zero.rexx", "zero");
  dir_.write("quorvi.scr", "broken X\nmissing X\nzero X\n");
  read_scr();
  std::vector<int> codes;
  Pieces pieces;
  run_matching_scripts("#c", "X", [&](const ScriptResult& r) {
    codes.push_back(r.status.interpreter_rc);
    pieces.insert(pieces.end(), r.pieces.begin(), r.pieces.end());
  });
  EXPECT_EQ(codes, (std::vector<int>{-35, kRexxProgramNotFound, 0}));
  EXPECT_EQ(pieces, Pieces{"0"});
}

}  // namespace
