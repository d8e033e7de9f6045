/*
 * Checks the conversation registry. Name lookups fold only ASCII letter case, and names are cut to
 * 31 bytes without splitting a UTF-8 sequence. create_chat_win either raises a window that is
 * already open or reopens the record it kept. The tests also cover positions read from the ini
 * file and the wrap width derived from them, cascade order, and win_dismissed, which sends PART
 * only while connected and closes a private window's DCC chat socket. The general window always
 * heads the registry.
 */
#include "conversation/registry.h"

#include <gtest/gtest.h>

#include <string>

#include "conversation/output.h"
#include "conversation/program_state.h"
#include "irc/connection.h"
#include "resources/ids.h"
#include "support/ui_fixture.h"
#include "ui/conversation_windows.h"

namespace {

class RegistryTest : public ConversationTest {};

TEST_F(RegistryTest, LookupsIgnoreAsciiCaseOnly) {
  nick_corr* chan = add_nick_corr("#os2");
  nick_corr* bob = add_nick_corr("Bob");
  EXPECT_EQ(find_nick_corr("#OS2"), chan);
  EXPECT_EQ(find_nick_corr("bob"), bob);
  // Adding a name that matches an existing record in any ASCII case returns that record, not a
  // second one.
  EXPECT_EQ(add_nick_corr("BOB"), bob);
  nick_corr* bracket = add_nick_corr("a[b");
  EXPECT_EQ(find_nick_corr("a{b"), nullptr);  // no folding beyond ASCII letters
  EXPECT_EQ(find_nick_corr("A[B"), bracket);
  EXPECT_EQ(nick_corr_head.load(), general);  // the general window stays first
  EXPECT_EQ(find_hwnd_corr(general->hwnd), general);
  // A handle with no record gives null rather than falling back to the general window.
  EXPECT_EQ(find_hwnd_corr(987654), nullptr);
}

TEST_F(RegistryTest, LongNamesAreStoredCutAndStillFound) {
  // n31 fits exactly, n32 loses only its final X, and n100 keeps its first 31 characters.
  const std::string n31(31, 'a'), n32 = std::string(31, 'b') + "X", n100(100, 'c');
  EXPECT_EQ(add_nick_corr(n31)->name, n31);
  nick_corr* rec32 = add_nick_corr(n32);
  EXPECT_EQ(rec32->name, std::string(31, 'b'));
  // The lookup cuts its argument the same way, so the full 32-character name still finds the
  // shortened record.
  EXPECT_EQ(find_nick_corr(n32), rec32);
  nick_corr* rec100 = add_nick_corr(n100);
  EXPECT_EQ(rec100->name.size(), 31u);
  // Adding the same long name again cuts it to the same 31 characters and returns the existing
  // record.
  EXPECT_EQ(add_nick_corr(n100), rec100);
  // A cut never splits a UTF-8 sequence.
  nick_corr* utf = add_nick_corr(std::string(30, 'd') + "\xc3\xa9");
  // Thirty d's plus two bytes make 32, and keeping 31 would end inside the sequence, so both bytes
  // are dropped, leaving 30.
  EXPECT_EQ(utf->name, std::string(30, 'd'));
}

TEST_F(RegistryTest, OpeningAnOpenConversationOnlyRaisesIt) {
  const ChatWin opened = create_chat_win("Bob");
  ASSERT_EQ(opened.created, 1);
  nick_corr* bob = find_nick_corr("bob");
  ASSERT_NE(bob->hwnd, 0u);
  EXPECT_EQ(opened.rec, bob);
  // A name without a leading # gets the private-chat title.
  EXPECT_EQ(query_window_text(bob->hwnd), "Bob - Private Chat");
  // The changed title marks the window, so the next call can be shown not to rebuild or retitle
  // it.
  set_window_text(bob->hwnd, "changed");
  const HWND first = bob->hwnd;
  // Raising hands back the record of the open window, whatever the case.
  const ChatWin raised = create_chat_win("BOB");
  // created is 0 when the window already existed, and both the handle and the altered title
  // survive.
  EXPECT_EQ(raised.created, 0);
  EXPECT_EQ(raised.rec, bob);
  EXPECT_EQ(bob->hwnd, first);
  EXPECT_EQ(query_window_text(bob->hwnd), "changed");
}

TEST_F(RegistryTest, ReopeningReusesTheRecordWithAFreshCount) {
  ASSERT_EQ(create_chat_win("#os2").created, 1);
  nick_corr* chan = find_nick_corr("#os2");
  // One printed line raises line_count, which reopening must reset.
  print_user_msg(1, chan, "some text");
  EXPECT_EQ(chan->line_count.load(), 1);
  // win_dismissed returns the record it closed and zeroes its hwnd, but the record stays in the
  // registry.
  EXPECT_EQ(win_dismissed(chan->hwnd), chan);
  EXPECT_EQ(chan->hwnd.load(), 0u);
  ASSERT_EQ(create_chat_win("#os2").created, 1);
  EXPECT_EQ(find_nick_corr("#os2"), chan);
  // The same record object comes back with its count at zero and a channel title without the
  // private suffix.
  EXPECT_EQ(chan->line_count.load(), 0);
  EXPECT_EQ(query_window_text(chan->hwnd), "#os2");
}

TEST_F(RegistryTest, OnlyAHashMarksAChannel) {
  // Names starting with & or + are treated like plain nicknames and get the private-chat title.
  for (const char* name : {"&local", "+modeless", "bob"}) {
    ASSERT_EQ(create_chat_win(name).created, 1);
    EXPECT_EQ(query_window_text(find_nick_corr(name)->hwnd), std::string(name) + " - Private Chat");
  }
}

TEST_F(RegistryTest, StoredPositionsAndTheWrapWidth) {
  ASSERT_EQ(query_sys_value(SV_CXSIZEBORDER), 4);
  struct Case {
    int width;
    int expected;  // -1: unchanged
  };
  // Rounded down to an even count at creation.
  const Case cases[] = {{346, 0}, {340, 0}, {70, -1}};
  // With 6 pixels per character, the list's text width divided by 6 gives the character count, and
  // an odd count such as 51 is stored as 50.
  avg_char_width = 6;
  int n = 0;
  for (const auto& c : cases) {
    dir.write("quorvi.ini", "channel_window=10 20 " + std::to_string(c.width) + " 200\n");
    const std::string name = "#w" + std::to_string(n++);
    nick_corr* rec = add_nick_corr(name);
    // A value that creation must overwrite, except in the unchanged case.
    rec->wrap_width = 77;
    ASSERT_EQ(create_chat_win(name).created, 1);
    const Swp pos = query_window_pos(rec->hwnd);
    EXPECT_EQ(pos.x, 10);
    EXPECT_EQ(pos.y, 20);
    const int chars = query_list_text_width(window_from_id(rec->hwnd, kChatList)) / 6;
    EXPECT_EQ(rec->wrap_width.load(), c.expected < 0 ? 77 : chars - chars % 2) << c.width;
  }
}

TEST_F(RegistryTest, PrivateWindowsUseTheirOwnPositionKey) {
  // Both keys are present, so the test shows that a private name reads private_window and not
  // channel_window.
  dir.write("quorvi.ini", "channel_window=10 20 300 200\nprivate_window=50 60 400 250\n");
  ASSERT_EQ(create_chat_win("bob").created, 1);
  const Swp pos = query_window_pos(find_nick_corr("bob")->hwnd);
  EXPECT_EQ(pos.x, 50);
  EXPECT_EQ(pos.y, 60);
  EXPECT_EQ(pos.cx, 400);
}

TEST_F(RegistryTest, CascadeLinesUpOpenWindowsInRegistryOrder) {
  ASSERT_EQ(create_chat_win("#a").created, 1);
  ASSERT_EQ(create_chat_win("b").created, 1);
  // A record without a window must be skipped both by cascade_win and by the walk below.
  add_nick_corr("closed");
  cascade_win();
  int expected = 0;
  for (nick_corr* rec = nick_corr_head.load(); rec != nullptr; rec = rec->next.load()) {
    if (rec->hwnd == 0) continue;
    const Swp pos = query_window_pos(rec->hwnd);
    EXPECT_EQ(pos.x, expected) << rec->name;
    EXPECT_EQ(pos.y, expected) << rec->name;
    // Each open window sits 30 further right and down than the one before it, starting at 0,0.
    expected += 30;
  }
  // Three open windows (general, #a and b) end the walk at 3 × 30 = 90.
  EXPECT_EQ(expected, 90);
}

TEST_F(RegistryTest, DismissingAChannelLeavesItOnlyWhileConnected) {
  // A listening socket stands in for the server.
  SocketGuard listener(sock_create());
  // Bound to the loopback address on port 0 so that a free port is picked, which sock_local_addr
  // then reports.
  ASSERT_EQ(sock_bind(listener.get(), 0x7F000001, 0), 0);
  ASSERT_EQ(sock_listen(listener.get(), 1), 0);
  std::uint32_t addr = 0;
  std::uint16_t port = 0;
  ASSERT_EQ(sock_local_addr(listener.get(), &addr, &port), 0);
  SocketGuard client(sock_create());
  ASSERT_EQ(sock_connect(client.get(), 0x7F000001, port), 0);
  // peer is the accepted end of the connection and receives whatever the client socket sends.
  SocketGuard peer(sock_accept(listener.get()));

  ASSERT_EQ(create_chat_win("#os2").created, 1);
  nick_corr* chan = find_nick_corr("#os2");
  win_dismissed(chan->hwnd);  // not connected: nothing goes out

  ASSERT_EQ(create_chat_win("#os2").created, 1);
  // The test sets both a server socket and a nonzero read thread id to count as connected, and
  // clears both right after.
  server_sock = client.get();
  read_thread_id = 42;
  win_dismissed(chan->hwnd);
  read_thread_id = 0;
  server_sock = 0;

  char buf[128] = {};
  // Only the second dismissal could write, so a single PART line is all the peer should hold.
  const long n = sock_recv(peer.get(), buf, sizeof buf - 1);
  EXPECT_EQ(std::string(buf, n > 0 ? n : 0), "PART #os2\r\n");
  EXPECT_EQ(win_dismissed(12345), nullptr);
  // Leaving the channel keeps its record in the registry.
  EXPECT_EQ(find_nick_corr("#os2"), chan);
}

TEST_F(RegistryTest, DismissingAPrivateWindowClosesItsDccChat) {
  ASSERT_EQ(create_chat_win("bob").created, 1);
  nick_corr* bob = find_nick_corr("bob");
  const SOCKET chat = sock_create();
  bob->dcc_sock = chat;
  // Dismissing closes the DCC socket and zeroes dcc_sock.
  win_dismissed(bob->hwnd);
  EXPECT_EQ(bob->dcc_sock.load(), 0);
  EXPECT_EQ(sock_close(chat), -1);  // already closed, exactly once
}

}  // namespace
