// quorvi_soak [--scale X] [--people N] [--out DIR]: plays a compressed week
// to the real program and writes DIR/samples.csv and DIR/summary.txt.
// --people N has the private queries and chats come from N people over and
// over instead of from somebody new each time. The goals are
// judged from the samples: after the first tenth of the week, memory grows
// by at most 2 MiB; descriptors and threads end where they started; the
// last tenth costs at most 1.1 times the CPU per line of the second.
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "soak/soak_run.h"

namespace {

struct Goal {
  std::string text;
  bool met;
};

std::string verdict(bool met) {
  return met ? "met" : "NOT met";
}

// Figures over the samples: the first is the start, then one every
// fiftieth of the week, then (when the week ran to its end) one after a
// rest.
// A straight line through points, by least squares: its slope.
struct Fit {
  double n = 0, sx = 0, sy = 0, sxx = 0, sxy = 0;
  void add(double x, double y) {
    n += 1;
    sx += x;
    sy += y;
    sxx += x * x;
    sxy += x * y;
  }
  bool determined() const { return n * sxx - sx * sx != 0; }
  double slope() const {
    return determined() ? (n * sxy - sx * sy) / (n * sxx - sx * sx) : 0.0;
  }
};

std::string summary(const std::vector<soak::Sample>& all, double scale) {
  char line[512];
  std::string out;
  std::vector<soak::Sample> samples;
  std::optional<soak::Sample> rest;
  for (const soak::Sample& s : all) {
    if (s.rest) {
      rest = s;
    } else {
      samples.push_back(s);
    }
  }
  if (samples.size() < 11) return "too few samples to judge\n";
  const std::size_t last = samples.size() - 1;
  const std::size_t tenth = last / 10;
  const soak::Sample& first = samples.front();
  const soak::Sample& at_tenth = samples[tenth];
  const soak::Sample& end = samples.back();
  std::snprintf(line, sizeof line, "scale %.3g, %zu samples, %.0f s of playing\n", scale,
                samples.size(), end.elapsed);
  out += line;
  const auto row = [&](const char* name, const soak::Sample& s) {
    std::snprintf(
        line, sizeof line,
        "%-18s lines %7ld  rss %7ld KiB  anon %7ld KiB  fds %3d  threads %2d  cpu %8.2f s  "
        "registry %ld records (%ld with a window), %d windows on screen\n",
        name, s.channel_lines, s.process.rss_kib, s.process.anon_kib, s.process.fds,
        s.process.threads, s.process.cpu_seconds, s.registry.records, s.registry.with_window,
        s.top_windows);
    out += line;
  };
  row("start", first);
  row("after first tenth", at_tenth);
  row("end", end);
  if (rest) row("after a rest", *rest);

  const long rss_growth = end.process.rss_kib - at_tenth.process.rss_kib;
  const long anon_growth = end.process.anon_kib - at_tenth.process.anon_kib;
  const auto cpu_per_line = [&](std::size_t from, std::size_t to) {
    const long lines = samples[to].channel_lines - samples[from].channel_lines;
    return lines > 0 ? (samples[to].process.cpu_seconds - samples[from].process.cpu_seconds) / lines
                     : 0.0;
  };
  const double second_tenth = cpu_per_line(tenth, 2 * tenth);
  const double last_tenth = cpu_per_line(last - tenth, last);
  const double ratio = second_tenth > 0 ? last_tenth / second_tenth : 0;
  // The same figures against the driver's fixed work timed meanwhile.
  const auto yardstick = [&](std::size_t from, std::size_t to) {
    const long runs = samples[to].yardstick_runs - samples[from].yardstick_runs;
    return runs > 0 ? (samples[to].yardstick_cpu - samples[from].yardstick_cpu) / runs : 0.0;
  };
  const double yard_second = yardstick(tenth, 2 * tenth);
  const double yard_last = yardstick(last - tenth, last);
  const double yard_ratio = yard_second > 0 ? yard_last / yard_second : 0;
  const double relative = yard_ratio > 0 ? ratio / yard_ratio : 0;
  bool all_shown = true;
  for (const soak::Sample& s : samples) all_shown = all_shown && s.all_shown;

  std::vector<Goal> goals = {
      {"RSS growth after the first tenth: " + std::to_string(rss_growth) + " KiB (at most 2048)",
       rss_growth <= 2048},
      {"anonymous memory growth after the first tenth: " + std::to_string(anon_growth) +
           " KiB (at most 2048)",
       anon_growth <= 2048},
  };
  const auto counts = [&](const char* what, int soak::ProcessFigures::*member) {
    const int at_start = first.process.*member;
    goals.push_back({std::string(what) +
                         " at the end of the week: " + std::to_string(end.process.*member) +
                         " (start " + std::to_string(at_start) + ")",
                     end.process.*member == at_start});
    if (rest)
      goals.push_back({std::string(what) +
                           " after the rest: " + std::to_string(rest->process.*member) +
                           " (start " + std::to_string(at_start) + ")",
                       rest->process.*member == at_start});
  };
  counts("descriptors", &soak::ProcessFigures::fds);
  counts("threads", &soak::ProcessFigures::threads);
  for (const Goal& g : goals) out += "  [" + verdict(g.met) + "] " + g.text + "\n";
  // One sample can sit a freed picture's worth of memory above or below
  // its neighbours: the trend over every sample after the first tenth says
  // more than two points.
  const auto slope = [&](long soak::ProcessFigures::*member) {
    Fit fit;
    for (std::size_t i = tenth; i <= last; ++i)
      fit.add(samples[i].channel_lines / 100000.0,
              static_cast<double>(samples[i].process.*member));
    return fit.slope();
  };
  std::snprintf(
      line, sizeof line,
      "  trend after the first tenth: RSS %+.0f KiB, anonymous %+.0f KiB per 100,000 lines\n",
      slope(&soak::ProcessFigures::rss_kib), slope(&soak::ProcessFigures::anon_kib));
  out += line;
  std::snprintf(
      line, sizeof line,
      "  [%s] CPU per line: second tenth %.1f us, last tenth %.1f us, %.3fx of the second "
      "tenth (at most 1.1x)\n",
      verdict(ratio > 0 && ratio <= 1.1).c_str(), second_tenth * 1e6, last_tenth * 1e6, ratio);
  out += line;
  std::snprintf(
      line, sizeof line,
      "  [%s] the same against the driver's fixed work (%.2f ms a run in the second tenth, "
      "%.2f ms in the last, %.3fx): %.3fx\n",
      verdict(relative > 0 && relative <= 1.1).c_str(), yard_second * 1e3, yard_last * 1e3,
      yard_ratio, relative);
  out += line;
  // The cost of a line over the whole week after its first tenth, each
  // step set against the fixed work of the same step: a cost that grows
  // with the week shows as a slope.
  {
    Fit fit;
    for (std::size_t i = tenth + 1; i <= last; ++i) {
      const double per_line = cpu_per_line(i - 1, i);
      const double fixed = yardstick(i - 1, i);
      if (per_line > 0 && fixed > 0) fit.add(samples[i].channel_lines / 100000.0, per_line / fixed);
    }
    if (fit.n > 2 && fit.determined() && fit.sy != 0) {
      std::snprintf(
          line, sizeof line,
          "  trend of the CPU per line against the fixed work: %+.1f%% per 100,000 lines\n",
          100.0 * fit.slope() / (fit.sy / fit.n));
      out += line;
    }
  }
  out += "  [" + verdict(all_shown) + "] every line shown before each sample\n";
  return out;
}

}  // namespace

