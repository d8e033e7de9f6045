#include "irc/flood.h"

#include <cstdint>
#include <mutex>

#include "common/text.h"
#include "irc/flood_settings.h"
#include "platform/platform.h"
#include "ui/output.h"
#include "ui/registry.h"

namespace {

// The counting state moves as one: a request that reads the window start
// must also see the count that belongs to it.
std::mutex flood_mutex;
int curctcpcount = 0;
std::int64_t lastctcptime = 0;  // start of the current counting window
std::int64_t stopctcptime = 0;  // start of the current refusal period

}  // namespace

int check_ctcp_flood() {
  const std::int64_t now = clock_seconds();
  const int max_count = maxctcpcount.load();
  const int window = maxctcpint.load();
  const int restore = restorectcpint.load();
  {
    std::lock_guard<std::mutex> lock(flood_mutex);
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

void reset_ctcp_flood_for_tests() {
  std::lock_guard<std::mutex> lock(flood_mutex);
  curctcpcount = 0;
  lastctcptime = 0;
  stopctcptime = 0;
}
