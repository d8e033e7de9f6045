/*
 * Prepares the connection globals for tests that start the reader themselves, and afterwards stops
 * the reader and clears those globals again.
 */
#include "support/reader_fixture.h"

#include "conversation/log.h"
#include "irc/connection.h"

void ReaderConversationTest::SetUp() {
  ConversationTest::SetUp();
  general->wrap_width = 500;
  lastconntime = 0;
  cur_server_index = 0;
  read_thread_id = 0;
  server_sock = 0;
  // The ident responder is not under test: it counts as running.
  ident_thread_id = 1;
  set_message_box_hook([](const MessageBoxRequest&) { return MBID_OK; });
}

void ReaderConversationTest::TearDown() {
  stop_reader();
  // The test fails if the reader has not stopped within 5 s; the globals are cleared only after
  // this wait.
  EXPECT_TRUE(wait_reader_stopped(5000));
  ident_thread_id = 0;
  server_sock = 0;
  debug_stat = 0;
  ConversationTest::TearDown();
}

std::vector<std::string> ReaderConversationTest::dispatched() {
  const std::string log = dir.read("debug.log");
  std::vector<std::string> lines;
  std::size_t start = 0;
  // Splits on '\n'; text after the last newline is not returned, so "a\nb" gives only "a".
  for (auto lf = log.find('\n'); lf != std::string::npos; lf = log.find('\n', start)) {
    lines.push_back(log.substr(start, lf - start));
    start = lf + 1;
  }
  return lines;
}
