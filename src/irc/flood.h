// CTCP flood control: refuses CTCP requests for a while when too many
// arrive too fast. Configured by the FLOOD command.
#pragma once

#include <cstdint>
#include <mutex>

#include "common/shared_value.h"

// Set by the FLOOD command and read by the flood check on the reader thread.
// All 0 at start-up (no request refused); never stored in the settings file.
struct FloodLimits {
  // A flood is declared when more requests than this are counted.
  SharedValue<int> maxctcpcount{0};
  // Length of the counting window, seconds.
  SharedValue<int> maxctcpint{0};
  // Length of the refusal period after a flood, seconds.
  SharedValue<int> restorectcpint{0};
};
extern FloodLimits flood_limits;
inline auto& maxctcpcount = flood_limits.maxctcpcount;
inline auto& maxctcpint = flood_limits.maxctcpint;
inline auto& restorectcpint = flood_limits.restorectcpint;

// The counting state moves as one: a request that reads the window start
// must also see the count that belongs to it. Guarded by ctcp_flood_mutex.
struct CtcpFloodCount {
  int curctcpcount = 0;
  std::int64_t lastctcptime = 0;  // start of the current counting window
  std::int64_t stopctcptime = 0;  // start of the current refusal period
};
extern CtcpFloodCount ctcp_flood_count;
extern std::mutex ctcp_flood_mutex;

// 1 when the current CTCP request must be refused, 0 when it may be handled.
// Counts the request; announces the start of a refusal period once, in the
// general window. Reader thread.
int check_ctcp_flood();
