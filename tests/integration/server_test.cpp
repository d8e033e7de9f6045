// The protocol side against a real IRC server: the program connects with
// its reader thread as it does for the user, and scripted peers talk to it.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "conversation/messages.h"
#include "conversation/registry.h"
#include "irc/connection.h"
#include "irc/interpreter.h"
#include "resources/ids.h"
#include "support/irc_peer.h"
#include "support/ngircd_fixture.h"
#include "support/server_fixture.h"
#include "ui/conversation_windows.h"

namespace {

using Lines = std::vector<std::string>;
// The wait is in milliseconds.
constexpr int kWait = kServerWait;

// Each test runs the program's own reader against ngircd, with scripted peers on the other side.
class ServerTest : public ServerConversationTest {
 protected:
  // Connects as the user would and waits for the server's welcome.
  bool connect_and_register() {
    lastconntime = 0;
    auto_server_connect();
    return wait_shown(general, "<> Welcome");
  }

  // The window is opened without joining. The record is not checked for null, and a wrap width of
  // 500 keeps the long lines the tests match from being split.
  nick_corr* open(const std::string& name) {
    create_chat_win(name);
    nick_corr* rec = find_nick_corr(name);
    rec->wrap_width = 500;
    return rec;
  }

  // Joins as the user types it and waits until the server has confirmed.
  nick_corr* join(const std::string& channel) {
    write_to_server(general, "/join " + channel);
    // The record already exists when write_to_server returns, before the server answers.
    nick_corr* rec = find_nick_corr(channel);
    rec->wrap_width = 500;
    EXPECT_TRUE(wait_shown(rec, "quorvi is joining channel " + channel));
    return rec;
  }

