// DCC file send: the offer and the stop-and-wait stream of one file.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "platform/platform.h"

class DccCancel;

// What one send needs, handed to its thread as values: an offer that fills
// the hand-over slots meanwhile cannot redirect it.
struct DccSendJob {
  std::string nick;                   // at most 31 bytes
  std::string path;                   // full path of the file
  HWND stat = 0;                      // status dialog, 0 for none
  std::shared_ptr<DccCancel> cancel;  // null: nobody but the time limit ends it
};

// Status dialog items a transfer writes to.
enum : int {
  kStatNick = 303,
  kStatFile = 390,
  kStatSize = 904,
  kStatState = 905,
  kStatButton = 2,
};

// Offers `file` to `nick` without a status dialog; shows the command in the
// general window. Main thread (the command interpreter).
int auto_dcc_send(std::string_view nick, std::string_view file);
// Starts dcc_send_thread for `job` (its own copy).
int start_dcc_send(DccSendJob job);
void dcc_send_thread(DccSendJob job);

// One receive of the peer's acknowledgement asks for at most this many bytes.
inline constexpr std::size_t kDccAckMax = 10;

// The two directions of a send's connection, and where its progress goes.
struct DccSendStream {
  std::function<long(const char* data, std::size_t len)> send;
  std::function<long(char* buffer, std::size_t len)> receive;
  std::function<void(std::int64_t total)> progress;
};
// The stop-and-wait stream of one file: each block of `block_size` bytes
// goes out, then one receive waits for the peer's acknowledgement (what it
// says is not checked: its arrival is the signal) and the running total is
// reported. True once the file has gone out; false when a receive fails.
bool dcc_send_blocks(std::FILE* file, std::size_t block_size, const DccSendStream& io);
