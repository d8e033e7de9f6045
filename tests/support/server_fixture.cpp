#include "support/server_fixture.h"

#include "irc/connection.h"

void ServerConversationTest::SetUp() {
  ConversationTest::SetUp();
  if (!NgircdServer::available()) GTEST_SKIP() << "ngircd is not installed";
  ASSERT_TRUE(server.start()) << server.log();
  ASSERT_TRUE(peer.connect(server.port(), "peer"));
  general->wrap_width = 500;
  lastconntime = 0;
  cur_server_index = 0;
  read_thread_id = 0;
  set_message_box_hook([](const MessageBoxRequest&) { return MBID_OK; });
}

void ServerConversationTest::TearDown() {
  stop_reader();
  EXPECT_TRUE(wait_reader_stopped(kServerWait));
  server.stop();
  ConversationTest::TearDown();
}

std::optional<std::string> ServerConversationTest::peer_line(IrcPeer& who,
                                                             const std::string& needle,
                                                             int timeout_ms) {
  std::optional<std::string> line;
  process_events_until(
      [&] {
        line = who.wait_line(needle, 0);
        return line.has_value();
      },
      timeout_ms);
  return line;
}
