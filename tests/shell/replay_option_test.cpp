// "quorvi --replay": once start-up is done, the general window gets the
// replay command and debug.log plays back into the windows. A replay only
// shows: it answers nothing on the live connection, takes no DCC offer and
// starts no connection attempt.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "conversation/messages.h"
#include "conversation/program_state.h"
#include "conversation/registry.h"
#include "dcc/dcc_registry.h"
#include "irc/connection.h"
#include "irc/ident.h"
#include "irc/replay.h"
#include "platform/rexx.h"
#include "resources/ids.h"
#include "script/event_scripts.h"
#include "script/filter.h"
#include "script/rexx_fixture.h"
#include "shell/startup.h"
#include "support/irc_peer.h"
#include "support/program_reset.h"
#include "support/temp_dir.h"
#include "support/ui_fixture.h"

namespace {

using Lines = std::vector<std::string>;

class ReplayOptionTest : public ::testing::Test {
 protected:
  void SetUp() override {
    reset_registry();
    reset_program_state();
    filter = 0;
    cur_server_index = 0;
    lastconntime = 0;
    set_message_box_hook([this](const MessageBoxRequest& r) {
      boxes.push_back(r.text);
      return MBID_OK;
    });
  }
  void TearDown() override {
    EXPECT_TRUE(wait_replay_done(10000));
    stop_reader();
    EXPECT_TRUE(wait_reader_stopped(5000));
    stop_ident_responder();
    EXPECT_TRUE(wait_ident_stopped(5000));
    if (live) {
      read_thread_id = 0;
      server_sock = 0;
      sock_close(near_end);
      live.reset();
    }
    dir.write("quorvi.scr", "");
    read_scr();
    close_program_for_tests();
  }

  // Start-up as the program runs it with these arguments, up to the
  // message loop.
  HWND start(std::vector<const char*> args) {
    std::vector<char*> argv;
    for (const char* arg : args) argv.push_back(const_cast<char*>(arg));
    argv.push_back(nullptr);
    const int argc = static_cast<int>(args.size());
    init_startup();
    const HWND main_window = create_object_window(MyWindowProc, "");
    hwndFrame = main_window;
    init_general(main_window, session_from_args(argc, argv.data()));
    head = nick_corr_head.load();
    if (head != nullptr) head->wrap_width = 200;
    post_startup_commands(argc, argv.data());
    return main_window;
  }

  Lines general_lines() { return list_items(window_from_id(head->hwnd, kChatList)); }

  // A loopback connection standing in for a live server: any non-zero
  // reader id reads as connected, and no reader runs.
  void connect_live_server() {
    ASSERT_TRUE(make_socket_pair(&near_end, &far_end));
    live = std::make_unique<LineSocket>(far_end);
    server_sock = near_end;
    read_thread_id = 4242;
  }
  // Every line the live server has received: a marker sent behind them
  // shows that all of them have arrived.
  Lines live_server_lines() {
    sock_send(near_end, "#marker\r\n");
    if (!live->wait_line("#marker")) return {"(marker lost)"};
    Lines lines = live->lines();
    lines.pop_back();
    return lines;
  }

  TempWorkDir dir;
  nick_corr* head = nullptr;  // the general window's record
  Lines boxes;
  SOCKET near_end = -1;
  SOCKET far_end = -1;
  std::unique_ptr<LineSocket> live;
};

TEST_F(ReplayOptionTest, ReplayOptionPlaysDebugLogIntoTheGeneralWindow) {
  dir.write("debug.log", ":irc.example NOTICE * :recorded notice \n");
  struct Case {
    std::vector<const char*> args;
    Lines shown;
  };
  const Case cases[] = {
      {{"quorvi"}, {}},
      {{"quorvi", "--other"}, {}},
      {{"quorvi", "--replay"}, {"**** recorded notice "}},
      {{"quorvi", "-x", "--replay"}, {"**** recorded notice "}},
  };
  init_startup();
  const HWND main_window = create_object_window(MyWindowProc, "");
  hwndFrame = main_window;
  init_general(main_window);
  nick_corr* general = nick_corr_head.load();
  ASSERT_NE(general, nullptr);
  general->wrap_width = 200;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args.back());
    send_item(general->hwnd, kChatList, LM_DELETEALL);
    general->line_count = 0;
    std::vector<char*> argv;
    for (const char* arg : c.args) argv.push_back(const_cast<char*>(arg));
    argv.push_back(nullptr);
    post_startup_commands(static_cast<int>(c.args.size()), argv.data());
    // The command waits for the message loop.
    EXPECT_TRUE(list_items(window_from_id(general->hwnd, kChatList)).empty());
    process_events(20);
    EXPECT_TRUE(wait_replay_done(10000));
    process_events(50);
    EXPECT_EQ(list_items(window_from_id(general->hwnd, kChatList)), c.shown);
  }
}

