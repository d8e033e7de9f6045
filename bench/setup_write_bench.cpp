// What pressing OK in the Setup dialog costs: it saves some twenty-five keys
// of a settings file of the usual size, each one a whole atomic rewrite
// (temporary file, flush to disk, rename).
//
// BM_OneRewrite: the same file content written once in the same way: the
//   yardstick for the others.
// BM_SetupOkKeyByKey: the twenty-five keys written one write_ini after the
//   other.
// BM_SetupOkBatched: the same twenty-five keys in one write_ini_batch.
//
// The files live in a fresh folder under the working directory, so the
// flushes reach the disk the settings file really lives on (not a tmpfs).
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include "settings/settings_file.h"

namespace {

const std::vector<std::pair<std::string, std::string>>& setup_keys() {
  static const std::vector<std::pair<std::string, std::string>> keys = {
      {"server", "irc.libera.chat irc.oftc.net "},
      {"port", "6667"},
      {"nickname", "alice"},
      {"realname", "Alice Example"},
      {"userid", "alice"},
      {"notify", "bob carol dave "},
      {"preferred_channels", "#os2 #quorvi "},
      {"interval", "400"},
      {"dcc_send_size", "1024"},
      {"disc_server_msg", "Leaving"},
      {"kick_msg", "Kick"},
      {"away_msg", "Away"},
      {"dcc_default_path", "/home/alice/dcc"},
      {"default_to_top_window", "no"},
      {"default_private_to_top_window", "no"},
      {"default_notice_to_top_window", "no"},
      {"autolaunch_private_window", "yes"},
      {"beep_on_private_msg", "no"},
      {"dcc_receive_enable", "yes"},
      {"dcc_chat_enable", "yes"},
      {"auto_connect", "no"},
      {"lang_filter", "no"},
      {"default_font", "10.DejaVu Sans Mono."},
      {"AvgCharWidth", "7"},
      {"foreground_color", "0"},
  };
  return keys;
}

std::string file_content() {
  std::string content = ": Quorvi settings\n";
  for (const auto& [key, value] : setup_keys()) content += key + "=" + value + "\n";
  for (const char* key :
       {"backround_color=0", "frame_color=0", "main_window=0 0 10 10",
        "general_window=20 400 600 250", "task_list_window=", "channel_list_window=",
        "channel_window=380 40 680 340", "private_window=", "whois_window="})
    content += std::string(key) + "\n";
  return content;
}

// A folder of its own on the working directory's disk, left on exit.
class BenchDir {
 public:
  BenchDir() {
    char tmpl[] = "./setup-bench-XXXXXX";
    if (::mkdtemp(tmpl) == nullptr || ::getcwd(previous_, sizeof previous_) == nullptr ||
        ::chdir(tmpl) != 0)
      std::abort();
    path_ = tmpl;
    std::ofstream(kSettingsFile) << file_content();
  }
  ~BenchDir() {
    std::remove(kSettingsFile);
    if (::chdir(previous_) == 0) ::rmdir(path_.c_str());
  }

 private:
  std::string path_;
  char previous_[4096] = {};
};

void BM_OneRewrite(benchmark::State& state) {
  BenchDir dir;
  for (auto _ : state)
    benchmark::DoNotOptimize(write_ini("server", "irc.libera.chat irc.oftc.net "));
}
BENCHMARK(BM_OneRewrite)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_SetupOkKeyByKey(benchmark::State& state) {
  BenchDir dir;
  for (auto _ : state)
    for (const auto& [key, value] : setup_keys()) benchmark::DoNotOptimize(write_ini(key, value));
  state.counters["keys"] = static_cast<double>(setup_keys().size());
}
BENCHMARK(BM_SetupOkKeyByKey)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_SetupOkBatched(benchmark::State& state) {
  BenchDir dir;
  std::vector<IniSetting> batch;
  for (const auto& [key, value] : setup_keys()) batch.push_back({key, value});
  for (auto _ : state) benchmark::DoNotOptimize(write_ini_batch(batch));
  state.counters["keys"] = static_cast<double>(batch.size());
}
BENCHMARK(BM_SetupOkBatched)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
