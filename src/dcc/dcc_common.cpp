/*
 * Helpers shared by DCC sends, receives and chats: settings read and clamped, the address put into
 * offers, throttled progress posting, cancellation by shutting down lent sockets, and a count of
 * running worker threads. start_dcc_thread raises the count before the thread exists, and a guard
 * in the thread lowers it when the body ends, so wait_dcc_threads can process events until the
 * count reaches zero. DccCancel keeps its flag and its lent sockets under one mutex, and attach
 * and cancel each check the other's effect, so a socket lent around the moment of cancelling is
 * still shut down.
 */
#include "dcc/dcc_common.h"

#include <atomic>
#include <cinttypes>

#include "common/text.h"
#include "conversation/messages.h"
#include "irc/connection.h"
#include "settings/settings_file.h"

namespace {
std::atomic<int> running_threads{0};
constexpr std::uint32_t kLoopback = 0x7F000001u;
}  // namespace

std::uint32_t dcc_local_addr() {
  const SOCKET server = server_sock.load();
  std::uint32_t addr = 0;
  // A server socket of zero or less means no connection, and a local address of 0 counts as
  // unknown, so both fall through.
  if (server > 0 && sock_local_addr(server, &addr, nullptr) == 0 && addr != 0) return addr;
  addr = local_host_addr();
  return addr != 0 ? addr : kLoopback;
}

int dcc_block_size() {
  int size = 1024;
  std::string value;
  if (read_ini("dcc_send_size", value) == 1) {
    const long long typed = leading_decimal(value);
    // Example: "4096" gives 2048, "100" gives 256, and text without leading digits gives 0 and so
    // 256.
    size = typed > 2048 ? 2048 : typed < 256 ? 256 : static_cast<int>(typed);
  }
  return size;
}

int dcc_timeout_seconds() {
  constexpr int kDefault = 300;
  constexpr int kLongest = 24 * 60 * 60;
  std::string value;
  if (read_ini("dcc_timeout", value) != 1) return kDefault;
  const long long typed = leading_decimal(value);
  // Example: "0" or "abc" gives 300, and "100000" gives 86400.
  return typed < 1 ? kDefault : typed > kLongest ? kLongest : static_cast<int>(typed);
}

std::string dcc_timeout_outcome(int seconds) {
  return strfmt("failed, nobody connected within %d second%s", seconds, seconds == 1 ? "" : "s");
}

void DccCancel::cancel() {
  std::vector<SOCKET> lent;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    cancelled_ = true;
    // The list is copied so the shutdowns run after the lock is released.
    lent = sockets_;
  }
  // A handle the worker has closed meanwhile is never reused, so shutting
  // it down does nothing.
  for (const SOCKET s : lent) sock_shutdown(s);
}

bool DccCancel::cancelled() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return cancelled_;
}

void DccCancel::attach(SOCKET s) {
  bool at_once = false;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    sockets_.push_back(s);
    // The flag is read under the same lock as the push, so either cancel sees this socket or this
    // call sees the flag.
    at_once = cancelled_;
  }
  if (at_once) sock_shutdown(s);
}

std::string dcc_shown_name(std::string_view path) {
  const auto slash = path.find_last_of('/');
  if (slash != std::string_view::npos) path.remove_prefix(slash + 1);
  return std::string(path);
}

void post_item(HWND stat, int id, std::string text) {
  if (stat == 0) return;
  post_text(stat, UM_SETITEMTEXT, id, std::move(text));
}

void TransferProgress::update(std::int64_t total) {
  latest_ = total;
  const auto now = std::chrono::steady_clock::now();
  // shown_ is -1 until the first post, so the first block is always shown; later ones only once 50
  // ms have passed.
  if (shown_ >= 0 && now - last_ < std::chrono::milliseconds(kProgressMs)) return;
  last_ = now;
  shown_ = total;
  post_item(stat_, id_, strfmt("%" PRId64, total));
}

void TransferProgress::finish() {
  // Example: updates of 1024 at 0 ms and 2048 at 10 ms leave shown_ 1024 and latest_ 2048, so
  // finish posts 2048.
  if (latest_ < 0 || latest_ == shown_) return;
  shown_ = latest_;
  post_item(stat_, id_, strfmt("%" PRId64, latest_));
}

int start_dcc_thread(std::function<void()> body) {
  // Counting before the thread starts means a waiter never sees zero while a body is about to run.
  running_threads.fetch_add(1);
  const int id = start_thread([body = std::move(body)] {
    struct Count {
      // A destructor lowers the count however the body leaves.
      ~Count() { running_threads.fetch_sub(1); }
    } count;
    body();
  });
  // An id of 0 means no thread was started, so the increment is undone.
  if (id == 0) running_threads.fetch_sub(1);
  return id;
}

int dcc_threads_running() {
  return running_threads.load();
}

bool wait_dcc_threads(int timeout_ms) {
  return process_events_until([] { return running_threads.load() == 0; }, timeout_ms);
}

FileHandle open_transfer_file(const std::string& path, const char* mode) {
  FileHandle file(std::fopen(path.c_str(), mode));
  if (file) std::setvbuf(file.get(), nullptr, _IOFBF, 64 * 1024);
  return file;
}
