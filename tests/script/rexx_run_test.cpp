// The REXX service itself: results of every length, absent versus empty
// results, return codes, how program names are found, the command
// environment.
#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>

#include "platform/rexx.h"
#include "rexx_fixture.h"

namespace {

class RexxRunTest : public RexxTest {};

// Results up to the interpreter's buffer come back in ours, longer ones in
// its own storage (freed by the service; ASan watches that).
TEST_F(RexxRunTest, ResultOfEveryLengthComesBackWhole) {
  install("long_result.rexx", "long_result");
  for (const std::size_t length : {0u, 1u, 511u, 512u, 513u, 514u, 4096u, 70000u}) {
    SCOPED_TRACE(length);
    const RexxRun run = rexx_run("long_result", std::to_string(length));
    EXPECT_EQ(run.interpreter_rc, 0);
    ASSERT_TRUE(run.result.has_value());
    ASSERT_EQ(run.result->size(), length);
    for (std::size_t i = 0; i < length; ++i) {
      if ((*run.result)[i] != static_cast<char>('0' + i % 10)) {
        ADD_FAILURE() << "wrong byte at " << i;
        break;
      }
    }
  }
}

TEST_F(RexxRunTest, OutcomeOfEachKindOfProgram) {
  struct Case {
    const char* fixture;
    int interpreter_rc;
    int program_rc;
    std::optional<std::string> result;
  };
  const Case cases[] = {
      {"empty.rexx", 0, 0, ""},                // present and empty
      {"no_return.rexx", 0, 0, std::nullopt},  // no result at all
      {"return_zero.rexx", 0, 0, "0"},
      {"exit_code.rexx", 0, 7, "7"},
      {"syntax_error.rexx", -35, 0, std::nullopt},
      {"runtime_error.rexx", -42, 0, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.fixture);
    install(c.fixture, "program");
    const RexxRun run = rexx_run("program", "argument");
    EXPECT_EQ(run.interpreter_rc, c.interpreter_rc);
    EXPECT_EQ(run.program_rc, c.program_rc);
    EXPECT_EQ(run.result, c.result);
  }
}

// The interpreter takes the signals that end a program for itself; the
// program must still end on SIGTERM (a desktop logging out) and Ctrl+C.
TEST_F(RexxRunTest, TheProgramStillEndsOnSignalsAfterARun) {
  install("long_result.rexx", "long_result");
  rexx_run("long_result", "3");
  for (const int sig : {SIGTERM, SIGINT, SIGHUP}) {
    SCOPED_TRACE(sig);
    struct sigaction now {};
    ASSERT_EQ(sigaction(sig, nullptr, &now), 0);
    EXPECT_TRUE(now.sa_handler == SIG_DFL && !(now.sa_flags & SA_SIGINFO));
  }
}

TEST_F(RexxRunTest, ArgumentArrivesExactly) {
  install("show_arg.rexx", "show_arg");
  const std::string argument("  two  blanks, a \x01 and a | ", 28);
  const RexxRun run = rexx_run("show_arg", argument);
  ASSERT_EQ(run.interpreter_rc, 0);
  EXPECT_EQ(run.result, "<" + argument + ">");
}

// A bare name is looked for in the working directory first (the interpreter
// itself never looks there), a name with '/' is taken as given, and only a
// name found nowhere else goes to the interpreter's own search.
TEST_F(RexxRunTest, ProgramNamesAreFoundInTheWorkingDirectoryFirst) {
  install("own_name.rexx", "filter.in");
  std::filesystem::create_directories(dir_.path() + "/sub");
  install("own_name.rexx", "sub/nested");
  std::filesystem::create_directories(dir_.path() + "/a_directory");
  std::filesystem::create_directories(dir_.path() + "/macros");
  install("own_name.rexx", "macros/searched.rexx");
  install("own_name.rexx", "macros/filter.in.rexx");

  const char* old_macros = std::getenv("REGINA_MACROS");
  const std::string saved = old_macros ? old_macros : "";
  setenv("REGINA_MACROS", (dir_.path() + "/macros").c_str(), 1);

  struct Case {
    std::string program;
    int interpreter_rc;
    std::optional<std::string> result;
  };
  const Case cases[] = {
      {"filter.in", 0, "filter.in"},                   // working directory wins
      {"sub/nested", 0, "nested"},                     // relative path as given
      {dir_.path() + "/sub/nested", 0, "nested"},      // absolute path as given
      {"searched", 0, "searched.rexx"},                // interpreter's own search
      {"nested", kRexxProgramNotFound, std::nullopt},  // only under sub/
      {"a_directory", kRexxProgramNotFound, std::nullopt},
      {"no_such_program", kRexxProgramNotFound, std::nullopt},
      {"", kRexxProgramNotFound, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.program);
    const RexxRun run = rexx_run(c.program, "x");
    EXPECT_EQ(run.interpreter_rc, c.interpreter_rc);
    EXPECT_EQ(run.result, c.result);
  }

  if (old_macros) {
    setenv("REGINA_MACROS", saved.c_str(), 1);
  } else {
    unsetenv("REGINA_MACROS");
  }
}

// The default environment has our name, not the file's extension, and the
// shell stays reachable run after run (naming the interpreter's own shell
// environment as the default loses it after the first run).
TEST_F(RexxRunTest, ShellStaysReachableRunAfterRun) {
  install("shell_command.rexx", "filter.out");
  for (int run_number = 1; run_number <= 3; ++run_number) {
    SCOPED_TRACE(run_number);
    const RexxRun run = rexx_run("filter.out", "");
    ASSERT_EQ(run.interpreter_rc, 0);
    EXPECT_EQ(run.result, "QUORVI 1");
  }
}

}  // namespace
