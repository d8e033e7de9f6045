// Logins on registration against a scripted server on loopback: the
// program's own reader connects, negotiates and logs in as it does for the
// user, and the server checks what arrives.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/base64.h"
#include "conversation/log.h"
#include "conversation/messages.h"
#include "irc/connection.h"
#include "irc/registration.h"
#include "support/login_server.h"
#include "support/reader_fixture.h"

namespace {

using Lines = std::vector<std::string>;
// The wait is in milliseconds.
constexpr int kWait = 5000;

class LoginServerTest : public ReaderConversationTest {
 protected:
  void TearDown() override {
    // One test lowers the login answer time to 300 ms; putting 30000 back keeps that shortened
    // timeout from reaching the tests that follow.
    set_login_answer_time_ms(30000);
    ReaderConversationTest::TearDown();
  }

  // Connects to `server` with the login lines `keys` and takes the client.
  void connect(LoginServer& server, const std::string& keys) {
    dir.write("quorvi.ini", "server=127.0.0.1\nport=" + server.port_text() +
                                "\nnickname=quorvi\nuserid=qv\nrealname=Quorvi Test\n" + keys);
    // Lines shown before this connect are counted here, so shown_in_general looks only at what
    // this connection produced.
    shown_before_ = shown_general().size();
    // The last connect time is cleared so this connect is not held back by a recent one, as the
    // tests connect again and again.
    lastconntime = 0;
    auto_server_connect();
    // The server takes the program's connection; the test stops here if nothing connects.
    ASSERT_TRUE(server.accept());
  }

  // Waits for a line holding `needle` among those shown since the last
  // connect, so one test can log in several times.
  bool shown_in_general(const std::string& needle) {
    return process_events_until(
        [&] {
          const Lines lines = shown_general();
          for (std::size_t i = shown_before_; i < lines.size(); ++i)
            if (lines[i].find(needle) != std::string::npos) return true;
          return false;
        },
        kWait);
  }
  std::size_t shown_before_ = 0;

