// Event scripts and the language filter on their real roads: text shown by
// the output functions runs the matching scripts, whose results go through
// the command interpreter onto the wire; typed lines pass filter.out.
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "conversation/history.h"
#include "conversation/output.h"
#include "conversation/registry.h"
#include "irc/dispatch.h"
#include "irc/interpreter.h"
#include "irc_fixture.h"
#include "platform/rexx.h"
#include "script/event_scripts.h"
#include "script/filter.h"
#include "script/rexx_fixture.h"

namespace {

using Lines = std::vector<std::string>;

class ScriptOutputTest : public IrcTest {
 protected:
  void SetUp() override {
    if (!rexx_available()) GTEST_SKIP() << "built without the REXX interpreter";
    rexx_warm_up();
    IrcTest::SetUp();
  }
  void TearDown() override {
    filter = 0;
    // The table outlives the test's directory: leave it empty.
    dir.write("quorvi.scr", "");
    read_scr();
    IrcTest::TearDown();
  }

  void install(const std::string& fixture, const std::string& name) {
    const std::string source = rexx_fixture_source(fixture);
    ASSERT_FALSE(source.empty()) << "missing fixture " << fixture;
    dir.write(name, source);
  }
  void table(const std::string& lines) {
    dir.write("quorvi.scr", lines);
    read_scr();
  }
  // Runs `work` on a thread of its own, as the reader would, handling the
  // main thread's events until it is done.
  template <typename Work>
  void on_worker(Work work) {
    std::atomic<bool> done{false};
    std::jthread worker([&] {
      work();
      done = true;
    });
    EXPECT_TRUE(process_events_until([&] { return done.load(); }, 10000));
  }
  // Lets posted lines (error lines come by post) reach their windows.
  Lines shown_settled(const nick_corr* rec) {
    process_events(50);
    return shown(rec);
  }
};

// Which scripts a shown text runs: the pattern is looked for, case-sensitive,
// in the text as shown (control codes stripped, after filter.in); every
// matching entry runs in table order; texts shown with the no-scripts flag
// run none.
TEST_F(ScriptOutputTest, PatternsMatchTheShownTextInTableOrder) {
  for (const char* name : {"alpha", "beta", "gamma", "stars"}) install("own_name.rexx", name);
  install("bleep.rexx", filter_in);
  table(
      ": comment line\n"
      "alpha PING\n"
      "beta ping\n"
      "gamma PING\n"
      "stars ****\n");
  struct Case {
    const char* name;
    int no_scripts;
    std::string text;
    int lang_filter;
    Lines sent;
  };
  const Case cases[] = {
      {"upper case", 0, "<bob> PING now", 0, {"PRIVMSG #os2 :alpha", "PRIVMSG #os2 :gamma"}},
      {"lower case", 0, "<bob> ping now", 0, {"PRIVMSG #os2 :beta"}},
      {"both, table order",
       0,
       "ping PING",
       0,
       {"PRIVMSG #os2 :alpha", "PRIVMSG #os2 :beta", "PRIVMSG #os2 :gamma"}},
      {"neither", 0, "<bob> Ping", 0, {}},
      {"after stripping",
       0,
       "<bob> P\x02IN\x03"
       "4G",
       0,
       {"PRIVMSG #os2 :alpha", "PRIVMSG #os2 :gamma"}},
      {"no-scripts flag", 1, "<bob> PING ping", 0, {}},
      {"after the incoming filter", 0, "<bob> darn", 1, {"PRIVMSG #os2 :stars"}},
      {"filter off: text as it came", 0, "<bob> darn ****", 0, {"PRIVMSG #os2 :stars"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    filter = c.lang_filter;
    print_user_msg(c.no_scripts, channel, c.text);
    EXPECT_EQ(sent(), c.sent);
  }
}

// The argument is "<conversation name> <text>" (empty name in the general
// window), and what the script returns is typed in that conversation: sent
// to it and echoed there, before the text that ran it is shown. The echo
// carries the pattern again but, shown with the no-scripts flag, runs
// nothing.
TEST_F(ScriptOutputTest, ArgumentFormAndResultTypedInTheConversation) {
  install("show_arg.rexx", "show_arg");
  table("show_arg PING\n");
  struct Case {
    nick_corr* rec;
    std::string text;
    Lines sent;
    Lines shown;
  };
  const Case cases[] = {
      {channel,
       "<bob> PING me",
       {"PRIVMSG #os2 :<#os2 <bob> PING me>"},
       {"> <#os2 <bob> PING me>", "<bob> PING me"}},
      {priv,
       "*bob* \x01PING 1\x01",
       {"PRIVMSG bob :<bob *bob* PING 1>"},
       {"> <bob *bob* PING 1>", "*bob* PING 1"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    clear_windows();
    nick_corr* rec = c.rec;
    print_user_msg(0, rec, c.text);
    EXPECT_EQ(sent(), c.sent);
    EXPECT_EQ(shown_settled(rec), c.shown);
  }
  clear_windows();
  print_user_msg(0, general, "PING in general");
  EXPECT_EQ(sent(), Lines{"PRIVMSG  :< PING in general>"});
  EXPECT_EQ(shown_settled(general), (Lines{"> < PING in general>", "PING in general"}));
}

// The result splits at every '|'; empty pieces are dropped; each piece is
// executed as typed: plain text sent to the conversation with its echo, a
// '/' piece as a command. A CR or LF inside a piece never reaches the wire:
// the piece ends there.
TEST_F(ScriptOutputTest, ResultPiecesAreExecutedOneByOne) {
  install("result.rexx", "result");
  table("result =\n");
  struct Case {
    std::string result;
    Lines sent;
    Lines echoed;
  };
  const Case cases[] = {
      {"first|/whois bob||third|",
       {"PRIVMSG #os2 :first", "whois bob", "PRIVMSG #os2 :third"},
       {"> first", "> third"}},
      {"||", {}, {}},
      {"|/me waves|",
       {"PRIVMSG #os2 :\x01"
        "ACTION  waves\x01"},
       {"* me waves *"}},
      {"x\r\nQUIT :bye|y\nJOIN #evil", {"PRIVMSG #os2 :x", "PRIVMSG #os2 :y"}, {"> x", "> y"}},
      {"0", {"PRIVMSG #os2 :0"}, {"> 0"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.result);
    clear_windows();
    const std::string text = "cue =" + hex_of(c.result);
    print_user_msg(0, channel, text);
    EXPECT_EQ(sent(), c.sent);
    Lines expected = c.echoed;
    expected.push_back(text);
    EXPECT_EQ(shown_settled(channel), expected);
  }
}

// RETURN 0 is a result like any other and sends "0"; a script without
// RETURN (or returning "") does nothing; a missing program and one that
// does not parse both say so in the conversation and send nothing.
TEST_F(ScriptOutputTest, OutcomeOfEachKindOfProgram) {
  struct Case {
    const char* fixture;  // nullptr: no such program
    Lines sent;
    Lines shown;
  };
  const Case cases[] = {
      {"return_zero.rexx", {"PRIVMSG #os2 :0"}, {"> 0", "<bob> PING"}},
      {"no_return.rexx", {}, {"<bob> PING"}},
      {"empty.rexx", {}, {"<bob> PING"}},
      {nullptr, {}, {"Rexx Error RC = -3 0", "<bob> PING"}},
      {"syntax_error.rexx", {}, {"Rexx Error RC = -35 0", "<bob> PING"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.fixture ? c.fixture : "missing");
    clear_windows();
    if (c.fixture != nullptr) {
      install(c.fixture, "hello.cmd");
      table("hello.cmd PING\n");
    } else {
      table("nowhere.cmd PING\n");
    }
    on_worker([this] { print_msg(0, channel, "<bob> PING"); });
    EXPECT_EQ(sent(), c.sent);
    EXPECT_EQ(shown_settled(channel), c.shown);
    EXPECT_EQ(shown_settled(general), Lines{});
  }
}

// A server line handed to the dispatcher on a worker, as the reader does:
// the script runs there and its reply goes out.
TEST_F(ScriptOutputTest, ServerLineRunsTheScriptThroughTheDispatcher) {
  install("return_zero.rexx", "zero");
  table("zero <bob> PING\n");
  on_worker([] { parse_msg(":bob!u@h PRIVMSG #os2 :PING\r"); });
  EXPECT_EQ(sent(), Lines{"PRIVMSG #os2 :0"});
  EXPECT_EQ(shown_settled(channel), (Lines{"> 0", "<bob> PING "}));
}

// filter.out rewrites every line before the interpreter parses it, slash
// commands included; the history keeps the line as typed. An empty result
// or a failing filter leaves the line as it was; with the filter off it
// does not run.
TEST_F(ScriptOutputTest, OutgoingFilterRewritesSentLines) {
  struct Case {
    const char* fixture;
    int lang_filter;
    std::string typed;
    Lines sent;
    Lines general;
  };
  // The echoes pass filter.in, which leaves them as they are.
  install("empty.rexx", filter_in);
  const Case cases[] = {
      {"bleep.rexx", 1, "oh darn", {"PRIVMSG #os2 :oh ****"}, {}},
      {"bleep.rexx", 1, "/whois darn", {"whois ****"}, {}},
      {"bleep.rexx", 1, "/msg darn darn", {"PRIVMSG **** :****"}, {}},
      {"bleep.rexx", 0, "oh darn", {"PRIVMSG #os2 :oh darn"}, {}},
      {"empty.rexx", 1, "oh darn", {"PRIVMSG #os2 :oh darn"}, {}},
      {"syntax_error.rexx",
       1,
       "oh darn",
       {"PRIVMSG #os2 :oh darn"},
       {"Language Filter Error RC = -35 0"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.fixture) + " " + c.typed);
    clear_windows();
    install(c.fixture, filter_out);
    filter = c.lang_filter;
    write_to_server(channel, c.typed);
    EXPECT_EQ(sent(), c.sent);
    EXPECT_EQ(history_back(), c.typed);
    EXPECT_EQ(shown_settled(general), c.general);
  }
}

// A filter.out that answers with a line break cannot smuggle a second
// protocol line out.
TEST_F(ScriptOutputTest, OutgoingFilterCannotAddALine) {
  install("result.rexx", filter_out);
  filter = 1;
  write_to_server(channel, "say =" + hex_of("hi\r\nQUIT :gone"));
  EXPECT_EQ(sent(), Lines{"PRIVMSG #os2 :hi"});
}

}  // namespace
