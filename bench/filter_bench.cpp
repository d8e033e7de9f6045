// What the language filter and the event scripts cost on the output road,
// against showing the same line with the filter off, all in one run.
//
// BM_Show/filter_off      print_user_msg into a real conversation window,
//                         no filter, empty script table: the baseline.
// BM_Show/filter_on       the same with filter.in (a word replaced) on.
// BM_Show/script_nomatch  filter off, a one-entry table whose pattern the
//                         line lacks: the cost of matching alone.
// BM_Show/script_match    filter off, a one-entry table whose pattern the
//                         line holds; the program returns nothing.
// BM_FilterCall           one call_filter_proc, nothing shown.
// BM_ScriptMatch          one run_matching_scripts with a matching entry.
//
// The interpreter runs on the calling thread, so its CPU time counts the
// programs whole; wall time is given too (on a busy machine it also counts
// waiting for a core). At the end every figure is printed as a ratio to
// BM_Show/filter_off, and so is the time a flood allows per line: a flood
// is shown at about 890 pieces a second (print_msg pauses 1 ms after each
// piece), so a line's work on the reader thread stays hidden while it is
// well under 1/890 s.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>

#include "conversation/history.h"
#include "conversation/msg_ring.h"
#include "conversation/output.h"
#include "conversation/program_state.h"
#include "conversation/registry.h"
#include "platform/platform.h"
#include "platform/rexx.h"
#include "resources/ids.h"
#include "resources/resources.h"
#include "script/event_scripts.h"
#include "script/filter.h"
#include "shell/layer_hooks.h"
#include "ui/chat_window.h"
#include "ui/conversation_windows.h"

namespace {

constexpr double kFloodPiecesPerSecond = 890.0;
const std::string kLine = "<alice> did anyone try the new darn build on warp PING";
const std::string kBaseline = "BM_Show/filter_off";

nick_corr* general = nullptr;
HWND list = 0;

void write_file(const std::string& name, const std::string& text) {
  std::ofstream(name, std::ios::binary) << text;
}

void set_up_program() {
  install_layer_hooks();
  init_msg_bfrs();
  init_cmd_buf();
  hwndFrame = create_object_window(default_proc, "Quorvi");
  const HWND chat = load_dialog(hwndFrame, MainChatProc, dialog_template(DLG_GENERAL));
  hwndChatDlg = chat;
  general = add_nick_corr("");
  general->hwnd = chat;
  set_window_pos(chat, 0, 40, 40, 640, 420, SWP_MOVE | SWP_SIZE | SWP_SHOW);
  general->wrap_width = 200;
  list = window_from_id(chat, kChatList);
  process_events(20);

  write_file("filter.in", "parse arg text\nreturn changestr('darn', text, '****')\n");
  write_file("quiet", "x = 1\n");  // matches, runs, returns nothing
  rexx_warm_up();
}

void use_table(const std::string& lines) {
  write_file("quorvi.scr", lines);
  read_scr();
}

enum Setup { kFilterOff, kFilterOn, kScriptNoMatch, kScriptMatch };

void BM_Show(benchmark::State& state) {
  const auto setup = static_cast<Setup>(state.range(0));
  filter = setup == kFilterOn ? 1 : 0;
  use_table(setup == kScriptNoMatch ? "quiet NOT_THERE\n"
            : setup == kScriptMatch ? "quiet PING\n"
                                    : "");
  int shown = 0;
  for (auto _ : state) {
    print_user_msg(0, general, kLine);
    // Keep the list short so every round costs the same.
    if (++shown % 150 == 0) {
      state.PauseTiming();
      send(list, LM_DELETEALL);
      general->line_count = 0;
      state.ResumeTiming();
    }
  }
  filter = 0;
  use_table("");
}
BENCHMARK(BM_Show)
    ->ArgName("setup")
    ->Arg(kFilterOff)
    ->Arg(kFilterOn)
    ->Arg(kScriptNoMatch)
    ->Arg(kScriptMatch)
    ->UseRealTime()
    ->Unit(benchmark::kMicrosecond);

void BM_FilterCall(benchmark::State& state) {
  for (auto _ : state) {
    std::string text = kLine;
    benchmark::DoNotOptimize(call_filter_proc(filter_in, text));
  }
}
BENCHMARK(BM_FilterCall)->UseRealTime()->Unit(benchmark::kMicrosecond);

void BM_ScriptMatch(benchmark::State& state) {
  use_table("quiet PING\n");
  for (auto _ : state) {
    run_matching_scripts("", kLine, [](const ScriptResult& r) { benchmark::DoNotOptimize(r); });
  }
  use_table("");
}
BENCHMARK(BM_ScriptMatch)->UseRealTime()->Unit(benchmark::kMicrosecond);

// Prints every figure as a ratio to the baseline measured in this run.
class RatioReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const Run& run : runs) {
      if (run.run_type != Run::RT_Iteration || run.iterations == 0) continue;
      std::string name = run.benchmark_name();
      if (name.rfind("BM_Show/setup:", 0) == 0) name = names_.at(std::stoi(name.substr(14, 1)));
      const double n = static_cast<double>(run.iterations);
      per_line_[name.substr(0, name.find("/real_time"))] = {run.cpu_accumulated_time / n,
                                                            run.real_accumulated_time / n};
    }
  }
  void Finalize() override {
    ConsoleReporter::Finalize();
    const auto base = per_line_.find(kBaseline);
    if (base == per_line_.end() || base->second.cpu <= 0 || base->second.wall <= 0) return;
    std::printf("\nPer line, as a ratio to %s:\n  %-26s %9s %9s\n", kBaseline.c_str(), "", "cpu",
                "wall");
    for (const auto& [name, t] : per_line_)
      std::printf("  %-26s %8.2fx %8.2fx\n", name.c_str(), t.cpu / base->second.cpu,
                  t.wall / base->second.wall);
    const double budget = 1.0 / kFloodPiecesPerSecond;
    std::printf("  %-26s %8.2fx %8.2fx\n", "flood time per piece", budget / base->second.cpu,
                budget / base->second.wall);
  }

 private:
  const std::map<int, std::string> names_{{kFilterOff, "BM_Show/filter_off"},
                                          {kFilterOn, "BM_Show/filter_on"},
                                          {kScriptNoMatch, "BM_Show/script_nomatch"},
                                          {kScriptMatch, "BM_Show/script_match"}};
  struct PerLine {
    double cpu = 0;
    double wall = 0;
  };
  std::map<std::string, PerLine> per_line_;
};

}  // namespace

int main(int argc, char** argv) {
  setenv("QT_QPA_PLATFORM", "offscreen", 1);
  if (!platform_init(argc, argv)) return 1;
  if (!rexx_available()) {
    std::fprintf(stderr, "built without the REXX interpreter\n");
    return 1;
  }
  // The programs and the table live in a directory of their own.
  std::string dir = (std::filesystem::temp_directory_path() / "quorvi-bench-XXXXXX").string();
  if (mkdtemp(dir.data()) == nullptr || chdir(dir.c_str()) != 0) return 1;
  set_up_program();
  benchmark::Initialize(&argc, argv);
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  destroy_window(hwndChatDlg);
  destroy_window(hwndFrame);
  platform_shutdown();
  std::error_code ec;
  std::filesystem::remove_all(dir, ec);
  return 0;
}
