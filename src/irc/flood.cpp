#include "irc/flood.h"

#include <cstdint>
#include <mutex>

#include "common/text.h"
#include "conversation/output.h"
#include "conversation/registry.h"
#include "platform/platform.h"

FloodLimits flood_limits;
CtcpFloodCount ctcp_flood_count;
std::mutex ctcp_flood_mutex;

int check_ctcp_flood() {
  const std::int64_t now = clock_seconds();
  const int max_count = maxctcpcount.load();
  const int window = maxctcpint.load();
  const int restore = restorectcpint.load();
  {
    std::lock_guard<std::mutex> lock(ctcp_flood_mutex);
    auto& [curctcpcount, lastctcptime, stopctcptime] = ctcp_flood_count;
    if (now - stopctcptime < restore) {
      // Every refused request keeps the window open, so the first request
      // after the refusal period is counted, not let through a fresh window.
      lastctcptime = now;
      return 1;
    }
    if (now - lastctcptime >= window) {
      lastctcptime = now;
      return 0;
    }
    // The count survives new windows on purpose: it is cleared only by a
    // declared flood.
    if (++curctcpcount <= max_count) return 0;
    curctcpcount = 0;
    stopctcptime = now;
  }
  print_msg(1, nick_corr_head.load(),
            strfmt("CTCP flood detected, will allow CTCPs in %i seconds\n", restore));
  return 1;
}
