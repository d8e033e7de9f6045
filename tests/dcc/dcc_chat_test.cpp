/*
 * Tests DCC chat over loopback with the program's windows. An incoming offer is put in the
 * hand-over slot and handed to the main window, and a fake peer accepts the program's connection.
 * The test then checks the private window's lines, title and dcc_sock as the chat opens, carries
 * text both ways and falls back to server private messages. Other cases cover a second offer,
 * closing the window, an unreachable peer, an outgoing offer, and two private windows of this same
 * program chatting. The last test calls dcc_chat_line directly.
 */
#include "dcc/dcc_chat.h"

#include "conversation/messages.h"
#include "conversation/program_state.h"
#include "dcc_fixture.h"
#include "irc/interpreter.h"
#include "ui/entry_dialog.h"

namespace {

using Lines = std::vector<std::string>;

class DccChatTest : public DccTest {
 protected:
  // An incoming offer from `nick` for a peer listening at `port`, as the
  // main window handles it.
  void chat_offer(const std::string& nick, std::uint16_t port) {
    // The file-name slot holds "chat" and the size is 0; the main window reads the slot on
    // UM_DCCCHAT_OFFER, so the offer must be stored before the message.
    store_dcc_offer({nick, "chat", kLoopbackAddr, port, 0});
    main_window(UM_DCCCHAT_OFFER);
  }
  std::string title(const nick_corr* rec) {
    process_events(0);
    return query_window_text(rec->hwnd);
  }
  // The title changes asynchronously, so this polls for up to 5000 ms rather than reading it once.
  bool wait_title(const nick_corr* rec, const std::string& text) {
    return process_events_until([&] { return query_window_text(rec->hwnd) == text; }, 5000);
  }
  // Leaves exactly one selected line, so a command acting on the selection finds its nick, e.g.
  // "<carol> hi" yields carol.
  void select_line(nick_corr* rec, const std::string& line) {
    send_item(rec->hwnd, kChatList, LM_DELETEALL);
    send_text(window_from_id(rec->hwnd, kChatList), LM_INSERTITEM, LIT_END, line);
    send_item(rec->hwnd, kChatList, LM_SELECTITEM, 0, 1);
  }
};

TEST_F(DccChatTest, IncomingChatShowsEachChunkAsOneLineAndSendsTypedLines) {
  FakeServer peer_listener;
  chat_offer("bob", peer_listener.port());
  // The program connects out to the listener; a socket that is not positive means it never
  // connected.
  const SOCKET accepted = peer_listener.accept_client();
  ASSERT_GT(accepted, 0);
  LineSocket peer(accepted);
  EXPECT_TRUE(wait_shown(priv, "DCC Connection Established"));
  EXPECT_TRUE(wait_title(priv, "bob - DCC Private"));
  EXPECT_NE(priv->dcc_sock.load(), 0);

  struct Case {
    const char* chunk;
    const char* shown;
  };
  // A chunk containing \001ACTION shows as "* bob", what follows its first blank, then " *", with
  // CR, LF and the final \001 each shown as a blank: "x\001ACTION nods\001\r\n" gives "nods" plus
  // three blanks. The window drops a lone \001 ("one\001two" shows "onetwo") that dcc_chat_line
  // keeps.
  const Case cases[] = {
      {"hi\r\nthere\r\n", "*bob* hi  there  "},
      {"\001ACTION waves\001", "* bob waves  *"},
      {"x\001ACTION nods\001\r\n", "* bob nods    *"},
      {"one\001two", "*bob* onetwo"},
  };
  for (const Case& c : cases) {
    // Clearing first lets wait_lines count only this chunk's line.
    clear_windows();
    ASSERT_TRUE(peer.send_raw(c.chunk));
    ASSERT_TRUE(wait_lines(priv, 1)) << c.chunk;
    EXPECT_EQ(shown(priv), Lines{c.shown}) << c.chunk;
  }

  // Typed lines go onto the connection, not through the server.
  write_to_server(priv, "hello there");
  write_to_server(priv, "/ME grins");
  EXPECT_TRUE(peer.wait_line("grins"));
  // The interpreter keeps the blank after ME as part of the action text.
  EXPECT_EQ(peer.received(), "hello there\r\n\001ACTION  grins\001\r\n");
  // An empty wire shows that neither typed line went through the server.
  EXPECT_EQ(sent(), Lines{});

  // The peer ends the chat: back to a conversation through the server.
  clear_windows();
  // Shutting the peer's socket ends the chat from its side.
  sock_shutdown(accepted);
  EXPECT_TRUE(wait_shown(priv, "DCC Connection Terminated, now in normal private message mode"));
  EXPECT_TRUE(wait_title(priv, "bob - Private Chat"));
  EXPECT_EQ(priv->dcc_sock.load(), 0);
  EXPECT_TRUE(wait_dcc_threads(5000));
  write_to_server(priv, "after");
  // Once the chat's threads have ended, typed text goes to the server as PRIVMSG.
  EXPECT_EQ(sent(), Lines{"PRIVMSG bob :after"});
}

TEST_F(DccChatTest, OfferForAConversationThatHasAChatIsIgnored) {
  FakeServer first;
  chat_offer("bob", first.port());
  LineSocket peer(first.accept_client());
  EXPECT_TRUE(wait_shown(priv, "DCC Connection Established"));
  const SOCKET chat = priv->dcc_sock.load();

  FakeServer second;
  chat_offer("bob", second.port());
  // accept_client waits 300 ms; a negative result means the program never connected to the second
  // peer.
  EXPECT_LT(second.accept_client(300), 0);
  EXPECT_EQ(second.accepted(), 0);
  EXPECT_EQ(priv->dcc_sock.load(), chat);

  // An outgoing chat for it is not offered either.
  select_line(channel, "<bob> hi");
  send(channel->hwnd, WM_COMMAND, CMD_DCC_CHAT, CMDSRC_MENU);
  // Nothing on the wire: no CTCP offer was sent for bob.
  EXPECT_EQ(sent(), Lines{});
  // Ending the chat lets TearDown's wait for DCC threads finish.
  sock_shutdown(peer.get());
}

TEST_F(DccChatTest, ClosingThePrivateWindowEndsTheChat) {
  FakeServer listener;
  chat_offer("bob", listener.port());
  LineSocket peer(listener.accept_client());
  EXPECT_TRUE(wait_shown(priv, "DCC Connection Established"));

  send(priv->hwnd, WM_COMMAND, CMD_CLOSE_WINDOW, CMDSRC_MENU);
  // These hold right after the send, without waiting: closing clears hwnd and dcc_sock
  // synchronously.
  EXPECT_EQ(priv->hwnd.load(), 0u);
  EXPECT_EQ(priv->dcc_sock.load(), 0);
  EXPECT_TRUE(peer.wait_closed());
  // The notice lands in the general window because the private window is gone.
  EXPECT_TRUE(wait_shown(general, "DCC Connection Terminated, now in normal private message mode"));
  EXPECT_TRUE(wait_dcc_threads(5000));
}

TEST_F(DccChatTest, UnreachableOfferFallsBackToPrivateMessages) {
  // free_loopback_port names a port with no listener, so the connect fails.
  chat_offer("dave", free_loopback_port());
  nick_corr* dave = find_nick_corr("dave");
  ASSERT_NE(dave, nullptr);
  dave->wrap_width = 500;
  EXPECT_TRUE(wait_shown(dave, "DCC Connection Failed, in normal private message mode"));
  EXPECT_TRUE(wait_dcc_threads(5000));
  EXPECT_NE(dave->hwnd.load(), 0u);
  EXPECT_EQ(dave->dcc_sock.load(), 0);
  const Lines lines = shown(dave);
  // Exactly two lines: the pending notice, then the failure.
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0], "DCC Connection Pending");
}

