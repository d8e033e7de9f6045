// The whole program against a real IRC server: start-up as the user runs
// it, typing into the windows and choosing from the menus.
#include <gtest/gtest.h>

#include <string>

#include "conversation/program_state.h"
#include "conversation/registry.h"
#include "irc/connection.h"
#include "irc/ident.h"
#include "resources/ids.h"
#include "resources/resources.h"
#include "shell/startup.h"
#include "support/program_reset.h"
#include "support/irc_peer.h"
#include "support/ngircd_fixture.h"
#include "support/temp_dir.h"
#include "support/ui_fixture.h"
#include "ui/entry_dialog.h"

namespace {

// The wait is in milliseconds.
constexpr int kWait = 5000;

// The whole program runs against a fresh ngircd, with a peer that connects before the program
// starts.
class ProgramTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!NgircdServer::available()) GTEST_SKIP() << "ngircd is not installed";
    reset_registry();
    reset_program_state();
    cur_server_index = 0;
    lastconntime = 0;
    MyCurNick.set("");
    // Every message box is answered Yes, so confirmations such as the one for disconnecting never
    // block a test.
    set_message_box_hook([](const MessageBoxRequest&) { return MBID_YES; });
    ASSERT_TRUE(server.start()) << server.log();
    ASSERT_TRUE(peer.connect(server.port(), "peer"));
  }

  void TearDown() override {
    // The reader stops first, then the ident responder, then the program's windows, and only then
    // the server.
    stop_reader();
    EXPECT_TRUE(wait_reader_stopped(kWait));
    // Connecting also started the ident responder.
    stop_ident_responder();
    EXPECT_TRUE(wait_ident_stopped(kWait));
    close_program_for_tests();
    server.stop();
  }

  void start_program(const std::string& settings) {
    dir.write("quorvi.ini", settings);
    // Start-up reads quorvi.ini, so the settings must be written before this call.
    init_startup();
    hwndFrame = create_object_window(MyWindowProc, "Quorvi");
    init_general(hwndFrame);
  }

  std::string settings(bool auto_connect_on) {
    // The blank after the address is written into the setting on purpose; the title check expects
    // the address without it.
    return "server=127.0.0.1 \nport=" + server.port_text() +
           "\nnickname=tester\nuserid=tq\nrealname=Test User\nauto_connect=" +
           (auto_connect_on ? "yes" : "no") + "\n";
  }

  bool shows(const nick_corr* rec, const std::string& needle) { return wait_shown(rec, needle); }

  bool peer_sees(const std::string& needle) {
    // The line is polled with no timeout inside process_events_until, so main-thread events keep
    // being handled while the test waits.
    return process_events_until([&] { return peer.wait_line(needle, 0).has_value(); }, kWait);
  }

  void type(HWND window, const std::string& line) {
    set_item_text(window, kChatEntry, line);
    // A carriage return acts as Enter and sends the typed line.
    simulate_key(window, 0, '\r');
    process_events(0);
  }

  // The command is sent as if the menu had been chosen in the chat dialog.
  void menu(int id) { send(hwndChatDlg, WM_COMMAND, id, CMDSRC_MENU); }

  // Answers the next entry dialog with `text`.
  void answer_entry(const std::string& text) {
    // The hook stays in place until it is replaced, and it acts only on the entry dialog. OK is
    // posted, so the dialog receives it through its own message queue.
    set_dialog_hook([text](HWND dlg, int id) {
      if (id != DLG_ENTRY) return;
      set_item_text(dlg, 258, text);
      post(dlg, WM_COMMAND, DID_OK, CMDSRC_PUSHBUTTON);
    });
  }

  TempWorkDir dir;
  // The connection dialog's port field holds four digits.
  NgircdServer server{NgircdServer::free_short_port()};
  IrcPeer peer;
};

