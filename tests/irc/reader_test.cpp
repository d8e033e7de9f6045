/*
 * Tests the connection reader against a fake server on the loopback address: a test starts the
 * reader, accepts its socket at FakeServer, sends raw server traffic, then checks the general
 * window, the lines the dispatcher logged to debug.log, and whether the loss message reached the
 * main window. ReaderTest sets the connection globals that registration sends before each test.
 * connect_reader clears the attempt throttle and returns once both registration lines are in.
 * Framing cases stop the reader and wait for it before the next case connects again. The
 * auto-connect tests take server lists from quorvi.ini and move through them with
 * cur_server_index.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "conversation/log.h"
#include "conversation/messages.h"
#include "irc/connection.h"
#include "resources/ids.h"
#include "support/irc_peer.h"
#include "support/reader_fixture.h"

namespace {

using Lines = std::vector<std::string>;

class ReaderTest : public ReaderConversationTest {
 protected:
  // The base SetUp runs first so that the fake server's port is known when szPort is set. These
  // values come back as "NICK me" and "USER uid host server :Real Name".
  void SetUp() override {
    ReaderConversationTest::SetUp();
    szServ.set("127.0.0.1");
    szPort.set(server.port_text());
    MyCurNick.set("me");
    szUserid.set("uid");
    szUser.set("Real Name");
  }

  // Starts a reader and takes its connection at the fake server once the
  // registration lines are in.
  std::unique_ptr<LineSocket> connect_reader() {
    // A zero lastconntime keeps the ten-second wait between attempts from delaying this one.
    lastconntime = 0;
    EXPECT_NE(start_reader(), 0);
    const SOCKET s = server.accept_client();
    // A failed accept gives null, so callers stop at ASSERT_TRUE(client).
    if (s < 0) return nullptr;
    auto client = std::make_unique<LineSocket>(s);
    // USER follows NICK, so once USER is in, both registration lines have arrived.
    EXPECT_TRUE(client->wait_line("USER"));
    return client;
  }

  // Only UM_SERVER_LOST with mp1 equal to 622 counts. Other posted messages are ignored.
  bool lost_posted() {
    for (const auto& m : recorded_main_messages())
      if (m.msg == UM_SERVER_LOST && m.mp1 == 622) return true;
    return false;
  }

  FakeServer server;
};

TEST_F(ReaderTest, RegistersWithNickAndUser) {
  auto client = connect_reader();
  ASSERT_TRUE(client);
  EXPECT_EQ(client->lines(), (Lines{"NICK me", "USER uid host server :Real Name"}));
  EXPECT_NE(read_thread_id.load(), 0);
  EXPECT_EQ(server_connected.load(), 1);
  EXPECT_EQ(shown_general(), Lines{"Connecting to server 127.0.0.1 " + server.port_text()});
}

// after[i] is a running total. In "a line split over two receives" it is 1 after the first chunk
// and 3 after the second, since the split line completes only then.
struct FramingCase {
  const char* name;
  Lines chunks;                    // each sent once the previous one is handled
  std::vector<std::size_t> after;  // lines dispatched once each chunk is handled
  Lines dispatched;                // as the debug log has them (CR turned into a blank)
};

TEST_F(ReaderTest, FramesLinesAtLineFeeds) {
  // The prefix ":s 001 me :" has 11 bytes, so these lines are 511, 600 and 4096 bytes long. The
  // longer two are expected cut to their first kJoinMax bytes.
  const std::string line511 = ":s 001 me :" + std::string(500, 'l');
  const std::string long600 = ":s 001 me :" + std::string(589, 'x');
  const std::string long4k = ":s 001 me :" + std::string(4085, 'k');
  const FramingCase cases[] = {
      {"two lines in one chunk",
       {":s 001 me :one\r\n:s 002 me :two\r\n"},
       {2},
       {":s 001 me :one ", ":s 002 me :two "}},
      {"a line split over two receives",
       {":s 001 me :one\r\n:s 002 me :t", "wo\r\n:s 003 me :three\r\n"},
       {1, 3},
       {":s 001 me :one ", ":s 002 me :two ", ":s 003 me :three "}},
      {"a line over three receives",
       {":s 001 me :one\r\n:s 002 me :t", "w", "o\r\n"},
       {1, 2, 3},
       {":s 001 me :one ", ":s 002 me :tw", "o "}},
      {"a chunk ending exactly with its line feed",
       {line511 + "\r\n", ":s 002 me :next\r\n"},
       {1, 2},
       {line511 + " ", ":s 002 me :next "}},
      {"a line longer than the join buffer",
       {long600 + "\r\n:s 002 me :after\r\n"},
       {2},
       {long600.substr(0, kJoinMax), ":s 002 me :after "}},
      {"4 KB lines over several receives",
       {long4k + "\r\n" + long4k + "\r\n:s 002 me :after\r\n"},
       {3},
       {long4k.substr(0, kJoinMax), long4k.substr(0, kJoinMax), ":s 002 me :after "}},
      {"a NUL byte ends its line only",
       {std::string(":s 001 me :a\0b\r\n:s 002 me :two\r\n", 32)},
       {2},
       {":s 001 me :a", ":s 002 me :two "}},
  };
  for (const auto& c : cases) {
    // Emptying debug.log and setting logging state 2 makes dispatched() return only the lines of
    // this case.
    dir.write("debug.log", "");
    debug_stat = 2;
    auto client = connect_reader();
    ASSERT_TRUE(client) << c.name;
    for (std::size_t i = 0; i < c.chunks.size(); ++i) {
      ASSERT_TRUE(client->send_raw(c.chunks[i])) << c.name;
      // Each chunk must be dispatched before the next is sent, so the reader gets them in separate
      // receives and has to join the pieces.
      ASSERT_TRUE(process_events_until([&] { return dispatched().size() >= c.after[i]; }, 5000))
          << c.name << ", chunk " << i;
    }
    EXPECT_EQ(dispatched(), c.dispatched) << c.name;
    stop_reader();
    // The reader must be gone before the next case, which accepts a fresh connection at the same
    // server.
    ASSERT_TRUE(wait_reader_stopped(5000)) << c.name;
  }
}

TEST_F(ReaderTest, ThrottleWaitsWhenTheLastAttemptIsRecent) {
  constexpr std::int64_t kNow = 100000;
  set_test_clock(kNow);
  // Nine seconds since the last attempt is under ten, so the reader waits: nothing is accepted
  // within 300 ms and lastconntime stays as it was.
  lastconntime = kNow - 9;
  ASSERT_NE(start_reader(), 0);
  process_events(300);
  EXPECT_EQ(server.accepted(), 0);
  EXPECT_EQ(lastconntime.load(), kNow - 9);
  // Stopping cuts the wait short and says nothing.
  stop_reader();
  ASSERT_TRUE(wait_reader_stopped(3000));
  EXPECT_EQ(server.accepted(), 0);
  EXPECT_EQ(shown_general(), Lines{});
  EXPECT_FALSE(lost_posted());

  lastconntime = kNow - 10;  // exactly ten seconds: no wait
  ASSERT_NE(start_reader(), 0);
  const SOCKET s = server.accept_client(5000);
  ASSERT_GE(s, 0);
  LineSocket client(s);
  EXPECT_TRUE(client.wait_line("USER"));
  // An attempt that goes ahead stamps lastconntime with the test clock.
  EXPECT_EQ(lastconntime.load(), kNow);
}

TEST_F(ReaderTest, ServerClosingTheConnectionIsALoss) {
  auto client = connect_reader();
  ASSERT_TRUE(client);
  // Closing the client makes the reader's receive return 0, shown as "Error 0", and the reader
  // then clears read_thread_id and server_connected.
  client.reset();
  ASSERT_TRUE(wait_reader_stopped(5000));
  EXPECT_EQ(shown_general(), (Lines{"Connecting to server 127.0.0.1 " + server.port_text(),
                                    "Error 0 on socket receive, closing connection "}));
  EXPECT_TRUE(lost_posted());
  EXPECT_EQ(read_thread_id.load(), 0);
  EXPECT_EQ(server_connected.load(), 0);
}

TEST_F(ReaderTest, FailedAttemptsEndThroughTheLossPath) {
  // Nobody listens on this port, so the connection is refused.
  const std::string closed_port = std::to_string(free_loopback_port());
  const struct {
    const char* host;
    std::string port;
    const char* failure;
  } cases[] = {{"no-such-host.invalid", "6667", "Server name not found"},
               {"127.0.0.1", closed_port, "Connect to server failed"}};
  for (const auto& c : cases) {
    // The window and the recorded messages are cleared so each case checks only its own output.
    send_item(general->hwnd, kChatList, LM_DELETEALL);
    clear_recorded_main_messages();
    szServ.set(c.host);
    szPort.set(c.port);
    lastconntime = 0;
    ASSERT_NE(start_reader(), 0);
    ASSERT_TRUE(wait_reader_stopped(10000)) << c.host;
    // Both failures show their own line and then end as receive error -1, the same way a lost
    // connection ends.
    EXPECT_EQ(shown_general(),
              (Lines{std::string("Connecting to server ") + c.host + " " + c.port, c.failure,
                     "Error -1 on socket receive, closing connection "}))
        << c.host;
    EXPECT_TRUE(lost_posted()) << c.host;
    EXPECT_EQ(read_thread_id.load(), 0);
  }
}

TEST_F(ReaderTest, StopReaderEndsQuietlyAndAllowsARestart) {
  auto client = connect_reader();
  ASSERT_TRUE(client);
  stop_reader();
  // read_thread_id is already zero before the thread is waited for.
  EXPECT_EQ(read_thread_id.load(), 0);
  ASSERT_TRUE(wait_reader_stopped(5000));
  EXPECT_TRUE(client->wait_closed());
  EXPECT_EQ(shown_general(), Lines{"Connecting to server 127.0.0.1 " + server.port_text()});
  EXPECT_FALSE(lost_posted());

  auto again = connect_reader();
  ASSERT_TRUE(again);
  again->send_raw(":s 001 me :welcome back\r\n");
  // The third general line comes after the two "Connecting" lines, one from each connection.
  EXPECT_TRUE(wait_lines(general, 3));
  EXPECT_EQ(shown_general().back(), "<> welcome back ");
}

TEST_F(ReaderTest, StopWhileTheServerIsStillTalking) {
  auto client = connect_reader();
  ASSERT_TRUE(client);
  std::string burst;
  for (int i = 0; i < 200; ++i) burst += "PING :p" + std::to_string(i) + "\r\n";
  client->send_raw(burst);
  // Waiting for the first PONG means the reader is still working through the 200 PINGs when it is
  // stopped.
  ASSERT_TRUE(client->wait_line("PONG :p0"));
  stop_reader();
  ASSERT_TRUE(wait_reader_stopped(5000));
  EXPECT_FALSE(lost_posted());
}

TEST_F(ReaderTest, AutoConnectTakesTheServersInTurn) {
  // The doubled blank between servers yields no empty entry, as the expected list shows.
  dir.write("quorvi.ini", "server=a.example b.example  c.example\nport=7000\nnickname=me\n");
  cur_server_index = 0;
  read_thread_id = 99;  // a reader runs: only the position moves on
  Lines taken;
  // Four calls over three servers wrap back to the first.
  for (int i = 0; i < 4; ++i) {
    auto_server_connect();
    taken.push_back(szServ.get());
  }
  read_thread_id = 0;
  EXPECT_EQ(taken, (Lines{"a.example", "b.example", "c.example", "a.example"}));
  EXPECT_EQ(szPort.get(), "7000");
  // A missing key reads as one blank, which no server accepts as a user id.
  EXPECT_EQ(szUserid.get(), "ra2viz");
}

TEST_F(ReaderTest, AutoConnectWithoutServersStartsNothing) {
  // A missing server key and an empty one both count as no server.
  for (const char* ini : {"nickname=me\n", "server=\n"}) {
    send_item(general->hwnd, kChatList, LM_DELETEALL);
    dir.write("quorvi.ini", ini);
    auto_server_connect();
    EXPECT_EQ(read_thread_id.load(), 0) << ini;
    EXPECT_EQ(shown_general(), Lines{"No server configured: add one in Setup"}) << ini;
  }
}

TEST_F(ReaderTest, AutoConnectStartsTheReader) {
  dir.write("quorvi.ini", "server=127.0.0.1\nport=" + server.port_text() +
                              "\nnickname=auto\nuserid=au\nrealname=Auto Matic\n");
  cur_server_index = 0;
  auto_server_connect();
  EXPECT_NE(read_thread_id.load(), 0);
  // The general window's text becomes the server's name.
  EXPECT_EQ(query_window_text(general->hwnd), "127.0.0.1");
  const SOCKET s = server.accept_client();
  ASSERT_GE(s, 0);
  LineSocket client(s);
  ASSERT_TRUE(client.wait_line("USER"));
  EXPECT_EQ(client.lines(), (Lines{"NICK auto", "USER au host server :Auto Matic"}));
}

}  // namespace
