// A week in an hour: the real program on a virtual display, connected to
// the soak's server, through a compressed week of channel traffic, people
// coming and going, private queries, DCC chats and files and lost servers,
// measured from outside at even steps.
#pragma once

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "e2e/e2e_session.h"
#include "soak/soak_process.h"
#include "soak/soak_server.h"
#include "soak/soak_user.h"
#include "soak/soak_week.h"

namespace soak {

struct Sample {
  int index = 0;
  long channel_lines = 0;
  double elapsed = 0;
  ProcessFigures process;
  RegistryFigures registry;
  int top_windows = -1;
  long queries = 0, chats = 0, files = 0, losses = 0, membership = 0, renames = 0;
  double yardstick_cpu = 0;  // the driver's fixed work, summed over its runs
  long yardstick_runs = 0;
  bool all_shown = false;  // every channel shows the last line it was sent
  bool rest = false;       // taken after the week, once the program has idled
};

struct RunOptions {
  WeekSize week;
  std::string out_dir;
  std::string program;  // the program file, for its symbols
  // How many people the private queries and chats come from; 0: each one
  // from somebody new.
  long people = 0;
};

class SoakRun {
 public:
  explicit SoakRun(RunOptions options);
  ~SoakRun();
  // Plays the whole week; false (with why()) when a step failed.
  bool run();
  const std::vector<Sample>& samples() const { return samples_; }
  const std::string& why() const { return why_; }

 private:
  bool start();
  bool join_channels();
  bool play_tick(int tick);
  bool query(long index);
  bool chat(long index);
  bool file_to_program(long index);
  bool file_from_program(long index);
  bool lose_server(long index);
  bool sample(bool rest = false);
  bool fail(const std::string& what);
  long person(long index) const;
  std::optional<e2e::Window> general();
  bool wait_quiet();

  RunOptions options_;
  e2e::VirtualDisplay display_;
  SoakServer server_;
  std::unique_ptr<e2e::Program> program_;
  std::unique_ptr<e2e::Hands> hands_;
  std::unique_ptr<User> user_;
  std::unique_ptr<RegistryReader> registry_;
  Crowd crowd_;
  std::string scratch_;
  std::FILE* csv_ = nullptr;
  std::vector<Sample> samples_;
  double started_ = 0;
  long lines_sent_ = 0;
  long membership_sent_ = 0, renames_sent_ = 0;
  long queries_ = 0, chats_ = 0, files_ = 0, losses_ = 0;
  double yardstick_cpu_ = 0;
  long yardstick_runs_ = 0;
  std::string why_;
};

}  // namespace soak
