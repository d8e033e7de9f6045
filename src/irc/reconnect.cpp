/*
 * Doubles the wait after each loss, from 10 up to 300 seconds, and starts again at 10 once a
 * connection stayed registered a minute.
 */
#include "irc/reconnect.h"

#include <algorithm>

int ReconnectGovernor::after_loss(std::int64_t now, std::int64_t registered_at, bool lasting) {
  if (registered_at > 0 && now - registered_at >= kSettledSeconds) next_ = kFirstWait;
  const int wait = lasting ? kLongestWait : next_;
  next_ = std::min(next_ * 2, kLongestWait);
  return wait;
}
