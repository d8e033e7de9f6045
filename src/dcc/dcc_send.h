// DCC file send: the offer and the stop-and-wait stream of one file.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/platform.h"

// What one send needs, copied from the hand-over slots when it starts.
struct DccSendJob {
  std::string nick;  // at most 31 bytes
  std::string path;  // full path of the file
  HWND stat = 0;     // status dialog, 0 for none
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
// Starts dcc_send_thread for the hand-over slots (dccTempNick, dccTempFile,
// hwndTempStat) as they are now.
int start_dcc_send();
void dcc_send_thread(DccSendJob job);
