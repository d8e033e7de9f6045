/*
 * Plays the compressed week against the program and samples its cost. run() calls start(), which
 * launches the program on the virtual display against the local server, answers the start-up box,
 * builds the registry reader and joins every channel; then each tick sends a chunk of channel
 * traffic, waits for the PONG that follows it while timing the fixed work, and plays the queries,
 * chats, files and server losses due in that tick. Every so many ticks sample() waits until each
 * channel shows its last line and the program is idle, then records /proc and registry figures to
 * samples.csv, details.txt and stdout. Any failed step records its reason through fail() and ends
 * the run, and the destructor saves the program's output, stops it and removes the scratch folder.
 */
#include "soak/soak_run.h"

#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "resources/ids.h"
#include "soak/soak_peers.h"
#include "soak/soak_yardstick.h"

namespace soak {

namespace {

// The program's settings over the starter file: private messages open
// their window, chat offers are taken at once and file offers are asked
// about in the receive dialog.
// The week is compressed: losses hours apart come minutes apart, which
// growing reconnect waits would read as a failing server.
constexpr const char* kSettings =
    "reconnect_backoff=no\n"
    "autolaunch_private_window=yes\n"
    "dcc_receive_enable=yes\n"
    "dcc_chat_enable=yes\n"
    "dcc_timeout=60\n";

// Used as the round-trip limit after joins, queries and reconnections.
constexpr int kStepMs = 30000;  // the longest any single step may take
constexpr int kRestMs = 40000;  // the idle time before the last sample

double now_seconds() {
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

void pause_ms(int ms) {
  std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

// The amount for one tick is the difference of the cumulative due_by amounts before and after it,
// so the amounts of ticks 0 to k always add up to due_by at k.
long due_in(long total, int tick, int ticks) {
  return due_by(total, tick, ticks) - (tick > 0 ? due_by(total, tick - 1, ticks) : 0);
}

std::string number_name(const char* stem, long index, int digits) {
  char name[32];
  // Numbers start at 1 and are zero-padded: ("guest", 4, 3) gives "guest005".
  std::snprintf(name, sizeof name, "%s%0*ld", stem, digits, index + 1);
  return name;
}

std::size_t file_size_of(long index) {
  // Any non-negative index gives between 2048 and 32047 bytes.
  return 2048 + static_cast<std::size_t>(index * 7919 % 30000);
}

std::string read_whole(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

}  // namespace

SoakRun::SoakRun(RunOptions options)
    : options_(std::move(options)), crowd_(options_.week.channels, 20240601u) {
  char pattern[] = "/tmp/quorvi-soak-XXXXXX";
  // When mkdtemp fails scratch_ stays empty and the destructor removes nothing.
  if (::mkdtemp(pattern) != nullptr) scratch_ = pattern;
}

SoakRun::~SoakRun() {
  if (csv_ != nullptr) std::fclose(csv_);
  if (program_) {
    std::ofstream(options_.out_dir + "/program-output.txt") << program_->output();
    program_->stop();
  }
  std::error_code ignored;
  if (!scratch_.empty()) std::filesystem::remove_all(scratch_, ignored);
}

// Returning false lets callers write "return fail(...)" or "ok || fail(...)"; why_ keeps only the
// latest reason.
bool SoakRun::fail(const std::string& what) {
  why_ = what;
  std::fprintf(stderr, "soak: %s\n", what.c_str());
  return false;
}

// With --people 3, indices 0, 3 and 6 map to the same person; with 0 every index is its own
// person.
long SoakRun::person(long index) const {
  return options_.people > 0 ? index % options_.people : index;
}

std::optional<e2e::Window> SoakRun::general() {
  return user_->picture().window_of_template(DLG_GENERAL);
}

bool SoakRun::start() {
  if (!display_.running()) return fail("no virtual display (is Xvfb installed?)");
  if (server_.port() == 0) return fail("no loopback port for the server");
  // Program, hands and user are built in this order because each takes the one before.
  program_ = std::make_unique<e2e::Program>(display_, server_.port(), kSettings);
  hands_ = std::make_unique<e2e::Hands>(display_.name());
  user_ = std::make_unique<User>(*program_, *hands_);
  // The product information box comes first; Enter answers it once it has
  // the focus.
  if (!user_->wait_window("Product Information", true, 15000))
    return fail("no start-up box: " + program_->output());
  hands_->key("Return");
  if (!user_->wait_template(DLG_GENERAL, 10000)) return fail("no general window");
  // A count of 0 before: the first registration of the run.
  if (!server_.wait_registration(0, 15000)) return fail("the program did not register");
  std::printf("soak: the program runs as process %d on display %s\n",
              static_cast<int>(program_->pid()), display_.name().c_str());
  std::fflush(stdout);
  // Built only once the program runs, because a position-independent load address is read from the
  // process's own maps.
  registry_ = std::make_unique<RegistryReader>(program_->pid(), options_.program);
  if (!registry_->ready()) return fail("registry: " + registry_->why_not());
  return join_channels();
}

bool SoakRun::join_channels() {
  // Typed in whichever conversation window is in front, as a person would:
  // each new channel's window comes forward as it opens.
  auto w = general();
  // Each /join is typed into the window the previous channel opened.
  for (int c = 0; c < options_.week.channels; ++c) {
    const std::string channel = channel_name(c);
    if (!w) return fail("no window to type /join into");
    if (!user_->type_line(w->title, "/join " + channel))
      return fail("could not type /join " + channel);
    w = user_->wait_window(channel, false, 10000);
    if (!w) return fail("no window for " + channel);
  }
  if (!server_.wait_joins(options_.week.channels, 10000))
    return fail("not every JOIN reached the server");
  return server_.round_trip(kStepMs) || fail("no answer to PING after the joins");
}

bool SoakRun::run() {
  if (!start()) return false;
  const std::string csv_path = options_.out_dir + "/samples.csv";
  csv_ = std::fopen(csv_path.c_str(), "w");
  if (csv_ == nullptr) return fail("cannot write " + csv_path);
  std::fprintf(csv_,
               "sample,channel_lines,elapsed_s,rss_kib,anon_kib,fds,threads,cpu_s,"
               "registry_records,registry_windows,top_windows,queries,chats,files,losses,"
               "membership,renames,all_shown,rest,yardstick_cpu_s,yardstick_runs\n");
  // Elapsed times count from just before the first sample, so its wait for quiet is included.
  started_ = now_seconds();
  if (!sample()) return false;
  const WeekSize& week = options_.week;
  // With 1000 ticks and 50 samples, a sample follows every 20th tick; the tick+1 == ticks test
  // adds a last sample when the ticks do not divide evenly, and fewer ticks than samples sample
  // every tick.
  const int sample_every = std::max(1, week.ticks / week.samples);
  for (int tick = 0; tick < week.ticks; ++tick) {
    if (!play_tick(tick)) return false;
    if ((tick + 1) % sample_every == 0 || tick + 1 == week.ticks) {
      if (!sample()) return false;
    }
  }
  // Qt's own pool of painting threads lets an idle thread go after 30
  // seconds: what is left after a longer rest is the program's.
  pause_ms(kRestMs);
  // The rest sample is flagged so the summary judges it apart from the week's samples.
  return sample(true);
}

bool SoakRun::play_tick(int tick) {
  const WeekSize& week = options_.week;
  // Each kind of traffic is spread over the ticks by due_in, so the whole week's totals are sent
  // by the last tick.
  const long lines = due_in(week.channel_lines, tick, week.ticks);
  const long membership = due_in(week.membership, tick, week.ticks);
  const long renames = due_in(week.nick_changes, tick, week.ticks);
  int last_channel = 0;
  long last_number = 0;
  const std::string chunk =
      crowd_.chunk(lines_sent_, lines, membership, renames, &last_channel, &last_number);
  // The reader answers the PING only once it has handled every line before
  // it: the server never runs more than a chunk ahead of the program.
  if (!server_.send_raw(chunk))
    return fail("the server could not send at tick " + std::to_string(tick));
  const std::string token = server_.ping();
  // An empty token means the PING could not be sent.
  if (token.empty()) return fail("the server could not send at tick " + std::to_string(tick));
  // The fixed work runs now and then while the program works through the
  // chunk, so both meet the same machine.
  const double until = now_seconds() + 120;
  for (;;) {
    // Fixed work alternates with 200 ms waits for the PONG, so a program slow to catch up adds
    // yardstick runs.
    yardstick_cpu_ += yardstick_run();
    ++yardstick_runs_;
    if (server_.wait_pong(token, 200)) break;
    if (now_seconds() > until) return fail("no answer to PING at tick " + std::to_string(tick));
  }
  // Counters advance only after the PONG, once the program has handled the chunk, so a sample
  // never counts lines still unread.
  lines_sent_ += lines;
  membership_sent_ += membership;
  renames_sent_ += renames;

  for (long n = due_in(week.queries, tick, week.ticks); n > 0; --n)
    if (!query(queries_++)) return false;
  for (long n = due_in(week.chats, tick, week.ticks); n > 0; --n)
    if (!chat(chats_++)) return false;
  for (long n = due_in(week.files, tick, week.ticks); n > 0; --n) {
    const long index = files_++;
    // Files alternate: even indices are offered to the program, odd ones are sent by it.
    if (!(index % 2 == 0 ? file_to_program(index) : file_from_program(index))) return false;
  }
  for (long n = due_in(week.losses, tick, week.ticks); n > 0; --n)
    if (!lose_server(losses_++)) return false;
  return true;
}

bool SoakRun::query(long index) {
  // The nick repeats under --people but the tag carries the unique index, so each wait looks for
  // this query's own line.
  const std::string nick = number_name("guest", person(index), 3);
  const std::string from = ":" + nick + "!~" + nick + "@10.1.2.3 PRIVMSG tester :";
  const std::string tag = "(q" + std::to_string(index + 1);
  // The first line opens the window; the rest are sent once it is open,
  // as a person's answers come after a while.
  if (!server_.say(from + "hi there, are you around? " + tag + " a)")) return fail("query send");
  // The PING answer shows the program has read the first line before its window is waited for.
  if (!server_.round_trip(kStepMs)) return fail("query PING");
  if (!user_->wait_window(nick, false, 10000)) return fail("no window for the query of " + nick);
  // A failed send of these two lines shows up as the c) line never being shown.
  server_.say(from + "just wanted to ask about the release " + tag + " b)");
  server_.say(from + "never mind, found it, thanks " + tag + " c)");
  if (!server_.round_trip(kStepMs)) return fail("query PING");
  if (!user_->wait_shown(nick, tag + " c)", 10000))
    return fail("the query of " + nick + " is not shown");
  return user_->close(nick) || fail("the query window of " + nick + " did not close");
}

bool SoakRun::chat(long index) {
  const std::string nick = number_name("chat", person(index), 2);
  Listener listener;
  if (listener.port() == 0) return fail("no port for a chat");
  // The address is loopback written as one decimal number and the port is the listener's; the
  // settings take a chat offer at once, so the program connects on its own.
  server_.say(":" + nick + "!~" + nick + "@10.1.2.4 PRIVMSG tester :\001DCC CHAT chat " +
              kLoopbackNumber + " " + std::to_string(listener.port()) + "\001");
  const SOCKET s = listener.accept(15000);
  if (s <= 0) return fail("the program did not take the chat of " + nick);
  sock_set_nodelay(s);
  LineSocket peer(s);
  if (!user_->wait_window(nick, false, 10000)) return fail("no chat window for " + nick);
  for (int k = 1; k <= 5; ++k) {
    peer.send_line("chat line " + std::to_string(k) + " from " + nick);
    // Each line its own receive, so each is its own line on the screen.
    pause_ms(30);
  }
  if (!user_->wait_shown(nick, "chat line 5 from " + nick, 10000))
    return fail("the chat of " + nick + " is not shown");
  const std::string answer = "hello " + nick + ", nice to meet you";
  if (!user_->type_line(nick, answer)) return fail("could not type into the chat of " + nick);
  // Confirms the typed line went out over the chat connection, not only onto the screen.
  if (!peer.wait_line(answer, 10000)) return fail("the typed chat line did not reach " + nick);
  if (!user_->close(nick)) return fail("the chat window of " + nick + " did not close");
  // The peer must see the connection end once the window is closed.
  return peer.wait_closed(10000) || fail("closing the window left the chat of " + nick + " open");
}

bool SoakRun::file_to_program(long index) {
  // Built from the index, not person(), so every file has its own sender and name.
  const std::string nick = number_name("filer", index, 2);
  const std::string name = number_name("notes-", index, 2) + ".txt";
  const std::string content = file_content(static_cast<int>(index), file_size_of(index));
  Listener listener;
  if (listener.port() == 0) return fail("no port for a file offer");
  bool sent = false;
  // The thread captures by reference; sent is written there and read only after join, so the two
  // never touch it at once.
  std::thread peer([&] {
    const SOCKET s = listener.accept(20000);
    if (s <= 0) return;
    sent = send_file(s, content, 20000);
    sock_close(s);
  });
  server_.say(":" + nick + "!~" + nick + "@10.1.2.5 PRIVMSG tester :\001DCC SEND " + name + " " +
              kLoopbackNumber + " " + std::to_string(listener.port()) + " " +
              std::to_string(content.size()) + "\001");
  auto dialog = user_->wait_template(DLG_DCC, 10000);
  // Enter on the receive dialog accepts the offer.
  const bool asked = dialog && user_->press_enter(*dialog);
  // A transfer counts as done when the status window's Cancel button reads "Complete".
  const auto complete = [](const e2e::Picture& pic) {
    auto status = pic.window_of_template(DLG_DCC_STATUS);
    auto button = status ? pic.control(*status, CMD_CANCEL) : std::nullopt;
    return button && button->text() == "Complete";
  };
  // wait_for returns the picture it stopped on, and complete is checked again on it, so a timeout
  // gives false.
  const bool done = asked && complete(user_->wait_for(complete, 20000));
  // Joined before any return, so the thread never outlives the listener and content it uses; its
  // accept gives up after 20 s if nobody connects.
  peer.join();
  if (!asked) return fail("no receive dialog for the file of " + nick);
  if (!done || !sent) return fail("the file of " + nick + " did not complete");
  if (!user_->close_template(DLG_DCC_STATUS))
    return fail("the status of " + nick + "'s file did not close");
  const std::string path = program_->folder() + "/" + name;
  // The saved file must match byte for byte; it is removed once checked.
  if (read_whole(path) != content) return fail("the file of " + nick + " arrived changed");
  std::filesystem::remove(path);
  return true;
}

bool SoakRun::file_from_program(long index) {
  const std::string nick = number_name("taker", index, 2);
  const std::string name = number_name("out-", index, 2) + ".dat";
  const std::string path = scratch_ + "/" + name;
  const std::string content = file_content(static_cast<int>(index), file_size_of(index));
  // The program is pointed at a file in the scratch folder.
  std::ofstream(path, std::ios::binary) << content;
  auto w = general();
  if (!w || !user_->type_line(w->title, "/dccsend " + nick + " " + path))
    return fail("could not type /dccsend");
  const std::optional<std::string> offer = server_.wait_offer(10000);
  if (!offer) return fail("no offer reached the server for " + nick);
  // "DCC SEND name address port size"
  std::istringstream words(*offer);
  std::string dcc, send, offered, address;
  unsigned port = 0;
  std::size_t size = 0;
  // The port is read unsigned so it can be checked against 65535 before it is narrowed.
  words >> dcc >> send >> offered >> address >> port >> size;
  if (offered != name || size != content.size() || port == 0 || port > 65535)
    return fail("an offer not as sent: " + *offer);
  const std::optional<std::string> got =
      receive_file(static_cast<std::uint16_t>(port), size, 20000);
  if (!got || *got != content)
    return fail("the file for " + nick + " arrived changed or not at all");
  std::filesystem::remove(path);
  auto g = general();
  // The program reports the finished send as a line in the general window.
  return (g && user_->wait_shown(g->title, "DCC SEND " + nick + " file " + name + " is complete",
                                 10000)) ||
         fail("no completion line for the file sent to " + nick);
}

bool SoakRun::lose_server(long index) {
  // The count taken before the drop makes the wait be for a new registration, not the one already
  // counted.
  const int before = server_.registrations();
  server_.drop();
  if (!server_.wait_registration(before, 20000))
    return fail("no reconnection after loss " + std::to_string(index + 1));
  if (!server_.wait_joins(options_.week.channels, 20000))
    return fail("the channels were not joined again after loss " + std::to_string(index + 1));
  return server_.round_trip(kStepMs) ||
         fail("no PING answer after loss " + std::to_string(index + 1));
}

bool SoakRun::wait_quiet() {
  // Quiet: a third of a second in which the program used at most one
  // clock tick.
  const pid_t pid = program_->pid();
  // At most 100 tries of 330 ms: about 33 s before giving up.
  for (int tries = 0; tries < 100; ++tries) {
    const long before = cpu_ticks(pid);
    pause_ms(330);
    const long after = cpu_ticks(pid);
    // A -1 from cpu_ticks means the process is gone.
    if (before < 0 || after < 0) return false;
    if (after - before <= 1) return true;
  }
  return false;
}

bool SoakRun::sample(bool rest) {
  Sample s;
  s.rest = rest;
  s.index = static_cast<int>(samples_.size());
  s.channel_lines = lines_sent_;
  s.queries = queries_;
  s.chats = chats_;
  s.files = files_;
  s.losses = losses_;
  s.membership = membership_sent_;
  s.renames = renames_sent_;
  s.yardstick_cpu = yardstick_cpu_;
  s.yardstick_runs = yardstick_runs_;
  // Every line has been shown once each channel shows the last message it
  // was sent: one thread posts them all, in order.
  const std::vector<long>& last = crowd_.last_message();
  const auto all_shown = [&](const e2e::Picture& pic) {
    for (int c = 0; c < options_.week.channels; ++c) {
      // A channel sent nothing yet has no line to look for.
      if (last[static_cast<std::size_t>(c)] < 0) continue;
      auto w = titled(pic, channel_name(c));
      if (!w) return false;
      const std::string marker = line_marker(last[static_cast<std::size_t>(c)]);
      bool found = false;
      for (const std::string& item : pic.items(*w, kChatList))
        found = found || item.find(marker) != std::string::npos;
      if (!found) return false;
    }
    return true;
  };
  // Waits up to 60 s; a valid picture after a timeout only marks the sample as not all shown,
  // while an invalid one ends the run.
  const e2e::Picture shown = user_->wait_for(all_shown, 60000);
  if (!shown.valid()) return fail("the program stopped answering");
  s.all_shown = all_shown(shown);
  s.top_windows = static_cast<int>(shown.windows().size());
  // Figures are read only once the program is idle, so work still in progress does not show in
  // memory or CPU.
  if (!wait_quiet()) return fail("the program never went quiet");
  s.elapsed = now_seconds() - started_;
  s.process = read_process(program_->pid());
  s.registry = registry_->read();
  samples_.push_back(s);
  if (std::FILE* details =
          std::fopen((options_.out_dir + "/details.txt").c_str(), s.index == 0 ? "w" : "a")) {
    std::fprintf(details, "== sample %d, %ld lines\n%s", s.index, s.channel_lines,
                 describe_process(program_->pid()).c_str());
    std::fclose(details);
  }
  // Columns follow the header written in run().
  std::fprintf(
      csv_, "%d,%ld,%.1f,%ld,%ld,%d,%d,%.2f,%ld,%ld,%d,%ld,%ld,%ld,%ld,%ld,%ld,%d,%d,%.4f,%ld\n",
      s.index, s.channel_lines, s.elapsed, s.process.rss_kib, s.process.anon_kib, s.process.fds,
      s.process.threads, s.process.cpu_seconds, s.registry.records, s.registry.with_window,
      s.top_windows, s.queries, s.chats, s.files, s.losses, s.membership, s.renames,
      s.all_shown ? 1 : 0, s.rest ? 1 : 0, s.yardstick_cpu, s.yardstick_runs);
  // Flushed after each row, so the samples written so far stay in the file when a later step ends
  // the run.
  std::fflush(csv_);
  std::printf(
      "  sample %2d  lines %7ld  %6.0f s  rss %7ld KiB  anon %7ld KiB  fds %3d  threads %2d  "
      "cpu %7.2f s  records %4ld (%ld open)%s%s\n",
      s.index, s.channel_lines, s.elapsed, s.process.rss_kib, s.process.anon_kib, s.process.fds,
      s.process.threads, s.process.cpu_seconds, s.registry.records, s.registry.with_window,
      s.all_shown ? "" : "  NOT ALL SHOWN", s.rest ? "  (after a rest)" : "");
  std::fflush(stdout);
  return true;
}

}  // namespace soak