  // 366 ends the NAMES list that follows a successful join.
  bool peer_joins(IrcPeer& who, const std::string& channel) {
    who.send("JOIN " + channel);
    return peer_sees(who, " 366 ");
  }
};

TEST_F(ServerTest, RegistersAndRejoinsOpenChannelsAfterTheMotd) {
  // The window for #q is opened before connecting, so joining it after the MOTD shows that open
  // channels are rejoined.
  ASSERT_TRUE(peer_joins(peer, "#q"));
  nick_corr* q = open("#q");
  ASSERT_TRUE(connect_and_register());
  EXPECT_EQ(query_window_text(general->hwnd), "127.0.0.1");
  EXPECT_TRUE(peer_sees(peer, ":quorvi!~qv@127.0.0.1 JOIN :#q"));
  EXPECT_TRUE(wait_shown(q, "*** quorvi is joining channel #q ***"));
}

TEST_F(ServerTest, ChannelTraffic) {
  ASSERT_TRUE(peer_joins(peer, "#room"));
  ASSERT_TRUE(connect_and_register());
  nick_corr* room = join("#room");

  peer.send("PRIVMSG #room :hello all");
  // The shown line carries a trailing blank.
  EXPECT_TRUE(wait_shown(room, "<peer> hello all "));
  write_to_server(room, "hi peer");
  EXPECT_TRUE(peer_sees(peer, ":quorvi!~qv@127.0.0.1 PRIVMSG #room :hi peer"));
  EXPECT_TRUE(wait_shown(room, "> hi peer"));

  peer.send("NOTICE quorvi :psst");
  EXPECT_TRUE(wait_shown(general, "**peer** psst "));
  peer.send("PRIVMSG quorvi :secret");
  EXPECT_TRUE(wait_shown(general, "*peer* secret "));

  peer.send("TOPIC #room :new topic");
  EXPECT_TRUE(wait_shown(room, "*** peer changed topic to new topic  ***"));
  // The title changes after the topic line is shown, so it is polled rather than read once.
  EXPECT_TRUE(process_events_until(
      [&] { return query_window_text(room->hwnd) == "#room - new topic "; }, kWait));

  peer.send("MODE #room +v quorvi");
  EXPECT_TRUE(wait_shown(room, "<peer> MODE +v quorvi "));

  IrcPeer other;
  ASSERT_TRUE(other.connect(server.port(), "other"));
  ASSERT_TRUE(peer_joins(other, "#room"));
  EXPECT_TRUE(wait_shown(room, "*** other is joining channel #room ***"));
  other.send("PART #room :later");
  EXPECT_TRUE(wait_shown(room, "*** other is leaving channel #room ***"));
  // A quit reaches only those who share a channel with the quitter.
  ASSERT_TRUE(peer_joins(other, "#room"));
  other.send("QUIT :bye now");
  EXPECT_TRUE(wait_shown(general, "*** other has left :"));

  // Clearing the recorded messages here means only messages caused by the rename are searched
  // below.
  clear_recorded_main_messages();
  write_to_server(room, "/nick quorvi2");
  EXPECT_TRUE(wait_shown(general, "*** quorvi changed nickname to quorvi2 ***"));
  EXPECT_EQ(MyCurNick.get(), "quorvi2");
  bool rename_posted = false;
  for (const auto& m : recorded_main_messages())
    rename_posted |= m.msg == UM_NICKLIST && m.mp1 == NICK_CHANGE && m.text == "quorvi quorvi2";
  EXPECT_TRUE(rename_posted);

  peer.send("KICK #room quorvi2 :out");
  EXPECT_TRUE(wait_shown(room, "<peer> KICK quorvi2 :out "));
}

TEST_F(ServerTest, InviteAndWhois) {
  ASSERT_TRUE(peer_joins(peer, "#inv"));
  ASSERT_TRUE(connect_and_register());
  peer.send("INVITE quorvi #inv");
  EXPECT_TRUE(wait_shown(general, "You are invited to #inv"));

  write_to_server(general, "/whois peer");
  EXPECT_TRUE(wait_shown(general, "<peer> is ~peer 127.0.0.1 * :Peer peer "));
  EXPECT_TRUE(wait_shown(general, "<peer> is on server irc.quorvi.test :Quorvi test server "));
  EXPECT_TRUE(wait_shown(general, "<peer> is on channels :@#inv "));
}

TEST_F(ServerTest, RefusedJoinsCloseTheChannelWindow) {
  ASSERT_TRUE(connect_and_register());
  const struct {
    const char* channel;
    const char* mode;
    const char* shown;
  } cases[] = {{"#full", "+l 1", "Channel #full is full ***"},
               {"#closed", "+i", "Channel #closed is invite only ***"},
               {"#banned", "+b quorvi!*@*", "Your Banned from channel #banned ***"}};
  // Each mode makes the server refuse the join: a limit of 1 already taken by the peer,
  // invite-only, or a ban on quorvi. The window opened by /join must close, leaving hwnd at 0.
  for (const auto& c : cases) {
    ASSERT_TRUE(peer_joins(peer, c.channel));
    peer.send(std::string("MODE ") + c.channel + " " + c.mode);
    // The test waits for the mode's echo, so the server has applied the mode before the program
    // tries to join.
    ASSERT_TRUE(peer_sees(peer, std::string(" MODE ") + c.channel));
    write_to_server(general, std::string("/join ") + c.channel);
    nick_corr* rec = find_nick_corr(c.channel);
    ASSERT_NE(rec, nullptr);
    EXPECT_TRUE(process_events_until([&] { return rec->hwnd == 0; }, kWait)) << c.channel;
    EXPECT_TRUE(wait_shown(general, c.shown)) << c.channel;
  }
}

TEST_F(ServerTest, NotifyListIsPolledWithIson) {
  write_settings("notify=peer nobody\n");
  ASSERT_TRUE(connect_and_register());
  // Of the two notify nicks, only peer is connected, so only peer is listed.
  EXPECT_TRUE(wait_shown(general, "*** Users online = peer  ***"));
}

TEST_F(ServerTest, RotatesThroughTheServerListAndRejoins) {
  // 127.0.0.2 is loopback too, but the server listens on 127.0.0.1 only.
  write_settings("", "127.0.0.1 127.0.0.2");
  nick_corr* q = open("#q");
  ASSERT_TRUE(connect_and_register());
  EXPECT_TRUE(wait_shown(q, "*** quorvi is joining channel #q ***"));

  server.stop();
  auto lost_count = [] {
    int count = 0;
    for (const auto& m : recorded_main_messages()) count += m.msg == UM_SERVER_LOST;
    return count;
  };
  ASSERT_TRUE(wait_reader_stopped(kWait));
  // The server stopping closes the socket, and the receive reports error 0.
  EXPECT_TRUE(wait_shown(general, "Error 0 on socket receive, closing connection "));
  EXPECT_TRUE(process_events_until([&] { return lost_count() == 1; }, kWait));

  // What the main window does on the loss when automatic connection is on.
  send_item(general->hwnd, kChatList, LM_DELETEALL);
  lastconntime = 0;
  auto_server_connect();
  // After the loss, the next address in the list is tried.
  EXPECT_EQ(szServ.get(), "127.0.0.2");
  ASSERT_TRUE(wait_reader_stopped(kWait));
  EXPECT_TRUE(wait_shown(general, "Connect to server failed"));
  EXPECT_TRUE(process_events_until([&] { return lost_count() == 2; }, kWait));

  ASSERT_TRUE(server.start()) << server.log();
  send_item(q->hwnd, kChatList, LM_DELETEALL);
  ASSERT_TRUE(connect_and_register());
  // With the second address failing, the rotation comes back to the first.
  EXPECT_EQ(szServ.get(), "127.0.0.1");
  EXPECT_TRUE(wait_shown(q, "*** quorvi is joining channel #q ***"));
}

TEST_F(ServerTest, StoppingTheReaderIsQuiet) {
  ASSERT_TRUE(connect_and_register());
  write_to_server(general, "/quit :leaving");
  stop_reader();
  ASSERT_TRUE(wait_reader_stopped(kWait));
  EXPECT_EQ(read_thread_id.load(), 0);
  // A stop the user asked for posts no loss and shows no socket error.
  for (const auto& m : recorded_main_messages()) EXPECT_NE(m.msg, UM_SERVER_LOST);
  for (const auto& line : shown_general())
    EXPECT_EQ(line.find("on socket receive"), std::string::npos) << line;
  // The server has let the user go.
  EXPECT_TRUE(process_events_until(
      [&] {
        // ISON is sent again on each poll until the server's 303 reply no longer names quorvi.
        peer.send("ISON quorvi");
        const auto reply = peer.wait_line(" 303 ", 500);
        return reply && reply->find(":quorvi") == std::string::npos;
      },
      kWait));
}

}  // namespace
