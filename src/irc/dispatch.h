// The incoming dispatcher: one server line at a time, on the reader thread.
#pragma once

#include <atomic>
#include <string>

#include "common/shared_text.h"

// Channel search text of the channel list (empty: all channels).
extern SharedText ChanSearch;

void parse_msg(std::string line);
