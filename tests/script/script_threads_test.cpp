// Scripts and filters on a worker thread (the server reader) while the main
// thread reloads the table and runs filters of its own.
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "rexx_fixture.h"
#include "script/event_scripts.h"
#include "script/filter.h"

namespace {

using Pieces = std::vector<std::string>;

class ScriptThreadsTest : public RexxTest {};

// Every match walks one whole table: two runs of alpha or three of beta,
// never a mixture, however the reloads fall.
TEST_F(ScriptThreadsTest, MatchingSeesWholeTablesWhileTheTableIsReloaded) {
  install("own_name.rexx", "alpha");
  install("own_name.rexx", "beta");
  install("bleep.rexx", filter_in);
  const std::string table_a = "alpha X\nalpha X\n";
  const std::string table_b = "beta X\nbeta X\nbeta X\n";
  dir_.write("quorvi.scr", table_a);
  read_scr();

  constexpr int kRounds = 150;
  std::atomic<int> workers_left{2};
  std::atomic<int> mixed{0}, bad_filter{0};

  std::vector<std::jthread> workers;
  // The reader: event scripts and the incoming filter.
  workers.emplace_back([&] {
    for (int i = 0; i < kRounds; ++i) {
      Pieces ran;
      run_matching_scripts("#c", "X marks", [&](const ScriptResult& r) {
        ran.insert(ran.end(), r.pieces.begin(), r.pieces.end());
      });
      if (ran != Pieces(2, "alpha") && ran != Pieces(3, "beta")) ++mixed;
      std::string text = "oh darn";
      if (!call_filter_proc(filter_in, text).ok() || text != "oh ****") ++bad_filter;
    }
    --workers_left;
  });
  // A DCC chat: filters only.
  workers.emplace_back([&] {
    for (int i = 0; i < kRounds; ++i) {
      std::string text = "darn darn";
      if (!call_filter_proc(filter_in, text).ok() || text != "**** ****") ++bad_filter;
    }
    --workers_left;
  });

  // The main thread: the Setup dialog reloading an edited table, and titles
  // going through the filter.
  int reloads = 0;
  while (workers_left.load() > 0) {
    dir_.write("quorvi.scr", reloads % 2 ? table_a : table_b);
    read_scr();
    ++reloads;
    std::string title = "darn channel";
    EXPECT_TRUE(call_filter_proc(filter_in, title).ok());
    EXPECT_EQ(title, "**** channel");
  }
  workers.clear();

  EXPECT_EQ(mixed.load(), 0);
  EXPECT_EQ(bad_filter.load(), 0);
  EXPECT_GT(reloads, 0);
}

}  // namespace
