// Threads, the clock, the error stream and the beep.
#include <string>
#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <ctime>
#include <future>
#include <memory>
#include <set>
#include <stdexcept>

#include "platform/platform.h"

namespace {

TEST(System, ThreadsRunWithDistinctNonZeroIds) {
  constexpr int kThreads = 5;
  std::set<int> ids;
  std::vector<std::future<void>> ran;
  for (int i = 0; i < kThreads; ++i) {
    auto done = std::make_shared<std::promise<void>>();
    ran.push_back(done->get_future());
    const int id = start_thread([done] { done->set_value(); });
    EXPECT_NE(id, 0);
    ids.insert(id);
  }
  EXPECT_EQ(ids.size(), static_cast<std::size_t>(kThreads));
  for (auto& f : ran) EXPECT_EQ(f.wait_for(std::chrono::seconds(10)), std::future_status::ready);
}

TEST(System, ExceptionInWorkerEndsOnlyThatWorker) {
  auto reached = std::make_shared<std::promise<void>>();
  auto after = reached->get_future();
  ASSERT_NE(start_thread([reached] {
              reached->set_value();
              throw std::runtime_error("worker failure");
            }),
            0);
  ASSERT_EQ(after.wait_for(std::chrono::seconds(10)), std::future_status::ready);
  // The process is still here and can start more work.
  auto next = std::make_shared<std::promise<void>>();
  auto next_done = next->get_future();
  start_thread([next] { next->set_value(); });
  EXPECT_EQ(next_done.wait_for(std::chrono::seconds(10)), std::future_status::ready);
}

TEST(System, TestClockPinsAndReleasesTime) {
  set_test_clock(1000);
  EXPECT_EQ(clock_seconds(), 1000);
  set_test_clock(0);
  EXPECT_EQ(clock_seconds(), 0);
  set_test_clock(std::nullopt);
  const std::int64_t now = static_cast<std::int64_t>(std::time(nullptr));
  EXPECT_LE(std::llabs(clock_seconds() - now), 2);
}

TEST(System, ErrnoTextGoesToErrorStream) {
  testing::internal::CaptureStderr();
  errno = ECONNREFUSED;
  psock_errno("connect");
  // A worker of an earlier test may still be writing its own last words:
  // the line asked for is the one that comes last.
  const std::string err = testing::internal::GetCapturedStderr();
  const std::string line = "connect: Connection refused\n";
  ASSERT_GE(err.size(), line.size()) << err;
  EXPECT_EQ(err.substr(err.size() - line.size()), line);
  EXPECT_TRUE(err.size() == line.size() || err[err.size() - line.size() - 1] == '\n') << err;
}

// The caller of beep never waits for the sound, with or without a device.
TEST(System, BeepReturnsWithoutWaitingForTheTone) {
  constexpr int kToneMs = 5000;
  for (const char* device : {"no-such-device", "null"}) {
    SCOPED_TRACE(device);
    setenv("QUORVI_BEEP_DEVICE", device, 1);
    const auto start = std::chrono::steady_clock::now();
    beep(880, kToneMs);
    beep(440, kToneMs);  // while the first may still sound: dropped, not queued
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(kToneMs));
    sleep_ms(50);
  }
  unsetenv("QUORVI_BEEP_DEVICE");
  beep(0, 100);
  beep(440, -1);
}

}  // namespace