  static Lines commands(const Lines& lines) {
    Lines words;
    for (const auto& line : lines) words.push_back(line.substr(0, line.find(' ', line.find(' ') + 1)));
    return words;
  }
};

// These login keys are appended to the settings of the tests that log in with a mechanism.
const char* const kSasl = "sasl_user=alice\nsasl_password=s3cret\n";

TEST_F(LoginServerTest, WithoutLoginKeysTheWireIsAsBefore) {
  LoginServer server(LoginScript{});
  connect(server, "");
  ASSERT_TRUE(shown_in_general("<> Welcome to the login test network"));
  // With no login keys, only NICK and USER go out: no PASS and no CAP negotiation.
  EXPECT_EQ(server.received(), (Lines{"NICK quorvi", "USER qv host server :Quorvi Test"}));
}

TEST_F(LoginServerTest, EachMechanismLogsInBeforeRegistrationEnds) {
  // Each mechanism gets a fresh server. The reader is stopped at the end of each round, so the
  // next connect starts from nothing.
  for (const char* mechanism : {"PLAIN", "EXTERNAL", "SCRAM-SHA-256"}) {
    SCOPED_TRACE(mechanism);
    LoginServer server(LoginScript{});
    connect(server, std::string("server_password=alice/net:pw\nsasl_mechanism=") + mechanism +
                        "\n" + kSasl);
    ASSERT_TRUE(shown_in_general("SASL: logged in as alice"));
    ASSERT_TRUE(shown_in_general("<> Welcome to the login test network"));
    EXPECT_TRUE(server.logged_in());
    const Lines got = server.received();
    // Index 3 is left unchecked. The order that is checked is PASS, then CAP LS, then NICK; CAP
    // REQ and the mechanism come at 4 and 5, and CAP END comes last, after the login.
    ASSERT_GE(got.size(), 7u);
    EXPECT_EQ(got[0], "PASS alice/net:pw");
    EXPECT_EQ(got[1], "CAP LS 302");
    EXPECT_EQ(got[2], "NICK quorvi");
    EXPECT_EQ(got[4], "CAP REQ :sasl");
    EXPECT_EQ(got[5], std::string("AUTHENTICATE ") + mechanism);
    EXPECT_EQ(got.back(), "CAP END");
    stop_reader();
    ASSERT_TRUE(wait_reader_stopped(kWait));
  }
}

// IRCv3 SASL sends payloads in AUTHENTICATE lines of at most 400 characters, so 536 characters go
// as 400 + 136: two lines.
TEST_F(LoginServerTest, ALongPayloadTravelsInPieces) {
  // user, user and password: 402 bytes, 536 characters of base64.
  LoginScript script;
  script.user = std::string(100, 'u');
  script.password = std::string(200, 'p');
  LoginServer server(script);
  connect(server, "sasl_mechanism=plain\nsasl_user=" + script.user +
                      "\nsasl_password=" + script.password + "\n");
  ASSERT_TRUE(shown_in_general("SASL: logged in as " + script.user));
  int pieces = 0;
  for (const auto& line : server.received())
    pieces += line.rfind("AUTHENTICATE ", 0) == 0 && line != "AUTHENTICATE PLAIN";
  EXPECT_EQ(pieces, 2);
}

TEST_F(LoginServerTest, FailuresAreToldAndRegistrationGoesOn) {
  // In each case the login fails, and the reason is shown in parentheses. Registration must still
  // reach the welcome, and the server must not count a login.
  const struct {
    LoginScript script;
    const char* shown;
  } cases[] = {
      {{LoginScript::Cap::Offer, "sasl", false, "902"}, "(902)"},
      {{LoginScript::Cap::Offer, "sasl", false, "905"}, "(905)"},
      {{LoginScript::Cap::Offer, "sasl", false, "906"}, "(906)"},
      {{LoginScript::Cap::Offer, "sasl", false, "908"}, "(908, the server offers PLAIN)"},
      {{LoginScript::Cap::Offer, "sasl", false, "", "alice", "other"}, "(904)"},
      {{LoginScript::Cap::Offer, "sasl", true}, "(the server refused the sasl capability)"},
      {{LoginScript::Cap::Offer, "multi-prefix"}, "(the server does not offer SASL)"},
      {{LoginScript::Cap::Unknown}, "(the server does not offer SASL)"},
      {{LoginScript::Cap::Silent}, "(the server does not offer SASL)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.shown);
    LoginServer server(c.script);
    connect(server, std::string("sasl_mechanism=PLAIN\n") + kSasl);
    EXPECT_TRUE(shown_in_general(std::string("SASL: login as alice failed ") + c.shown));
    EXPECT_TRUE(shown_in_general("<> Welcome to the login test network"));
    EXPECT_FALSE(server.logged_in());
    stop_reader();
    ASSERT_TRUE(wait_reader_stopped(kWait));
  }
}

TEST_F(LoginServerTest, AServerThatDoesNotAnswerIsGivenUpOn) {
  // A 300 ms limit lets the silent server be given up on quickly; TearDown puts back 30000.
  set_login_answer_time_ms(300);
  LoginScript script;
  script.outcome = "silent";
  LoginServer server(script);
  connect(server, std::string("sasl_mechanism=SCRAM-SHA-256\n") + kSasl);
  EXPECT_TRUE(shown_in_general("SASL: login as alice failed (no answer)"));
  EXPECT_TRUE(shown_in_general("<> Welcome to the login test network"));
  // After giving up, the program still ends capability negotiation, so registration completes.
  EXPECT_EQ(server.received().back(), "CAP END");
}

// A wrong password makes the login fail with 904. With sasl_required, the program sends QUIT, the
// link closes, the main window gets UM_SERVER_LOST, the failure is marked as lasting, and CAP END
// is never sent.
TEST_F(LoginServerTest, ARequiredLoginThatFailsEndsTheConnection) {
  LoginScript script;
  script.password = "other";
  LoginServer server(script);
  connect(server, std::string("sasl_mechanism=PLAIN\nsasl_required=yes\n") + kSasl);
  EXPECT_TRUE(shown_in_general("failed (904); the connection ends, as sasl_required asks"));
  EXPECT_TRUE(server.wait_line("QUIT"));
  EXPECT_TRUE(server.wait_closed());
  EXPECT_TRUE(process_events_until(
      [] {
        for (const auto& m : recorded_main_messages())
          if (m.msg == UM_SERVER_LOST) return true;
        return false;
      },
      kWait));
  EXPECT_EQ(lasting_failure.load(), 1);
  for (const auto& line : server.received()) EXPECT_NE(line, "CAP END");
}

TEST_F(LoginServerTest, PasswordsReachNoLogAndNoWindow) {
  // The length is given explicitly because the embedded NULs would cut a plain C string at the
  // first "alice"; the length is 5 + 1 + 5 + 1 + 6 = 18.
  const std::string plain_payload = base64_encode(std::string("alice\0alice\0s3cret", 18));
  // The same check runs with debug_stat at 1 and at 2.
  for (int state : {1, 2}) {
    SCOPED_TRACE(state);
    debug_stat = state;
    LoginServer server(LoginScript{});
    connect(server, std::string("server_password=bnc-secret\nsasl_mechanism=PLAIN\n") + kSasl);
    ASSERT_TRUE(shown_in_general("<> Welcome to the login test network"));
    stop_reader();
    ASSERT_TRUE(wait_reader_stopped(kWait));
    const std::string logs = dir.read("debug.log") + dir.read("quorvi.log");
    for (const std::string& secret : {std::string("s3cret"), std::string("bnc-secret"), plain_payload}) {
      EXPECT_EQ(logs.find(secret), std::string::npos) << secret;
      for (const auto& line : shown_general()) EXPECT_EQ(line.find(secret), std::string::npos) << line;
    }
  }
  // debug.log still records that AUTHENTICATE went out, with its payload shown as "*".
  EXPECT_NE(dir.read("debug.log").find("AUTHENTICATE *"), std::string::npos);
}

}  // namespace
