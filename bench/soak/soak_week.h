// A compressed week of a busy network: how much of everything happens, when
// it happens, and the server lines of the channels' traffic. Everything is
// drawn from a fixed seed, so two runs play the same week.
#pragma once

#include <cstdint>
#include <random>
#include <string>
#include <vector>

namespace soak {

struct WeekSize {
  int channels = 20;
  long channel_lines = 500000;
  long membership = 20000;  // joins, parts and quits together
  long nick_changes = 2000;
  long queries = 500;
  long chats = 50;
  long files = 50;  // every other one is sent by the program
  long losses = 20;
  int ticks = 500;   // steps of the driver; every event kind is spread over them
  int samples = 50;  // measurements after the start
};

// The full week times `scale` (1 is the full week); at least one of each.
WeekSize scaled_week(double scale);

// How many of `total` events are due by the end of `tick`: spread evenly,
// so every tenth of the week holds the same mix.
long due_by(long total, int tick, int ticks);

inline std::string channel_name(int index) {
  const std::string number = std::to_string(index + 1);
  return (number.size() < 2 ? "#c0" : "#c") + number;
}

// A channel message carries "[n=<number>]" near its start, so the driver
// can see a given line on the screen.
std::string line_marker(long number);

// The people in the channels and what they say.
class Crowd {
 public:
  Crowd(int channels, unsigned seed);
  // Server lines for the next `lines` channel lines and `membership` and
  // `renames` events, shuffled among each other, CR LF after each. The
  // last line is always a plain message; `last_channel` and `last_number`
  // name it. Channel lines are numbered from `first_number` on.
  std::string chunk(long first_number, long lines, long membership, long renames, int* last_channel,
                    long* last_number);
  // The number of the last message sent to each channel (-1 before any).
  const std::vector<long>& last_message() const { return last_message_; }

 private:
  struct Person {
    std::string nick;
    int channel;
  };
  std::string prefix(const Person& p) const;
  std::string message_text(long number);
  std::string channel_line(long number, bool plain);
  std::string membership_line();
  std::string rename_line();
  std::string new_nick();
  std::size_t pick(std::size_t count);

  int channels_;
  std::mt19937_64 random_;
  std::vector<Person> people_;
  std::vector<long> last_message_;
  long next_person_ = 0;
};

}  // namespace soak
