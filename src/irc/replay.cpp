#include "irc/replay.h"

#include <atomic>
#include <cstdio>
#include <memory>
#include <string>

#include "irc/dispatch.h"
#include "platform/platform.h"

namespace {

// Replays still running. Trivially destructible, so a replay that outlives
// main (threads end with the process) never touches a destroyed object of
// ours.
std::atomic<int> live_replays{0};

// Set for the life of print_tester on the thread that runs it.
thread_local bool tl_replaying = false;

struct FileCloser {
  void operator()(std::FILE* file) const { std::fclose(file); }
};
using File = std::unique_ptr<std::FILE, FileCloser>;

// The bytes of `file` up to its current end, or -1 when that cannot be told.
long file_length(std::FILE* file) {
  if (std::fseek(file, 0, SEEK_END) != 0) return -1;
  const long length = std::ftell(file);
  if (std::fseek(file, 0, SEEK_SET) != 0) return -1;
  return length;
}

// Reads the next piece: up to kReplayPieceMax bytes, stopping after a line
// feed, never past `left` bytes. The line feed is dropped, as the reader
// drops it; NUL bytes are kept (the dispatcher ends the line there).
// False at the end of what may be read.
bool read_piece(std::FILE* file, long& left, std::string& piece) {
  piece.clear();
  std::size_t taken = 0;
  while (left > 0 && taken < kReplayPieceMax) {
    const int c = std::getc(file);
    if (c == EOF) {
      left = 0;
      break;
    }
    --left;
    ++taken;
    if (c == '\n') return true;
    piece.push_back(static_cast<char>(c));
  }
  return taken > 0;
}

}  // namespace

void print_tester() {
  const File log(std::fopen("debug.log", "rb"));
  if (!log) return;
  struct Marked {
    Marked() { tl_replaying = true; }
    ~Marked() { tl_replaying = false; }
  } marked;
  long left = file_length(log.get());
  std::string piece;
  while (read_piece(log.get(), left, piece)) parse_msg(piece, LineOrigin::Replay);
}

bool replay_playing() {
  return live_replays.load() != 0;
}

bool replaying_on_this_thread() {
  return tl_replaying;
}

int start_replay() {
  ++live_replays;
  const int id = start_thread([] {
    struct Done {
      ~Done() { --live_replays; }
    } done;
    print_tester();
  });
  if (id == 0) --live_replays;
  return id;
}

bool wait_replay_done(int timeout_ms) {
  return process_events_until([] { return live_replays.load() == 0; }, timeout_ms);
}