TEST_F(DccChatTest, OutgoingChatFromTheNickPopup) {
  select_line(channel, "<carol> hi");
  send(channel->hwnd, WM_COMMAND, CMD_DCC_CHAT, CMDSRC_MENU);
  nick_corr* carol = find_nick_corr("carol");
  ASSERT_NE(carol, nullptr);
  EXPECT_NE(carol->hwnd.load(), 0u);
  carol->wrap_width = 500;
  const std::string offer = next_offer("DCC CHAT");
  const std::uint16_t port =
      static_cast<std::uint16_t>(leading_digits(offer.substr(offer.rfind(' ') + 1)).value);
  // 2130706433 is kLoopbackAddr (0x7F000001) written in decimal.
  EXPECT_EQ(offer, strfmt("\001DCC CHAT chat 2130706433 %u\001", port));
  const Lines lines = sent();
  // Two wire lines: the CTCP offer and the NOTICE to carol.
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0], "NOTICE carol :DCC CHAT 127.0.0.1");
  EXPECT_EQ(dccTempNick.get(), "carol");
  EXPECT_TRUE(wait_shown(carol, "DCC Connection Pending"));

  // The test plays carol's client by connecting to the advertised port.
  SocketGuard peer(sock_create());
  ASSERT_EQ(sock_connect(peer.get(), kLoopbackAddr, port), 0);
  EXPECT_TRUE(wait_shown(carol, "Connection Established"));
  sock_send(peer.get(), "yo");
  EXPECT_TRUE(wait_shown(carol, "*carol* yo"));
  sock_close(peer.release());
  EXPECT_TRUE(wait_shown(carol, "DCC Connection Terminated"));
}

