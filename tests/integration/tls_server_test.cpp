// Connections with TLS to a real IRC server: ngircd with a TLS port and
// certificates made for the test. The scripted peers stay on the server's
// clear-text port.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "conversation/messages.h"
#include "conversation/registry.h"
#include "irc/connection.h"
#include "irc/interpreter.h"
#include "resources/ids.h"
#include "support/irc_peer.h"
#include "support/server_fixture.h"
#include "support/test_certificates.h"
#include "ui/conversation_windows.h"

namespace {

constexpr int kWait = kServerWait;

class TlsServerTest : public ServerConversationTest {
 protected:
  void SetUp() override {
    if (!TestCertificates::available()) GTEST_SKIP() << "openssl is not installed";
    ASSERT_TRUE(certs.make_authority("ca"));
    ASSERT_TRUE(certs.make_dh_params());
    ASSERT_TRUE(certs.make_server("good", "IP:127.0.0.1,DNS:localhost", "ca"));
    server.enable_tls(certs.cert("good"), certs.key("good"), certs.dh_file());
    ServerConversationTest::SetUp();
    if (IsSkipped()) return;
    write_tls_settings("");
  }

  // The TLS port with the test authority trusted, plus `extra` lines.
  void write_tls_settings(const std::string& extra, const std::string& servers = "127.0.0.1") {
    dir.write("quorvi.ini", "server=" + servers + "\nport=" + server.tls_port_text() +
                                "\nnickname=quorvi\nuserid=qv\nrealname=Quorvi Test\n" +
                                "tls=yes\ntls_ca_file=" + certs.cert("ca") + "\n" + extra);
  }

  bool connect_and_register() {
    lastconntime = 0;
    auto_server_connect();
    return wait_shown(general, "<> Welcome");
  }

  // The server again, now showing the certificate `name`.
  void restart_with(const std::string& name) {
    server.stop();
    server.enable_tls(certs.cert(name), certs.key(name), certs.dh_file());
    ASSERT_TRUE(server.start()) << server.log();
  }

  int lost_count() {
    int count = 0;
    for (const auto& m : recorded_main_messages()) count += m.msg == UM_SERVER_LOST;
    return count;
  }

  bool shown_anywhere_in_general(const std::string& needle) {
    for (const auto& line : shown_general())
      if (line.find(needle) != std::string::npos) return true;
    return false;
  }

