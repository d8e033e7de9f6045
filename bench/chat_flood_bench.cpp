// A channel flood through print_msg into a real conversation window on the
// offscreen platform, as the reader thread delivers it: a worker prints
// while the main thread runs the message loop.
//
// The figures compared are each the median of three runs: one run moves by
// a third between runs on a busy machine.
// BM_PrintMsg/N: CPU per displayed line with N lines already in the list
// (the list stays at N: each output past the cap deletes the oldest item).
// The figure is process CPU time (MeasureProcessCPUTime), so the worker's
// share and Qt's own threads count, and the 1 ms pause print_msg takes
// after each piece does not.
// BM_BareListWidget: the same lines appended to a bare QListWidget of the
// same size, scrolled to the end and repainted once: the cheapest Qt gets.
// BM_BareListWidgetPaced: the same lines handed to a bare QListWidget by a
// worker, 1 ms apart, as a flood arrives: Qt's own cost of showing it live.
// BM_EventLatencyDuringFlood: how long a message posted to the main thread
// waits while a flood is being shown (p50 and p99, milliseconds), and how
// long after the flood's last line a PING-like post is handled
// (last_line_ms).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "conversation/history.h"
#include "conversation/msg_ring.h"
#include "conversation/output.h"
#include "conversation/program_state.h"
#include "conversation/registry.h"
#include "platform/bench_baseline.h"
#include "platform/platform.h"
#include "resources/ids.h"
#include "resources/resources.h"
#include "ui/chat_window.h"
#include "ui/conversation_windows.h"

namespace {

constexpr int kBatch = 50;
constexpr ULONG kProbe = WM_USER + 77;
// Posted right after a flood's last line, as the server's PING would reach
// the reader: how long until the main thread has handled that line.
constexpr ULONG kLastLineProbe = WM_USER + 78;
double last_line_wait_ms = 0;  // main thread only
// The bare lists get the size of the conversation window's list.
int list_width = 560;
int list_height = 300;

nick_corr* general = nullptr;
HWND chat = 0;
HWND list = 0;
HWND probe_window = 0;
std::vector<double> probe_waits_ms;  // main thread only

std::int64_t now_ns() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

MRESULT ProbeProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2) {
  if (msg == kProbe) {
    probe_waits_ms.push_back(static_cast<double>(now_ns() - static_cast<std::int64_t>(mp1)) / 1e6);
    return 0;
  }
  if (msg == kLastLineProbe) {
    last_line_wait_ms = static_cast<double>(now_ns() - static_cast<std::int64_t>(mp1)) / 1e6;
    return 0;
  }
  return default_proc(hwnd, msg, mp1, mp2);
}

// Chat-like lines of 40 to 80 characters, each one list item wide.
std::vector<std::string> chat_lines(int count, int seed) {
  static const char* nicks[] = {"alice", "bob", "carol", "dave", "erin", "frank"};
  static const char* words[] = {"did",  "anyone", "try", "the",   "new",   "build",
                                "on",   "warp",   "it",  "works", "fine",  "here",
                                "with", "a",      "few", "small", "fixes", "today"};
  std::vector<std::string> lines;
  unsigned state = static_cast<unsigned>(seed) * 2654435761u + 1;
  for (int i = 0; i < count; ++i) {
    state = state * 1103515245u + 12345u;
    std::string line = std::string("<") + nicks[(state >> 16) % 6] + "> ";
    const std::size_t target = 40 + (state >> 8) % 41;
    while (line.size() < target) {
      state = state * 1103515245u + 12345u;
      line += words[(state >> 16) % 18];
      line += ' ';
    }
    line.resize(target);
    lines.push_back(line + " #" + std::to_string(i));
  }
  return lines;
}

void set_up_program() {
  init_msg_bfrs();
  init_cmd_buf();
  hwndFrame = create_object_window(default_proc, "Quorvi");
  probe_window = create_object_window(ProbeProc, "probe");
  chat = load_dialog(hwndFrame, MainChatProc, dialog_template(DLG_GENERAL));
  hwndChatDlg = chat;
  set_menu_bar(chat, menu_template(MENU_GENERAL));
  general = add_nick_corr("");
  general->hwnd = chat;
  // A window of ordinary size: about 15 lines visible.
  set_window_pos(chat, 0, 40, 40, 640, 420, SWP_MOVE | SWP_SIZE | SWP_SHOW);
  const int width = wrap_width_for(chat);
  general->wrap_width = width - width % 2;
  list = window_from_id(chat, kChatList);
  process_events(20);
  const Swp at = query_window_pos(list);
  list_width = at.cx;
  list_height = at.cy;
}

// The list holds `items` lines and the cap is in force when it is full.
void fill_list(int items) {
  send(list, LM_DELETEALL);
  for (const std::string& line : chat_lines(items, 7))
    send_text(list, LM_INSERTITEM, LIT_END, line);
  send(list, LM_SETTOPINDEX, LIT_LAST);
  // Each line already shown counts as one output: once the cap is in force
  // every new line deletes one, so the list keeps its size.
  forget_shown_outputs(general);
  {
    std::lock_guard<std::mutex> lock(general->shown_mutex);
    general->shown_pieces.assign(items > 200 ? 201 : items, 1);
    general->line_count = static_cast<int>(general->shown_pieces.size());
  }
  process_events(10);
}