TEST_F(ProgramTest, AutoConnectThenJoinTypedInTheGeneralWindow) {
  ASSERT_TRUE(peer.send("JOIN #t"));
  start_program(settings(true));
  nick_corr* general = nick_corr_head.load();
  // With auto_connect=yes, start-up itself starts the reader.
  ASSERT_NE(read_thread_id.load(), 0);
  EXPECT_EQ(query_window_text(general->hwnd), "127.0.0.1");
  ASSERT_TRUE(shows(general, "Welcome"));

  type(general->hwnd, "/join #t");
  nick_corr* channel = find_nick_corr("#t");
  ASSERT_NE(channel, nullptr);
  // The channel's window exists as soon as /join has been typed, before the server confirms the
  // join.
  ASSERT_NE(channel->hwnd.load(), 0u);
  EXPECT_EQ(query_window_text(channel->hwnd), "#t");
  ASSERT_TRUE(peer_sees("JOIN :#t"));

  ASSERT_TRUE(peer.send("PRIVMSG #t :hello from the peer"));
  EXPECT_TRUE(shows(channel, "<peer> hello from the peer"));
  type(channel->hwnd, "hello back");
  EXPECT_TRUE(peer_sees("PRIVMSG #t :hello back"));
}

TEST_F(ProgramTest, ConnectByHandUseTheMenusDisconnectAndReconnect) {
  set_test_clock(1000000);
  start_program(settings(false));
  nick_corr* general = nick_corr_head.load();
  // With auto_connect=no, no reader runs until the user connects.
  ASSERT_EQ(read_thread_id.load(), 0);

  // The connection dialog shows the settings; the user picks another nick.
  std::string shown_server;
  const auto answer_connect = [&] {
    set_dialog_hook([&](HWND dlg, int id) {
      if (id != DLG_CONNECT) return;
      shown_server = query_item_text(dlg, 301);
      set_item_text(dlg, 303, "byhand");
      set_item_text(dlg, 309, "");
      post(dlg, WM_COMMAND, DID_OK, CMDSRC_PUSHBUTTON);
    });
  };
  answer_connect();
  menu(305);
  EXPECT_EQ(shown_server, "127.0.0.1");
  EXPECT_EQ(szUserid.get(), "ra2viz");
  ASSERT_NE(read_thread_id.load(), 0);
  ASSERT_TRUE(shows(general, "Welcome"));

  ASSERT_TRUE(peer.send("JOIN #menu"));
  // 366 ends the NAMES list, so the peer is in the channel before the program joins it.
  ASSERT_TRUE(peer_sees(" 366 "));
  answer_entry("#menu");
  menu(746);
  EXPECT_TRUE(peer_sees(":byhand!~ra2viz@127.0.0.1 JOIN :#menu"));
  ASSERT_NE(find_nick_corr("#menu"), nullptr);
  EXPECT_TRUE(shows(find_nick_corr("#menu"), "*** byhand is joining channel #menu ***"));

  answer_entry("peer");
  menu(744);
  nick_corr* priv = find_nick_corr("peer");
  ASSERT_NE(priv, nullptr);
  type(priv->hwnd, "private hello");
  EXPECT_TRUE(peer_sees("PRIVMSG peer :private hello"));

  // The settings file is rewritten with away_msg before the Away menu command is chosen.
  dir.write("quorvi.ini", settings(false) + "away_msg=Out for lunch\n");
  menu(1006);
  EXPECT_TRUE(shows(general, "You have been marked as being away"));
  menu(1005);
  EXPECT_TRUE(shows(general, "You are no longer marked as being away"));

  menu(607);  // the message box hook answers Yes
  EXPECT_TRUE(peer_sees(":byhand!~ra2viz@127.0.0.1 QUIT :"));
  // The reader id is already 0 right after the menu command; the reader thread's actual end is
  // awaited below.
  EXPECT_EQ(read_thread_id.load(), 0);
  ASSERT_TRUE(shows(general, "Disconnected from the server"));
  ASSERT_TRUE(wait_reader_stopped(kWait));

  set_test_clock(1000100);  // past the reconnection throttle
  answer_connect();
  menu(305);
  ASSERT_NE(read_thread_id.load(), 0);
  EXPECT_TRUE(shows(general, "Welcome"));
}

}  // namespace
