/*
 * Produces the week's server traffic. scaled_week and due_by decide how many events of each kind
 * fall into each tick, and Crowd keeps a list of people so that joins, parts, quits and renames
 * name nicks that exist. chunk shuffles one tick's channel lines and events and ends with a plain
 * numbered message whose channel it reports, so the driver can wait until that line is shown.
 * Every random choice goes through pick on one mt19937_64, so the same seed and the same calls
 * give the same lines.
 */
#include "soak/soak_week.h"

#include <algorithm>
#include <cmath>

namespace soak {

namespace {

constexpr const char* kWords[] = {
    "the",      "build",  "is",      "green",   "again",   "anyone", "seen",    "this",
    "error",    "before", "patch",   "merged",  "tonight", "coffee", "server",  "lag",
    "kernel",   "update", "works",   "for",     "me",      "thanks", "lol",     "brb",
    "weekend",  "plans",  "release", "notes",   "typo",    "in",     "line",    "forty",
    "naïve",    "café",   "Grüße",   "日本語",  "ok",      "why",    "not",     "maybe",
    "tomorrow", "ping",   "pong",    "network", "split",   "over",   "finally", "yes"};
// The element count of the word list, used as the range for pick.
constexpr std::size_t kWordCount = sizeof kWords / sizeof kWords[0];

// Each channel starts with 30 people, so 20 channels start with 600.
constexpr int kPeoplePerChannel = 30;

}  // namespace

// A scale of 1 or more returns the full week unchanged. Below that, each count is rounded and
// raised to at least 1. At 0.001 the 500000 lines become 500, the 20 losses become 1, and 500
// ticks become 1 (lround(0.5) is 1). samples is then capped to 1 by ticks.
WeekSize scaled_week(double scale) {
  WeekSize full;
  if (scale >= 1.0) return full;
  const auto part = [scale](long n) { return std::max(1L, std::lround(n * scale)); };
  WeekSize w = full;
  w.channel_lines = part(full.channel_lines);
  w.membership = part(full.membership);
  w.nick_changes = part(full.nick_changes);
  w.queries = part(full.queries);
  w.chats = part(full.chats);
  w.files = part(full.files);
  w.losses = part(full.losses);
  w.ticks = static_cast<int>(part(full.ticks));
  w.samples = std::min(full.samples, w.ticks);
  return w;
}

// The count is cumulative and reaches total exactly at the last tick. For example, 20 events over
// 500 ticks gives 0 through tick 23, 1 at tick 24 (20*25/500), and 20 at tick 499.
long due_by(long total, int tick, int ticks) {
  return total * (tick + 1) / ticks;
}

std::string line_marker(long number) {
  return "[n=" + std::to_string(number) + "]";
}

Crowd::Crowd(int channels, unsigned seed)
    : channels_(channels), random_(seed), last_message_(static_cast<std::size_t>(channels), -1) {
  for (int c = 0; c < channels; ++c)
    for (int i = 0; i < kPeoplePerChannel; ++i) people_.push_back({new_nick(), c});
}

std::size_t Crowd::pick(std::size_t count) {
  return static_cast<std::size_t>(random_() % count);
}

std::string Crowd::new_nick() {
  return "u" + std::to_string(next_person_++);
}

// The host part is derived from the nick's length, so it stays the same for a given nick. For
// example, "u12" gives 3*7%97 = 21, which yields host-21.example.net.
std::string Crowd::prefix(const Person& p) const {
  return ":" + p.nick + "!~" + p.nick + "@host-" + std::to_string(p.nick.size() * 7 % 97) +
         ".example.net ";
}

std::string Crowd::message_text(long number) {
  // Mostly a short sentence; now and then one long enough to wrap over
  // several rows, or one with colour codes.
  const std::size_t roll = pick(100);
  // Rolls 0 to 2 (3 in 100) give 45 to 59 words, enough to wrap; all others give 3 to 17. Rolls 3
  // and 4 also put the colour code 4,1 before the second word and a bare \003 after the third.
  const std::size_t words = roll < 3 ? 45 + pick(15) : 3 + pick(15);
  std::string text = line_marker(number);
  for (std::size_t i = 0; i < words; ++i) {
    text += ' ';
    if (roll >= 3 && roll < 5 && i == 1) text += "\0034,1";
    text += kWords[pick(kWordCount)];
    if (roll >= 3 && roll < 5 && i == 2) text += "\003";
  }
  return text;
}

std::string Crowd::channel_line(long number, bool plain) {
  const Person& speaker = people_[pick(people_.size())];
  const std::string channel = channel_name(speaker.channel);
  // Recorded per channel before the text is built, so chunk can find which channel received a
  // given number.
  last_message_[static_cast<std::size_t>(speaker.channel)] = number;
  // plain forces kind 99, an ordinary PRIVMSG. Otherwise 5 in 100 lines are ACTIONs and 1 in 100
  // is a TOPIC.
  const std::size_t kind = plain ? 99 : pick(100);
  const std::string text = message_text(number);
  if (kind < 5) return prefix(speaker) + "PRIVMSG " + channel + " :\001ACTION " + text + "\001";
  // A topic ends at a blank, never inside a character.
  if (kind == 5)
    return prefix(speaker) + "TOPIC " + channel + " :" + text.substr(0, text.rfind(' ', 80));
  return prefix(speaker) + "PRIVMSG " + channel + " :" + text;
}

std::string Crowd::membership_line() {
  // Half of the events are joins, so the crowd stays about as large as it
  // began; a small crowd only grows.
  const std::size_t roll = people_.size() < static_cast<std::size_t>(channels_) * 5 ? 0 : pick(10);
  if (roll < 5) {
    Person p{new_nick(), static_cast<int>(pick(static_cast<std::size_t>(channels_)))};
    people_.push_back(p);
    return prefix(p) + "JOIN :" + channel_name(p.channel);
  }
  const std::size_t who = pick(people_.size());
  const Person p = people_[who];
  // Removes the person by moving the last one into the gap, which reorders people_ without
  // breaking reproducibility.
  people_[who] = people_.back();
  people_.pop_back();
  if (roll < 8) return prefix(p) + "PART " + channel_name(p.channel) + " :see you";
  return prefix(p) + "QUIT :Quit: gone for the day";
}

std::string Crowd::rename_line() {
  Person& p = people_[pick(people_.size())];
  const std::string old_prefix = prefix(p);
  // The renamed person gets a nick never used before, so nicks stay unique.
  p.nick = new_nick();
  return old_prefix + "NICK :" + p.nick;
}

std::string Crowd::chunk(long first_number, long lines, long membership, long renames,
                         int* last_channel, long* last_number) {
  // 0: a channel line, 1: a membership event, 2: a rename; the last line
  // is kept back to close the chunk.
  std::vector<char> order;
  // Only lines - 1 numbered lines are shuffled. With lines at 0, only events are sent and the
  // out-pointers are left untouched.
  order.insert(order.end(), static_cast<std::size_t>(std::max(0L, lines - 1)), 0);
  order.insert(order.end(), static_cast<std::size_t>(membership), 1);
  order.insert(order.end(), static_cast<std::size_t>(renames), 2);
  // Shuffled with the same generator, so the mix of kinds is reproducible too.
  std::shuffle(order.begin(), order.end(), random_);
  std::string out;
  long number = first_number;
  for (const char kind : order) {
    if (kind == 0) out += channel_line(number++, false);
    if (kind == 1) out += membership_line();
    if (kind == 2) out += rename_line();
    out += "\r\n";
  }
  if (lines > 0) {
    out += channel_line(number, true) + "\r\n";
    // Finds the channel whose last message has this number, which is the channel of the closing
    // line.
    for (int c = 0; c < channels_; ++c)
      if (last_message_[static_cast<std::size_t>(c)] == number) *last_channel = c;
    *last_number = number;
  }
  return out;
}

}  // namespace soak
