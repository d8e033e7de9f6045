// What the fuzz targets share: a working directory in memory, the program
// state a run must not carry into the next, and a way to cut one input into
// the chunks a socket would deliver.
#pragma once

#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <string>
#include <string_view>

#include "conversation/history.h"
#include "conversation/msg_ring.h"
#include "conversation/program_state.h"
#include "conversation/registry.h"
#include "irc/connection.h"
#include "irc/flood.h"
#include "platform/platform.h"
#include "settings/settings_file.h"

// quorvi.ini, quorvi.scr, filter.in and the logs live in the working
// directory: one of our own on a RAM file system, removed at exit.
inline void fuzz_enter_ram_dir() {
  static std::string dir;
  for (const char* base : {"/dev/shm", "/tmp"}) {
    std::string pattern = std::string(base) + "/quorvi-fuzz-XXXXXX";
    if (mkdtemp(pattern.data()) != nullptr && chdir(pattern.c_str()) == 0) {
      dir = pattern;
      std::atexit([] {
        std::error_code ec;
        std::filesystem::remove_all(dir, ec);
      });
      return;
    }
  }
  std::abort();
}

// The in-memory window backend on this thread, as start-up leaves it for the
// protocol code.
inline void fuzz_start_platform(int* argc, char*** argv) {
  platform_init(*argc, *argv, true);
  set_message_box_hook([](const MessageBoxRequest&) { return MBID_OK; });
  // A fixed clock: runs do not depend on when they happen.
  set_test_clock(1000000);
}

// A working directory, the platform, and the dispatcher as a connection
// leaves it: buffers made, a nickname, the general window, a channel and a
// private conversation open, and offers and VERSION requests taking their
// longest road. The notify list is polled
// once: the settings file is not read again after every line.
inline void fuzz_start_dispatcher(int* argc, char*** argv) {
  fuzz_enter_ram_dir();
  fuzz_start_platform(argc, argv);
  init_msg_bfrs();
  init_cmd_buf();
  dcc_receive = 1;
  dcc_chat = 1;
  MyCurNick.set("me");
  add_nick_corr("");
  add_nick_corr("#os2");
  add_nick_corr("bob");
  std::ofstream(kSettingsFile) << "notify=carol \ninterval=400\n";
}

// A CTCP flood declared by earlier runs would refuse every request of the
// later ones, and they would test nothing.
inline void fuzz_reset_flood() {
  std::lock_guard<std::mutex> lock(ctcp_flood_mutex);
  ctcp_flood_count = CtcpFloodCount{};
}

// Cuts an input into chunks as a socket might deliver them: the bytes come
// from the front, each chunk's size from a byte taken off the back (so the
// fuzzer controls both); once the back is used up, chunks are `max_chunk`.
class ChunkSource {
 public:
  ChunkSource(const std::uint8_t* data, std::size_t size, std::size_t max_chunk)
      : data_(reinterpret_cast<const char*>(data)), back_(size), max_(max_chunk) {}

  // The next chunk; empty once the input is used up.
  std::string_view next() {
    if (front_ >= back_) return {};
    std::size_t want = max_;
    if (back_ - front_ > 1) {
      const auto b = static_cast<unsigned char>(data_[--back_]);
      // 0 asks for a whole receive; others spread over its range.
      if (b != 0) want = 1 + (static_cast<std::size_t>(b) - 1) * max_ / 255;
    }
    const std::size_t len = std::min(want, back_ - front_);
    const std::string_view chunk(data_ + front_, len);
    front_ += len;
    return chunk;
  }

 private:
  const char* data_;
  std::size_t front_ = 0;
  std::size_t back_;
  std::size_t max_;
};
