// What the DCC transfers and chats share: the status dialog slot, the local
// address put into offers, the block size, the shown file name, and the
// worker threads they run on.
#pragma once

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "platform/platform.h"

// The address a peer is told to connect to: the local end of the server
// connection, since that is the interface the peer's traffic reaches us
// through; without one, the host's first non-loopback IPv4 address; else
// 127.0.0.1.
std::uint32_t dcc_local_addr();

// Bytes per block of a file send: the setting dcc_send_size (1024 when
// absent, 0 when it is no number), kept within 256..2048.
int dcc_block_size();

// The last component of a path: what an offer names and a dialog shows.
std::string dcc_shown_name(std::string_view path);

// Sets dialog item `id` of the status window `stat` to `text`. Posted, never
// sent: a transfer thread never waits for the window.
void post_item(HWND stat, int id, std::string text);

// The running byte count of a transfer in its status window. A block takes
// microseconds on a fast link, and a count posted for each one would keep
// the main thread busy redrawing a number nobody can read: it is posted at
// most every kProgressMs, and always at the end.
class TransferProgress {
 public:
  TransferProgress(HWND stat, int id) : stat_(stat), id_(id) {}
  void update(std::int64_t total);
  // Posts the last count when the one on screen is older; nothing when no
  // block went through.
  void finish();

 private:
  static constexpr int kProgressMs = 50;
  HWND stat_;
  int id_;
  std::chrono::steady_clock::time_point last_{};
  std::int64_t latest_ = -1;
  std::int64_t shown_ = -1;
};

// How long a listener waits for its peer: the setting dcc_timeout in
// seconds (300 when absent, 0 or no number), at most a day.
int dcc_timeout_seconds();
// The outcome a listener reports when that time has passed.
std::string dcc_timeout_outcome(int seconds);

// The way to end a transfer or a listener from another thread. The worker
// lends it the sockets it may block on; cancel() marks the end as wanted
// and shuts them down, so a blocked accept, connect, send or receive
// returns and the worker leaves on its own. Nobody waits for the worker:
// it may itself be waiting for the main thread.
class DccCancel {
 public:
  void cancel();
  bool cancelled() const;
  // A socket lent after cancel() is shut down at once.
  void attach(SOCKET s);

 private:
  mutable std::mutex mutex_;
  bool cancelled_ = false;
  std::vector<SOCKET> sockets_;
};

// Starts a DCC worker; dcc_threads_running counts it until its body ends.
int start_dcc_thread(std::function<void()> body);
int dcc_threads_running();
// Handles events until every DCC worker has ended; false after timeout_ms.
bool wait_dcc_threads(int timeout_ms);

struct FileCloser {
  void operator()(std::FILE* f) const {
    if (f != nullptr) std::fclose(f);
  }
};
using FileHandle = std::unique_ptr<std::FILE, FileCloser>;

// Opens a transfer's file with a buffer of many blocks, so the disk sees
// few large reads or writes instead of one per block.
FileHandle open_transfer_file(const std::string& path, const char* mode);
