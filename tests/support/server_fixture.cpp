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
  // The ident responder is not under test here: it counts as running.
  ident_thread_id = 1;
  write_settings("");
  set_message_box_hook([](const MessageBoxRequest&) { return MBID_OK; });
}

void ServerConversationTest::TearDown() {
  stop_reader();
  EXPECT_TRUE(wait_reader_stopped(kServerWait));
  server.stop();
  ConversationTest::TearDown();
  ident_thread_id = 0;
}

void ServerConversationTest::write_settings(const std::string& extra, const std::string& servers) {
  dir.write("quorvi.ini", "server=" + servers + "\nport=" + server.port_text() +
                              "\nnickname=quorvi\nuserid=qv\nrealname=Quorvi Test\n" + extra);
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
