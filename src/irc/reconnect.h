// How long to wait before connecting again after a loss, when the settings
// ask for waits that grow (`reconnect_backoff=yes`).
#pragma once

#include <cstdint>

class ReconnectGovernor {
 public:
  static constexpr int kFirstWait = 10;
  static constexpr int kLongestWait = 300;
  // A connection that stays registered this long counts as working again.
  static constexpr std::int64_t kSettledSeconds = 60;

  // The wait before the next attempt, in seconds, after a lost connection or
  // a failed attempt at `now`. `registered_at` is when the lost connection
  // registered (0: it never did); `lasting` says the failure will not go away
  // by waiting, which earns the longest wait.
  int after_loss(std::int64_t now, std::int64_t registered_at, bool lasting);
  // The user ended the connection: the next loss starts from the first wait.
  void reset() { next_ = kFirstWait; }

 private:
  int next_ = kFirstWait;
};