TEST_F(DccChatTest, TwoQuorvisChatBothWays) {
  // carol is offered a chat through the Users menu; the offer reaches this
  // same program as coming from dave, which accepts it.
  set_dialog_hook([](HWND dlg, int id) {
    if (id != DLG_ENTRY) return;
    set_item_text(dlg, 258, "carol");
    // Posted, not sent, so the entry dialog handles OK from its own loop.
    post(dlg, WM_COMMAND, DID_OK, CMDSRC_PUSHBUTTON);
  });
  send(hwndChatDlg, WM_COMMAND, CMD_ENTER_DCC_CHAT, CMDSRC_MENU);
  set_dialog_hook(nullptr);
  nick_corr* carol = find_nick_corr("carol");
  ASSERT_NE(carol, nullptr);
  carol->wrap_width = 500;
  // The offer meant for carol comes back as if from dave, and the main window accepts it.
  receive_offer("dave", next_offer("DCC CHAT"));
  EXPECT_EQ(sent().size(), 2u);
  main_window(UM_DCCCHAT_OFFER);
  nick_corr* dave = find_nick_corr("dave");
  ASSERT_NE(dave, nullptr);
  dave->wrap_width = 500;
  EXPECT_TRUE(wait_shown(carol, "Connection Established"));
  EXPECT_TRUE(wait_shown(dave, "DCC Connection Established"));
  // Waits for carol's side to hold its socket before typing there.
  ASSERT_TRUE(process_events_until([&] { return carol->dcc_sock.load() != 0; }, 5000));

  write_to_server(carol, "ping from carol's window");
  // dave's window names its peer dave, so carol's text shows as "*dave*".
  EXPECT_TRUE(wait_shown(dave, "*dave* ping from carol's window"));
  write_to_server(dave, "/ME answers");
  EXPECT_TRUE(wait_shown(carol, "* carol  answers"));
  EXPECT_EQ(sent(), Lines{});

  send(dave->hwnd, WM_COMMAND, CMD_CLOSE_WINDOW, CMDSRC_MENU);
  EXPECT_TRUE(wait_shown(carol, "DCC Connection Terminated, now in normal private message mode"));
  EXPECT_EQ(carol->dcc_sock.load(), 0);
}

TEST(DccChatLineTest, ChunkToLine) {
  struct Case {
    const char* chunk;
    const char* line;
  };
  const Case cases[] = {
      {"hi\r\nthere\r\n", "*bob* hi  there  "},
      {"\001ACTION waves\001", "* bob waves  *"},
      {"\001ACTION\001", "* bob  *"},
      {"a \001ACTION b\001 c\001", "* bob \001ACTION b\001 c  *"},
      {"plain\001text", "*bob* plain\001text"},
      {"", "*bob* "},
  };
  for (const Case& c : cases) EXPECT_EQ(dcc_chat_line("bob", c.chunk), c.line) << c.chunk;
  // The shown text ends at a NUL, as C text does.
  using namespace std::string_literals;
  // The s suffix keeps the NUL inside the string, so dcc_chat_line gets every byte.
  EXPECT_EQ(dcc_chat_line("bob", "ab\0cd\r\n"s), "*bob* ab");
  EXPECT_EQ(dcc_chat_line("bob", "\001ACTION x\0y\001"s), "* bob x *");
}

}  // namespace