int main(int argc, char** argv) {
  double scale = 1.0;
  std::string out_dir = ".";
  long people = 0;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--scale" && i + 1 < argc) {
      scale = std::atof(argv[++i]);
    } else if (arg == "--out" && i + 1 < argc) {
      out_dir = argv[++i];
    } else if (arg == "--people" && i + 1 < argc) {
      people = std::atol(argv[++i]);
    } else {
      std::fprintf(stderr, "usage: %s [--scale X (0 < X <= 1)] [--people N] [--out DIR]\n",
                   argv[0]);
      return 2;
    }
  }
  if (!(scale > 0 && scale <= 1)) {
    std::fprintf(stderr, "--scale takes a number above 0, at most 1\n");
    return 2;
  }
  std::filesystem::create_directories(out_dir);
  soak::RunOptions options;
  options.week = soak::scaled_week(scale);
  options.out_dir = out_dir;
  options.program = QUORVI_PROGRAM;
  options.people = people;
  const soak::WeekSize& w = options.week;
  std::printf(
      "soak: %ld channel lines in %d channels, %ld joins/parts/quits, %ld nick changes, "
      "%ld queries, %ld chats, %ld files, %ld server losses\n",
      w.channel_lines, w.channels, w.membership, w.nick_changes, w.queries, w.chats, w.files,
      w.losses);
  std::fflush(stdout);
  bool played = false;
  std::vector<soak::Sample> samples;
  std::string why;
  {
    soak::SoakRun run(options);
    played = run.run();
    samples = run.samples();
    why = run.why();
  }
  std::string text = summary(samples, scale);
  if (!played) text = "the soak stopped early: " + why + "\n" + text;
  std::printf("%s", text.c_str());
  if (std::FILE* f = std::fopen((out_dir + "/summary.txt").c_str(), "w")) {
    std::fputs(text.c_str(), f);
    std::fclose(f);
  }
  return played ? 0 : 1;
}
