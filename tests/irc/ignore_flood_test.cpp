// The ignore list and the CTCP flood control, on a clock the test sets.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <string>
#include <thread>
#include <vector>

#include "irc/dispatch.h"
#include "irc/flood.h"
#include "irc/ignore.h"
#include "irc/interpreter.h"
#include "irc_fixture.h"
#include "support/program_reset.h"

namespace {

using Lines = std::vector<std::string>;

constexpr std::int64_t kT0 = 1'000'000;

class GuardTest : public IrcTest {
 protected:
  void SetUp() override {
    IrcTest::SetUp();
    ASSERT_FALSE(HasFatalFailure());
    set_test_clock(kT0);
  }

  Lines listed() {
    clear_windows();
    print_ignore_list();
    return shown(general);
  }
};

// ---- ignore list --------------------------------------------------------------

TEST_F(GuardTest, IgnoredNamesMatchIgnoringLetterCase) {
  add_ignore_corr("bob", 60);
  add_ignore_corr("Carol[x]", 60);
  struct Case {
    const char* name;
    int ignored;
  };
  const Case cases[] = {
      {"bob", 1},      {"BOB", 1},      {"bOb", 1},      {"bobby", 0}, {"bo", 0},
      {"carol[x]", 1}, {"CAROL[X]", 1}, {"carol{x}", 0}, {"", 0},
  };
  for (const auto& c : cases) EXPECT_EQ(check_ignore(c.name), c.ignored) << c.name;
}

TEST_F(GuardTest, IgnoreFromTheInterpreterDropsTheSendersLines) {
  write_to_server(general, "/IGNORE bob 60");
  EXPECT_EQ(shown(general), Lines{"Ignoring bob for 60 seconds"});
  clear_windows();
  parse_msg(":BOB!u@h PRIVMSG #os2 :\001PING 1\001\r");
  parse_msg(":Bob!u@h PRIVMSG me :psst\r");
  parse_msg(":carol!u@h PRIVMSG #os2 :hi\r");
  EXPECT_EQ(shown(channel), Lines{"<carol> hi "});
  EXPECT_EQ(shown(priv), Lines{});
  EXPECT_EQ(sent(), Lines{});
}

TEST_F(GuardTest, AddingTwiceRenewsTheOneEntryInItsPlace) {
  EXPECT_EQ(listed(), Lines{});
  ignore_corr* first = add_ignore_corr("bob", 10);
  add_ignore_corr("carol", 20);
  set_test_clock(kT0 + 5);
  EXPECT_EQ(add_ignore_corr("BOB", 30), first);
  EXPECT_EQ(listed(), (Lines{"Ignoring bob for 30 seconds", "Ignoring carol for 20 seconds"}));
  // Renewed at kT0 + 5: it holds 30 seconds from then.
  set_test_clock(kT0 + 35);
  EXPECT_EQ(check_ignore("bob"), 1);
  set_test_clock(kT0 + 36);
  EXPECT_EQ(check_ignore("bob"), 0);
}

TEST_F(GuardTest, EntriesRunOutAndAreRemovedWhenFound) {
  struct Case {
    int seconds;
    std::int64_t last_dropped;  // seconds after the entry was made
  };
  const Case cases[] = {{60, 60}, {0, 0}, {1, 1}};
  for (const auto& c : cases) {
    set_test_clock(kT0);
    add_ignore_corr("bob", c.seconds);
    set_test_clock(kT0 + c.last_dropped);
    EXPECT_EQ(check_ignore("bob"), 1) << c.seconds;
    set_test_clock(kT0 + c.last_dropped + 1);
    EXPECT_EQ(check_ignore("bob"), 0) << c.seconds;
    EXPECT_EQ(listed(), Lines{}) << c.seconds;
  }
  // An entry for a nickname that says nothing stays listed.
  add_ignore_corr("quiet", 1);
  set_test_clock(kT0 + 100);
  EXPECT_EQ(listed(), Lines{"Ignoring quiet for 1 seconds"});
}

TEST_F(GuardTest, DeletingTakesOutOneEntry) {
  add_ignore_corr("a", 1);
  add_ignore_corr("b", 2);
  add_ignore_corr("c", 3);
  EXPECT_EQ(delete_ignore_corr("B"), 1);
  EXPECT_EQ(delete_ignore_corr("b"), 0);
  EXPECT_EQ(delete_ignore_corr("a"), 1);
  EXPECT_EQ(listed(), Lines{"Ignoring c for 3 seconds"});
  EXPECT_EQ(delete_ignore_corr("c"), 1);
  EXPECT_EQ(ignore_corr_head, nullptr);
}

TEST_F(GuardTest, LongNamesAreKeptToTheFieldSize) {
  const std::string name(40, 'n');
  add_ignore_corr(name, 5);
  EXPECT_EQ(listed(), Lines{"Ignoring " + std::string(31, 'n') + " for 5 seconds"});
  EXPECT_EQ(check_ignore(name), 1);
  EXPECT_EQ(check_ignore(std::string(31, 'n')), 1);
}

// The reader checks (and removes expired entries) while the interpreter adds.
TEST_F(GuardTest, AddingWhileTheReaderChecks) {
  const char* const names[] = {"n0", "n1", "n2", "n3", "n4", "n5", "n6", "n7"};
  std::atomic<bool> done{false};
  std::atomic<int> checks{0};
  std::thread reader([&] {
    for (int i = 0; !done.load(); ++i) {
      check_ignore(names[i % 8]);
      checks.fetch_add(1);
    }
  });
  for (int i = 0; i < 4000; ++i) {
    // 0-second entries run out each time the clock moves on, so the reader
    // keeps removing what the interpreter keeps adding.
    if (i % 50 == 0) set_test_clock(kT0 + i / 50);
    add_ignore_corr(names[i % 8], 0);
    if (i % 7 == 0) delete_ignore_corr(names[(i + 3) % 8]);
  }
  while (checks.load() < 1000) std::this_thread::yield();
  done = true;
  reader.join();
  std::lock_guard<std::mutex> lock(ignore_corr_mutex);
  int entries = 0;
  for (const ignore_corr* e = ignore_corr_head; e != nullptr; e = e->next) ++entries;
  EXPECT_LE(entries, 8);
}

// ---- CTCP flood control ---------------------------------------------------------

// Answers (0) and refusals (1) of check_ctcp_flood at the given seconds
// after kT0.
std::vector<int> requests_at(const std::vector<std::int64_t>& seconds) {
  std::vector<int> refused;
  for (const std::int64_t s : seconds) {
    set_test_clock(kT0 + s);
    refused.push_back(check_ctcp_flood());
  }
  return refused;
}

TEST_F(GuardTest, OneRequestASecondWithFlood3And10And60) {
  write_to_server(general, "/FLOOD 3 10 60");
  clear_windows();
  std::vector<std::int64_t> seconds;
  std::vector<int> expected;
  for (std::int64_t s = 0; s <= 65; ++s) {
    seconds.push_back(s);
    expected.push_back(s >= 4 && s <= 63 ? 1 : 0);
  }
  EXPECT_EQ(requests_at(seconds), expected);
  EXPECT_EQ(shown(general), Lines{"CTCP flood detected, will allow CTCPs in 60 seconds"});
}

TEST_F(GuardTest, CountsCarryOverFromWindowToWindow) {
  maxctcpcount = 3;
  maxctcpint = 10;
  restorectcpint = 60;
  // A pair 5 seconds apart each minute: the second of each pair is counted.
  EXPECT_EQ(requests_at({0, 5, 60, 65, 120, 125, 180, 185}),
            (std::vector<int>{0, 0, 0, 0, 0, 0, 0, 1}));
  EXPECT_EQ(shown(general), Lines{"CTCP flood detected, will allow CTCPs in 60 seconds"});
}

TEST_F(GuardTest, ABurstOfNPlus2DeclaresAFlood) {
  maxctcpcount = 2;
  maxctcpint = 5;
  restorectcpint = 30;
  EXPECT_EQ(requests_at({0, 1, 1, 2, 2}), (std::vector<int>{0, 0, 0, 1, 1}));
  // A refusal just before the period ends moves the window start, so the
  // first request after the period is counted instead of opening a window.
  EXPECT_EQ(requests_at({31, 32, 33, 34}), (std::vector<int>{1, 0, 0, 1}));
}

TEST_F(GuardTest, StartUpValuesRefuseNothing) {
  std::vector<std::int64_t> seconds(200, 0);
  EXPECT_EQ(requests_at(seconds), std::vector<int>(200, 0));
  EXPECT_EQ(shown(general), Lines{});
}

}  // namespace