  TestCertificates certs;
};

TEST_F(TlsServerTest, RegistersJoinsAndTalks) {
  peer.send("JOIN #room");
  ASSERT_TRUE(peer_sees(peer, " 366 "));
  ASSERT_TRUE(connect_and_register());
  EXPECT_FALSE(shown_anywhere_in_general("TLS:"));
  // The title says the link is encrypted, and stops saying it when it ends.
  EXPECT_TRUE(process_events_until(
      [&] { return query_window_text(general->hwnd) == "127.0.0.1 (TLS)"; }, kWait));

  write_to_server(general, "/join #room");
  nick_corr* room = find_nick_corr("#room");
  ASSERT_NE(room, nullptr);
  room->wrap_width = 500;
  EXPECT_TRUE(wait_shown(room, "quorvi is joining channel #room"));

  peer.send("PRIVMSG #room :hello over tls");
  EXPECT_TRUE(wait_shown(room, "<peer> hello over tls "));
  // A line longer than one TLS write of the reader's size goes out whole.
  const std::string long_text(400, 'x');
  write_to_server(room, "hi peer " + long_text);
  EXPECT_TRUE(peer_sees(peer, ":quorvi!~qv@127.0.0.1 PRIVMSG #room :hi peer " + long_text));
  peer.send("PRIVMSG quorvi :secret");
  EXPECT_TRUE(wait_shown(general, "*peer* secret "));
  server.stop();
  EXPECT_TRUE(process_events_until(
      [&] { return query_window_text(general->hwnd) == "127.0.0.1"; }, kWait));
}

// The user ticks "Use TLS" in the connection dialog; the settings say
// nothing about TLS.
TEST_F(TlsServerTest, TheConnectionDialogsBoxTurnsTlsOn) {
  // A TLS port the dialog's four-digit port field can hold.
  server.stop();
  server.enable_tls(certs.cert("good"), certs.key("good"), certs.dh_file(),
                    NgircdServer::free_short_port());
  ASSERT_TRUE(server.start()) << server.log();
  dir.write("quorvi.ini", "server=127.0.0.1\nport=" + server.tls_port_text() +
                              "\nnickname=quorvi\nuserid=qv\nrealname=Quorvi Test\n" +
                              "tls_ca_file=" + certs.cert("ca") + "\n");
  bool was_ticked = true;
  set_dialog_hook([&](HWND dlg, int id) {
    if (id != DLG_CONNECT) return;
    was_ticked = send_item(dlg, IDC_CONNECT_TLS, BM_QUERYCHECK) == 1;
    send_item(dlg, IDC_CONNECT_TLS, BM_SETCHECK, 1);
    post(dlg, WM_COMMAND, DID_OK, CMDSRC_PUSHBUTTON);
  });
  lastconntime = 0;
  send(general->hwnd, WM_COMMAND, CMD_CONNECT, CMDSRC_MENU);
  set_dialog_hook(nullptr);
  EXPECT_FALSE(was_ticked);
  ASSERT_NE(read_thread_id.load(), 0);
  EXPECT_EQ(use_tls.load(), 1);
  EXPECT_TRUE(wait_shown(general, "<> Welcome"));
}

TEST_F(TlsServerTest, CertificatesAreCheckedBeforeAnythingIsSent) {
  ASSERT_TRUE(certs.make_authority("other_ca"));
  ASSERT_TRUE(certs.make_server("wrong_name", "DNS:irc.elsewhere.example", "ca"));
  ASSERT_TRUE(certs.make_server("self", "IP:127.0.0.1,DNS:localhost", ""));
  ASSERT_TRUE(certs.make_server("stranger", "IP:127.0.0.1,DNS:localhost", "other_ca"));
  struct Case {
    const char* cert;
    const char* host;     // as entered in the server list
    const char* extra;    // more settings
    const char* refusal;  // null: it connects
  };
  const Case cases[] = {
      {"good", "127.0.0.1", "", nullptr},
      {"good", "localhost", "", nullptr},
      {"wrong_name", "127.0.0.1", "",
       "TLS: certificate for 127.0.0.1 is not trusted (host name mismatch)"},
      {"wrong_name", "localhost", "",
       "TLS: certificate for localhost is not trusted (host name mismatch)"},
      {"self", "127.0.0.1", "", "TLS: certificate for 127.0.0.1 is not trusted (self-signed)"},
      {"stranger", "localhost", "",
       "TLS: certificate for localhost is not trusted (unknown issuer)"},
      {"self", "127.0.0.1", "tls_verify=no\n", nullptr},
      {"wrong_name", "localhost", "tls_verify=no\n", nullptr},
      {"stranger", "127.0.0.1", "tls_verify=NO\n", nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.cert) + " for " + c.host + " " + c.extra);
    restart_with(c.cert);
    send_item(general->hwnd, kChatList, LM_DELETEALL);
    clear_recorded_main_messages();
    write_tls_settings(c.extra, c.host);
    lastconntime = 0;
    cur_server_index = 0;
    auto_server_connect();
    if (c.refusal == nullptr) {
      EXPECT_TRUE(wait_shown(general, "<> Welcome"));
      EXPECT_EQ(lasting_failure.load(), 0);
      stop_reader();
      ASSERT_TRUE(wait_reader_stopped(kWait));
      continue;
    }
    EXPECT_TRUE(wait_shown(general, c.refusal));
    // The attempt ends as a failed connect does, and the main window is
    // told, so the next server is tried.
    EXPECT_TRUE(wait_shown(general, "Error -1 on socket receive, closing connection "));
    ASSERT_TRUE(wait_reader_stopped(kWait));
    EXPECT_TRUE(process_events_until([&] { return lost_count() == 1; }, kWait));
    EXPECT_EQ(read_thread_id.load(), 0);
    EXPECT_FALSE(shown_anywhere_in_general("Welcome"));
    // Waiting will not make the certificate trusted.
    EXPECT_EQ(lasting_failure.load(), 1);
  }
}

TEST_F(TlsServerTest, UnreadableAuthorityFileRefusesTheConnection) {
  const std::string missing = dir.path() + "/no-such-ca.pem";
  dir.write("quorvi.ini", "server=127.0.0.1\nport=" + server.tls_port_text() +
                              "\nnickname=quorvi\ntls=yes\ntls_ca_file=" + missing + "\n");
  lastconntime = 0;
  auto_server_connect();
  EXPECT_TRUE(wait_shown(general, "TLS: cannot read the certificate file " + missing));
  ASSERT_TRUE(wait_reader_stopped(kWait));
  EXPECT_FALSE(shown_anywhere_in_general("Welcome"));
}

