// Lines per second through the incoming dispatcher for a realistic mix of
// server traffic, beside a baseline that only splits the same lines into
// words. The conversations have no windows, so output ends right after
// its text work (colour stripping, routing) instead of in list boxes and
// the pause that paces a real window.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "common/text.h"
#include "conversation/history.h"
#include "conversation/msg_ring.h"
#include "conversation/program_state.h"
#include "conversation/registry.h"
#include "irc/connection.h"
#include "irc/dispatch.h"

namespace {

std::vector<std::string> traffic() {
  std::vector<std::string> lines;
  const char* nicks[] = {"alice", "bob", "carol", "dave", "erin", "frank", "grace", "heidi"};
  for (int round = 0; round < 20; ++round) {
    for (const char* nick : nicks) {
      const std::string prefix = std::string(":") + nick + "!~" + nick + "@host-" +
                                 std::to_string(round) + ".example.net ";
      lines.push_back(prefix +
                      "PRIVMSG #os2 :did anyone try the new \x02"
                      "build\x02 on warp " +
                      std::to_string(round) + "?\r");
      lines.push_back(prefix +
                      "PRIVMSG #chat :\x03"
                      "4,1colours\x03 and a longer message with "
                      "quite a few words in it, as people write them\r");
    }
    lines.push_back(std::string(":") + nicks[round % 8] + "!~u@h JOIN :#os2\r");
    lines.push_back(std::string(":") + nicks[(round + 3) % 8] + "!~u@h PART #os2 :bye\r");
    lines.push_back(std::string(":") + nicks[(round + 5) % 8] + "!~u@h QUIT :Ping timeout\r");
  }
  // A who-is-here burst, a channel list burst and a names burst.
  for (int i = 0; i < 40; ++i) {
    lines.push_back(":irc.example.net 352 me #os2 ~user" + std::to_string(i) + " host" +
                    std::to_string(i) + ".example.net irc.example.net nick" + std::to_string(i) +
                    " H :0 Real Name " + std::to_string(i) + "\r");
    lines.push_back(":irc.example.net 322 me #channel" + std::to_string(i) + " " +
                    std::to_string(i * 7) + " :[+nt] a topic about channel " + std::to_string(i) +
                    "\r");
  }
  for (int i = 0; i < 10; ++i) {
    std::string names = ":irc.example.net 353 me = #os2 :";
    for (int n = 0; n < 30; ++n) names += "@nick" + std::to_string(i * 30 + n) + " ";
    lines.push_back(names + "\r");
  }
  return lines;
}

void set_up_conversations() {
  static bool done = false;
  if (done) return;
  done = true;
  init_msg_bfrs();
  init_cmd_buf();
  // Records without windows: output for them ends before any window work.
  add_nick_corr("");
  add_nick_corr("#os2");
  add_nick_corr("#chat");
  MyCurNick.set("me");
  // A notify poll is not due: no settings file is read per line.
  isontime = clock_seconds();
  interval = 400;
}

void BM_ParseMsg(benchmark::State& state) {
  set_up_conversations();
  const std::vector<std::string> lines = traffic();
  for (auto _ : state) {
    for (const auto& line : lines) parse_msg(line);
  }
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(lines.size()));
}
BENCHMARK(BM_ParseMsg);

void BM_SplitIntoWords(benchmark::State& state) {
  const std::vector<std::string> lines = traffic();
  for (auto _ : state) {
    for (const auto& line : lines) {
      std::string copy = line;
      std::size_t pos = 0;
      std::size_t words = 0;
      while (!next_word(copy, pos).empty()) ++words;
      benchmark::DoNotOptimize(words);
    }
  }
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(lines.size()));
}
BENCHMARK(BM_SplitIntoWords);

}  // namespace

BENCHMARK_MAIN();
