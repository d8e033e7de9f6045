// Connecting and disconnecting many times must not leave descriptors,
// threads or memory behind. Each cycle connects as the user does, registers
// with a fake server and ends one of the two ways a connection ends: the user
// disconnects, or the server closes it.
#include <gtest/gtest.h>

#include <iostream>
#include <memory>
#include <string>

#include "fault/fault_support.h"
#include "irc/connection.h"
#include "support/irc_peer.h"
#include "support/reader_fixture.h"

namespace {

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
// Their allocators hold freed memory back (quarantine, shadow and history),
// so resident memory grows with the amount allocated, leak or not.
constexpr bool kResidentMemoryMeansLeaks = false;
#else
constexpr bool kResidentMemoryMeansLeaks = true;
#endif

struct Usage {
  int fds;
  int threads;
  long rss_kib;
};

class ConnectCyclesTest : public ReaderConversationTest {
 protected:
  void SetUp() override {
    ReaderConversationTest::SetUp();
    dir.write("quorvi.ini", "server=127.0.0.1\nport=" + server.port_text() +
                                "\nnickname=me\nuserid=uid\nrealname=Real Name\n");
  }

  // One connection from start to end; false when a step did not happen.
  bool cycle(int n) {
    // Each attempt a throttle period after the last one, so none waits.
    set_test_clock(1000000 + n * kThrottleSeconds);
    auto_server_connect();
    const SOCKET s = server.accept_client();
    if (s < 0) return false;
    auto client = std::make_unique<LineSocket>(s);
    if (!client->wait_line("USER")) return false;
    const std::string hello = "hello " + std::to_string(n) + ".";
    client->send_raw(":fake.test 001 me :" + hello + "\r\n");
    if (!wait_shown(general, hello)) return false;
    if (n % 2 == 0) {
      stop_reader();
    } else {
      client.reset();  // the server hangs up
    }
    if (!wait_reader_stopped(5000)) return false;
    client.reset();
    // The main window only records the losses; they would pile up.
    clear_recorded_main_messages();
    return true;
  }

  // Once the reader thread has really gone: it leaves after its count says
  // it has ended.
  Usage settled_usage(int threads_at_most) {
    process_events_until([&] { return thread_count() <= threads_at_most; }, 2000);
    return {open_fd_count(), thread_count(), resident_kib()};
  }

  FakeServer server;
};

TEST_F(ConnectCyclesTest, HundredConnectionsLeaveNothingBehind) {
  constexpr int kWarmUp = 10;
  constexpr int kCycles = 100;
  const int threads_idle = thread_count();
  Usage warm{};
  for (int n = 1; n <= kCycles; ++n) {
    ASSERT_TRUE(cycle(n)) << "cycle " << n;
    if (n == kWarmUp) warm = settled_usage(threads_idle);
  }
  const Usage end = settled_usage(threads_idle);
  std::cout << "[ figures  ] after cycle " << kWarmUp << ": " << warm.fds << " fds, "
            << warm.threads << " threads, " << warm.rss_kib << " KiB resident; after cycle "
            << kCycles << ": " << end.fds << " fds, " << end.threads << " threads, " << end.rss_kib
            << " KiB resident\n";
  EXPECT_EQ(warm.threads, threads_idle);
  EXPECT_LE(end.fds, warm.fds);
  EXPECT_LE(end.threads, warm.threads);
  ASSERT_GT(warm.rss_kib, 0);
  if (kResidentMemoryMeansLeaks) {
    // Room for the general window filling up to its cap of outputs.
    constexpr long kSlackKib = 1024;
    EXPECT_LE(end.rss_kib, warm.rss_kib + kSlackKib);
  }
}

}  // namespace
