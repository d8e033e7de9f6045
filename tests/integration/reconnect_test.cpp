// Reconnecting after a loss against a real server: with growing waits the
// general window tells the wait, the reader honours it, and the user's
// Disconnect ends it at once. The waits themselves are the governor's, whose
// arithmetic runs on a virtual clock in the unit tests.
#include <gtest/gtest.h>

#include <string>

#include "conversation/messages.h"
#include "irc/connection.h"
#include "irc/dispatch.h"
#include "irc/interpreter.h"
#include "irc/registration.h"
#include "support/server_fixture.h"

namespace {

constexpr int kWait = kServerWait;

class ReconnectTest : public ServerConversationTest {
 protected:
  void TearDown() override {
    set_test_clock(std::nullopt);
    ServerConversationTest::TearDown();
  }

  bool connect_and_register() {
    lastconntime = 0;
    auto_server_connect();
    return wait_shown(general, "<> Welcome");
  }

  bool lost() {
    return process_events_until(
        [] {
          for (const auto& m : recorded_main_messages())
            if (m.msg == UM_SERVER_LOST) return true;
          return false;
        },
        kWait);
  }

  int count_shown(const std::string& needle) {
    int n = 0;
    for (const auto& line : shown_general()) n += line.find(needle) != std::string::npos;
    return n;
  }
};

TEST_F(ReconnectTest, TheWaitIsToldHonouredAndEndedByDisconnect) {
  write_settings("reconnect_backoff=yes\n");
  set_test_clock(1'000'000);
  ASSERT_TRUE(connect_and_register());
  EXPECT_EQ(connection.registered_at.load(), 1'000'000);

  server.stop();
  ASSERT_TRUE(lost());
  const int attempts = count_shown("Connecting to server");
  reconnect_after_loss();
  EXPECT_TRUE(wait_shown(general, "Reconnecting in 10 s"));
  ASSERT_NE(read_thread_id.load(), 0);
  // No attempt while the wait runs.
  process_events_until([] { return false; }, 500);
  EXPECT_EQ(count_shown("Connecting to server"), attempts);

  // Disconnect: the wait ends now, quietly, and the next loss starts over.
  stop_reader();
  EXPECT_TRUE(wait_reader_stopped(1000));
  EXPECT_EQ(count_shown("Connecting to server"), attempts);
  EXPECT_EQ(connection.governor.after_loss(1'000'100, 0, false), 10);
}

TEST_F(ReconnectTest, WithoutTheKeyNoWaitIsTold) {
  write_settings("");
  ASSERT_TRUE(connect_and_register());
  server.stop();
  ASSERT_TRUE(lost());
  lastconntime = 0;
  reconnect_after_loss();
  EXPECT_TRUE(wait_shown(general, "Connecting to server"));
  EXPECT_EQ(count_shown("Reconnecting in"), 0);
}

TEST_F(ReconnectTest, ABanOrARefusedPasswordIsALastingFailure) {
  write_settings("reconnect_backoff=yes\n");
  ASSERT_TRUE(connect_and_register());
  EXPECT_EQ(lasting_failure.load(), 0);
  // What a server sends a banned user before it closes the link.
  parse_msg("ERROR :Closing Link: quorvi[127.0.0.1] (Quit: bye)");
  EXPECT_EQ(lasting_failure.load(), 0);
  parse_msg("ERROR :Closing Link: quorvi[127.0.0.1] (K-Lined: spamming)");
  EXPECT_EQ(lasting_failure.load(), 1);
  // A refused server password stays refused.
  lasting_failure = 0;
  parse_msg(":irc.quorvi.test 464 quorvi :Password incorrect");
  EXPECT_EQ(lasting_failure.load(), 1);
}

}  // namespace
