// The incoming dispatcher: one server line at a time, on the reader thread.
#pragma once

#include <atomic>
#include <string>

#include "common/shared_text.h"

// Channel search text of the channel list (empty: all channels).
extern SharedText ChanSearch;

// Where a line handed to the dispatcher comes from.
enum class LineOrigin {
  Server,  // received just now: answered and acted on
  Replay,  // read back from debug.log: shown only. Nothing goes to the
           // server, no offer is taken, no window is closed and the live
           // connection's state stays as it is; a CTCP request or a DCC
           // offer shows as a line in the general window instead.
};

void parse_msg(std::string line, LineOrigin origin = LineOrigin::Server);
