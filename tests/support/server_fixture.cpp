/*
 * Layers a running ngircd and a connected peer on the reader fixture, and tears them down in the
 * reverse order.
 */
#include "support/server_fixture.h"

#include "irc/connection.h"

void ServerConversationTest::SetUp() {
  ReaderConversationTest::SetUp();
  // Skips rather than fails where ngircd is missing; a failed start prints the server's log.
  if (!NgircdServer::available()) GTEST_SKIP() << "ngircd is not installed";
  ASSERT_TRUE(server.start()) << server.log();
  ASSERT_TRUE(peer.connect(server.port(), "peer"));
  // Each test starts with a quorvi.ini naming the test server; a test can rewrite it with its own
  // extra lines.
  write_settings("");
}

void ServerConversationTest::TearDown() {
  // The reader stops before its server does.
  ReaderConversationTest::TearDown();
  server.stop();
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
        // Zero timeout: each poll only checks, and events keep being handled between polls until
        // the deadline.
        line = who.wait_line(needle, 0);
        return line.has_value();
      },
      timeout_ms);
  return line;
}