// With auto_connect on, a replay session makes no connection attempt: no
// reader starts and no "Connecting to server" line mixes with the replayed
// ones. The switch itself still reads as on, as Setup shows it.
TEST_F(ReplayOptionTest, ReplaySessionDoesNotConnectAtStartUp) {
  FakeServer server;
  dir.write("quorvi.ini",
            "server=127.0.0.1\nport=" + server.port_text() + "\nnickname=me\nauto_connect=yes\n");
  dir.write("debug.log", ":irc.example NOTICE * :recorded notice \n");
  start({"quorvi", "--replay"});
  EXPECT_EQ(auto_connect.load(), 1);
  EXPECT_EQ(read_thread_id.load(), 0);
  process_events(20);
  EXPECT_TRUE(wait_replay_done(10000));
  process_events(50);
  EXPECT_EQ(read_thread_id.load(), 0);
  EXPECT_EQ(server.accepted(), 0);
  EXPECT_EQ(general_lines(), Lines{"**** recorded notice "});
}

// A lost connection starts no new attempt while a replay plays (the loss is
// told as with auto_connect off); once every replay has ended, auto_connect
// reconnects as ever. The replay is held by the main thread: the result of
// the event script its line runs is reported there, and the main thread
// handles nothing until the loss has been handled.
TEST_F(ReplayOptionTest, NoReconnectionWhileAReplayPlays) {
  if (!rexx_available()) GTEST_SKIP() << "built without the REXX interpreter";
  rexx_warm_up();
  dir.write("quorvi.ini", "server=first.invalid\nport=6667\nnickname=me\n");
  dir.write("answer", rexx_fixture_source("show_arg.rexx"));
  dir.write("quorvi.scr", "answer ASK\n");
  dir.write("debug.log", ":irc.example NOTICE * :ASK now \n");
  const HWND main_window = start({"quorvi"});
  auto_connect = 1;
  ASSERT_NE(start_replay(), 0);
  send(main_window, UM_SERVER_LOST, kParamNotRead, 0);
  EXPECT_EQ(read_thread_id.load(), 0);
  EXPECT_EQ(boxes, Lines{"Connection to the IRC Server is lost"});
  EXPECT_TRUE(wait_replay_done(10000));
  send(main_window, UM_SERVER_LOST, kParamNotRead, 0);
  EXPECT_NE(read_thread_id.load(), 0);
  EXPECT_EQ(szServ.get(), "first.invalid");
  // The attempt fails; its loss must not start another one.
  auto_connect = 0;
}

// The whole road with a live server connected and a DCC peer listening at
// the offered address: the recorded VERSION and PING requests and both
// offers show as lines, nothing reaches the server, no DCC connection is
// made and no DCC dialog or chat window opens.
TEST_F(ReplayOptionTest, ReplayOfRequestsAndOffersOnlyShows) {
  FakeServer dcc_peer;
  dir.write("quorvi.ini", "dcc_receive_enable=yes\ndcc_chat_enable=yes\n");
  const std::string peer = "2130706433 " + dcc_peer.port_text();
  // As debug.log holds them: the carriage return became a blank.
  const Lines recorded = {
      ":bob!u@h PRIVMSG me :\001VERSION\001",
      "PING :irc.example",
      ":bob!u@h PRIVMSG me :\001PING 12345\001",
      ":bob!u@h PRIVMSG me :\001DCC SEND report.txt " + peer + " 1234\001",
      ":carol!u@h PRIVMSG me :\001DCC CHAT chat " + peer + "\001",
  };
  std::string log;
  for (const std::string& line : recorded) log += line + " \n";
  dir.write("debug.log", log);
  connect_live_server();
  start({"quorvi", "--replay"});
  process_events(20);
  EXPECT_TRUE(wait_replay_done(10000));
  process_events(50);
  EXPECT_EQ(general_lines(),
            (Lines{
                "*** Replayed: bob asked for VERSION ***",
                "*** Replayed: bob asked for PING ***",
                "*** Replayed: bob offered file report.txt (1234 bytes) by DCC ***",
                "*** Replayed: carol offered a DCC chat ***",
            }));
  EXPECT_EQ(live_server_lines(), Lines{});
  EXPECT_EQ(hwndDccDlg.load(), 0);
  EXPECT_TRUE(dcc_corr_entries().empty());
  EXPECT_EQ(find_nick_corr("carol"), nullptr);
  EXPECT_EQ(dcc_peer.accepted(), 0);
  EXPECT_EQ(boxes, Lines{});
}

}  // namespace