// A worker prints the lines as the reader thread would; the main thread
// runs the message loop until the last one has been handled.
// `settle_ms`: how long the worker stays quiet after the last line before
// the loop is ended.
void flood(const std::vector<std::string>& lines, int settle_ms = 0) {
  std::thread worker([&lines, settle_ms] {
    for (const std::string& line : lines) print_msg(0, general, line);
    post(probe_window, kLastLineProbe, static_cast<MPARAM>(now_ns()));
    std::this_thread::sleep_for(std::chrono::milliseconds(settle_ms));
    post_quit();
  });
  run_message_loop();
  worker.join();
}

void BM_PrintMsg(benchmark::State& state) {
  const int already = static_cast<int>(state.range(0));
  fill_list(already);
  int round = 0;
  std::int64_t lines_shown = 0;
  for (auto _ : state) {
    state.PauseTiming();
    if (already == 0) fill_list(0);
    const std::vector<std::string> lines = chat_lines(kBatch, ++round);
    state.ResumeTiming();
    flood(lines);
    lines_shown += kBatch;
  }
  state.counters["cpu_per_line"] = benchmark::Counter(
      static_cast<double>(lines_shown), benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
  state.counters["items"] = static_cast<double>(send(list, LM_QUERYITEMCOUNT));
}
BENCHMARK(BM_PrintMsg)
    ->Arg(0)
    ->Arg(1000)
    ->Arg(10000)
    ->Iterations(40)
    ->Repetitions(3)
    ->MeasureProcessCPUTime()
    ->Unit(benchmark::kMillisecond);

// Batches of lines shown by a bare list, each batch in a fresh list.
template <typename Show>
void bare_list_batches(benchmark::State& state, Show show) {
  int round = 0;
  std::int64_t lines_shown = 0;
  for (auto _ : state) {
    state.PauseTiming();
    bench_bare_list_reset(0, list_width, list_height);
    const std::vector<std::string> lines = chat_lines(kBatch, ++round);
    state.ResumeTiming();
    show(lines);
    lines_shown += kBatch;
  }
  state.counters["cpu_per_line"] = benchmark::Counter(
      static_cast<double>(lines_shown), benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void BM_BareListWidget(benchmark::State& state) {
  bare_list_batches(state, [](const std::vector<std::string>& lines) { bench_bare_list_insert(lines); });
}
BENCHMARK(BM_BareListWidget)
    ->Repetitions(3)
    ->MeasureProcessCPUTime()
    ->Unit(benchmark::kMillisecond);

// The bare list fed at the flood's own pace, repainting as Qt does when
// lines keep coming: the yardstick for a window that shows a flood live.
void BM_BareListWidgetPaced(benchmark::State& state) {
  bare_list_batches(state, [](const std::vector<std::string>& lines) {
    bench_bare_list_insert_paced(lines, 1);
  });
}
BENCHMARK(BM_BareListWidgetPaced)
    ->Iterations(6)
    ->MeasureProcessCPUTime()
    ->Unit(benchmark::kMillisecond);

double percentile(std::vector<double> values, double p) {
  if (values.empty()) return 0;
  std::sort(values.begin(), values.end());
  const auto at = static_cast<std::size_t>(p * static_cast<double>(values.size() - 1) + 0.5);
  return values[std::min(at, values.size() - 1)];
}

void BM_EventLatencyDuringFlood(benchmark::State& state) {
  fill_list(static_cast<int>(state.range(0)));
  probe_waits_ms.clear();
  for (auto _ : state) {
    const std::vector<std::string> lines = chat_lines(400, 99);
    std::atomic<bool> flooding{true};
    std::thread prober([&flooding] {
      while (flooding.load()) {
        post(probe_window, kProbe, static_cast<MPARAM>(now_ns()));
        std::this_thread::sleep_for(std::chrono::milliseconds(3));
      }
    });
    // Nothing else comes for a while, as after a real flood.
    flood(lines, 40);
    flooding = false;
    prober.join();
    process_events(5);
  }
  state.counters["p50_ms"] = percentile(probe_waits_ms, 0.50);
  state.counters["p99_ms"] = percentile(probe_waits_ms, 0.99);
  state.counters["probes"] = static_cast<double>(probe_waits_ms.size());
  // The list draws its newest line at most one frame (33 ms) later.
  state.counters["last_line_ms"] = last_line_wait_ms;
}
BENCHMARK(BM_EventLatencyDuringFlood)
    ->Arg(1000)
    ->Iterations(1)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  setenv("QT_QPA_PLATFORM", "offscreen", 1);
  if (!platform_init(argc, argv)) return 1;
  set_up_program();
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  bench_bare_list_close();
  destroy_window(chat);
  destroy_window(probe_window);
  destroy_window(hwndFrame);
  platform_shutdown();
  return 0;
}