// A server that answers in clear text ends the attempt; nothing of the
// registration ever goes out unencrypted.
TEST_F(TlsServerTest, NeverFallsBackToClearText) {
  FakeServer plain;
  dir.write("quorvi.ini", "server=127.0.0.1\nport=" + plain.port_text() +
                              "\nnickname=quorvi\nuserid=qv\ntls=yes\n");
  lastconntime = 0;
  auto_server_connect();
  const SOCKET s = plain.accept_client(kWait);
  ASSERT_GT(s, 0);
  {
    LineSocket client(s);
    ASSERT_TRUE(process_events_until([&] { return !client.received().empty(); }, kWait));
    client.send_line(":irc.plain.test NOTICE * :*** Looking up your hostname");
    EXPECT_TRUE(wait_shown(general, "TLS: handshake with 127.0.0.1 failed ("));
    ASSERT_TRUE(wait_reader_stopped(kWait));
    EXPECT_EQ(client.received()[0], '\x16');  // a TLS handshake record
    EXPECT_EQ(client.received().find("NICK"), std::string::npos);
  }
  EXPECT_TRUE(wait_shown(general, "Error -1 on socket receive, closing connection "));
  EXPECT_TRUE(process_events_until([&] { return lost_count() == 1; }, kWait));
}

TEST_F(TlsServerTest, ServerKilledMidStreamRotatesAndRejoins) {
  // 127.0.0.2 is loopback too, but the server listens on 127.0.0.1 only.
  write_tls_settings("", "127.0.0.1 127.0.0.2");
  create_chat_win("#q");
  nick_corr* q = find_nick_corr("#q");
  q->wrap_width = 500;
  ASSERT_TRUE(connect_and_register());
  EXPECT_TRUE(wait_shown(q, "*** quorvi is joining channel #q ***"));
  peer.send("JOIN #q");
  ASSERT_TRUE(peer_sees(peer, " 366 "));
  ASSERT_TRUE(wait_shown(q, "peer is joining channel #q"));

  // A stream of long lines, and the server dies while it is sending them.
  const std::string text(420, 'y');
  for (int i = 0; i < 200; ++i) peer.send("PRIVMSG #q :" + std::to_string(i) + text);
  ASSERT_TRUE(wait_shown(q, "<peer> 0" + text.substr(0, 100)));
  server.kill_now();

  ASSERT_TRUE(wait_reader_stopped(kWait));
  EXPECT_TRUE(wait_shown(general, "on socket receive, closing connection "));
  EXPECT_TRUE(process_events_until([&] { return lost_count() == 1; }, kWait));

  // What the main window does on the loss when automatic connection is on.
  send_item(general->hwnd, kChatList, LM_DELETEALL);
  lastconntime = 0;
  auto_server_connect();
  EXPECT_EQ(szServ.get(), "127.0.0.2");
  ASSERT_TRUE(wait_reader_stopped(kWait));
  EXPECT_TRUE(wait_shown(general, "Connect to server failed"));
  EXPECT_TRUE(process_events_until([&] { return lost_count() == 2; }, kWait));

  ASSERT_TRUE(server.start()) << server.log();
  send_item(q->hwnd, kChatList, LM_DELETEALL);
  ASSERT_TRUE(connect_and_register());
  EXPECT_EQ(szServ.get(), "127.0.0.1");
  EXPECT_TRUE(wait_shown(q, "*** quorvi is joining channel #q ***"));
}

// Disconnect ends the reader at once, whether it is reading or still in the
// handshake with a server that never answers it.
TEST_F(TlsServerTest, QuietStopEndsTheReaderPromptly) {
  FakeServer silent;  // accepts and says nothing
  const struct {
    const char* what;
    std::string port;
    const char* reached;  // shown once the reader is where we stop it
  } cases[] = {
      {"reading", server.tls_port_text(), "<> Welcome"},
      {"in the handshake", silent.port_text(), "Connecting to server"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    send_item(general->hwnd, kChatList, LM_DELETEALL);
    clear_recorded_main_messages();
    dir.write("quorvi.ini",
              "server=127.0.0.1\nport=" + c.port +
                  "\nnickname=quorvi\nuserid=qv\ntls=yes\ntls_ca_file=" + certs.cert("ca") + "\n");
    lastconntime = 0;
    auto_server_connect();
    ASSERT_TRUE(wait_shown(general, c.reached));
    std::unique_ptr<LineSocket> accepted;
    if (c.port == silent.port_text()) {
      const SOCKET s = silent.accept_client(kWait);
      ASSERT_GT(s, 0);
      accepted = std::make_unique<LineSocket>(s);
      // The client's first handshake message has arrived: the reader now
      // waits for an answer that never comes.
      ASSERT_TRUE(process_events_until([&] { return !accepted->received().empty(); }, kWait));
    }
    stop_reader();
    // Far sooner than the handshake's own time limit.
    EXPECT_TRUE(wait_reader_stopped(2000));
    EXPECT_EQ(read_thread_id.load(), 0);
    EXPECT_EQ(lost_count(), 0);
    EXPECT_FALSE(shown_anywhere_in_general("on socket receive"));
    EXPECT_FALSE(shown_anywhere_in_general("TLS:"));
  }
}

}  // namespace
