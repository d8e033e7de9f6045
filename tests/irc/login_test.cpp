// The login steps of a registration, as a machine fed the server's replies:
// what goes out, what the user sees, and when the connection must end.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/base64.h"
#include "irc/connection.h"
#include "irc/login_run.h"
#include "irc/reconnect.h"
#include "irc/registration.h"
#include "irc/sasl.h"

namespace {

using Lines = std::vector<std::string>;

// RFC 7677's example exchange.
constexpr const char* kScramNonce = "rOprNGfwEbeRWgbNEkqO";
// Its r= value begins with kScramNonce, the client nonce extended by the server.
constexpr const char* kScramServerFirst =
    "r=rOprNGfwEbeRWgbNEkqO%hvYDpWUa2RaTCAfuxFIlj)hNlF$k0,s=W22ZaJ0SNY7soEsUEjb6gQ==,i=4096";
constexpr const char* kScramClientFinal =
    "c=biws,r=rOprNGfwEbeRWgbNEkqO%hvYDpWUa2RaTCAfuxFIlj)hNlF$k0,"
    "p=dHzbZapWIk4jUhN+Ute9ytag9zjfMHgsqmmiz7AndVQ=";
constexpr const char* kScramServerFinal = "v=6rriTRBi23WpRR/wtup+mMhUZUn/dB5nLTJRsjl95G4=";

// Returns the decoded kScramNonce bytes only when the mechanism asks for exactly that many,
// otherwise an empty string, so the exchange matches the example only at that nonce length.
RandomSource rfc_nonce() {
  return [](std::size_t count) {
    const std::string bytes = *base64_decode(kScramNonce);
    return count == bytes.size() ? bytes : std::string();
  };
}

// The first respond gives the client-first message: the "n,," header, the user name and the nonce.
// The second gives the client-final message with its proof. The third gives an empty string once
// the server's signature checks out.
TEST(Sasl, ScramFollowsTheRfcExample) {
  auto scram = make_sasl_mechanism("SCRAM-SHA-256", "user", "pencil", rfc_nonce());
  ASSERT_NE(scram, nullptr);
  EXPECT_EQ(scram->respond(""), std::string("n,,n=user,r=") + kScramNonce);
  EXPECT_EQ(scram->respond(kScramServerFirst), kScramClientFinal);
  EXPECT_EQ(scram->respond(kScramServerFinal), "");
}

// In every case respond ends with no value and refusal() names the cause: a wrong server
// signature, an error the server reports, a server nonce that does not begin with ours, a large
// iteration count, or a mandatory extension attribute.
TEST(Sasl, ScramRefusesAServerThatCannotProveItself) {
  const struct {
    const char* server_first;
    const char* server_final;
    const char* refusal;
  } cases[] = {
      {kScramServerFirst, "v=AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA=", "could not prove"},
      {kScramServerFirst, "e=invalid-proof", "the server says invalid-proof"},
      {"r=someoneelse,s=W22ZaJ0SNY7soEsUEjb6gQ==,i=4096", nullptr, "nonce"},
      {"r=rOprNGfwEbeRWgbNEkqOxyz,s=W22ZaJ0SNY7soEsUEjb6gQ==,i=99999999", nullptr, "iteration"},
      {"m=ext,r=rOprNGfwEbeRWgbNEkqOxyz,s=AA==,i=1", nullptr, "extension"},
  };
  for (const auto& c : cases) {
    auto scram = make_sasl_mechanism("SCRAM-SHA-256", "user", "pencil", rfc_nonce());
    ASSERT_TRUE(scram->respond(""));
    auto final_message = scram->respond(c.server_first);
    if (c.server_final != nullptr) {
      ASSERT_TRUE(final_message) << c.server_first;
      final_message = scram->respond(c.server_final);
    }
    EXPECT_FALSE(final_message) << c.refusal;
    EXPECT_NE(scram->refusal().find(c.refusal), std::string::npos) << scram->refusal();
  }
}

// Payloads are base64-encoded and sent in pieces of at most 400 characters; an empty payload is a
// lone "+". 700 bytes encode to 936 characters, which gives pieces of 400, 400 and 136.
TEST(Sasl, PayloadsTravelInPiecesOf400) {
  EXPECT_EQ(authenticate_pieces(""), Lines{"+"});
  const std::string short_payload = "alice";
  EXPECT_EQ(authenticate_pieces(short_payload), Lines{base64_encode(short_payload)});
  // 300 bytes are exactly 400 base64 characters: a "+" says nothing follows.
  const Lines exact = authenticate_pieces(std::string(300, 'x'));
  ASSERT_EQ(exact.size(), 2u);
  EXPECT_EQ(exact[0].size(), 400u);
  EXPECT_EQ(exact[1], "+");
  const Lines longer = authenticate_pieces(std::string(700, 'y'));
  ASSERT_EQ(longer.size(), 3u);
  EXPECT_EQ(longer[0].size() + longer[1].size() + longer[2].size(), base64_encode(std::string(700, 'y')).size());
  EXPECT_EQ(*base64_decode(longer[0] + longer[1] + longer[2]), std::string(700, 'y'));

  // add returns no value while a full 400-character piece says more follows, and returns the
  // decoded payload at a shorter piece; a lone "+" gives an empty payload. Text that is not base64
  // gives no value and sets bad().
  ChallengeReader reader;
  EXPECT_FALSE(reader.add(longer[0]));
  EXPECT_FALSE(reader.add(longer[1]));
  EXPECT_EQ(reader.add(longer[2]), std::string(700, 'y'));
  EXPECT_EQ(reader.add("+"), "");
  EXPECT_FALSE(reader.add("not base64!"));
  EXPECT_TRUE(reader.bad());
}

// Settings for the given SASL mechanism with fixed credentials; required decides whether a failed
// login ends the connection.
LoginSettings sasl(const char* mechanism, bool required = false) {
  LoginSettings login;
  login.sasl_mechanism = mechanism;
  login.sasl_user = "alice";
  login.sasl_password = "s3cret";
  login.sasl_required = required;
  return login;
}

// A login fed `replies` (one server line each, command first) after its
// start; everything it sent and showed, in order.
struct Transcript {
  // Everything sent and shown, in order; ended becomes true once any step asks to end the
  // connection, and waiting is read after the last reply.
  Lines sent, shown;
  bool ended = false;
  bool waiting = false;
};

// Each reply is split at its first blank into a command and its parameters. CAP and AUTHENTICATE
// go to their handlers, "TIMEOUT" stands for the server not answering, and any other command is
// parsed as a numeric with stoi.
Transcript run_login(const LoginSettings& login, const Lines& replies,
                     RandomSource random = rfc_nonce()) {
  LoginRun run(login, std::move(random));
  Transcript t;
  auto take = [&t](LoginActions a) {
    for (auto& l : a.send) t.sent.push_back(l);
    for (auto& l : a.show) t.shown.push_back(l);
    t.ended = t.ended || a.end_connection;
  };
  take(run.start());
  for (const std::string& reply : replies) {
    const auto blank = reply.find(' ');
    const std::string command = reply.substr(0, blank);
    const std::string rest = blank == std::string::npos ? "" : reply.substr(blank + 1);
    if (command == "CAP") {
      take(run.on_cap(protocol_params(rest)));
    } else if (command == "AUTHENTICATE") {
      take(run.on_authenticate(protocol_params(rest).at(0)));
    } else if (command == "TIMEOUT") {
      take(run.on_no_answer());
    } else {
      take(run.on_numeric(std::stoi(command), protocol_params(rest)));
    }
  }
  t.waiting = run.waiting();
  return t;
}

// The PLAIN payload is the authorization name, the user name and the password, each separated by a
// NUL: 5+1+5+1+6 = 18 bytes. The explicit length keeps the string from stopping at the first NUL.
const std::string kPlainPayload = base64_encode(std::string("alice\0alice\0s3cret", 18));

// Without a mechanism no CAP exchange starts; a server password alone sends only PASS.
TEST(Login, WithoutLoginKeysNothingIsNegotiated) {
  EXPECT_EQ(run_login(LoginSettings{}, {}).sent, Lines{});
  LoginSettings bouncer;
  bouncer.server_password = "alice/net:pw";
  EXPECT_EQ(run_login(bouncer, {}).sent, Lines{"PASS alice/net:pw"});
}

// The run requests CAP LS 302, asks for sasl, names the mechanism, and after the server's "+"
// sends the payload. EXTERNAL sends an empty payload, which is a lone "+". CAP END follows 903,
// and the 900 reply gives the shown line.
TEST(Login, EachMechanismLogsIn) {
  const struct {
    const char* mechanism;
    Lines replies;
    Lines sent;
  } cases[] = {
      {"PLAIN",
       {"CAP * LS :multi-prefix sasl=PLAIN,EXTERNAL", "CAP * ACK :sasl", "AUTHENTICATE +",
        "900 me me!u@h alice :You are now logged in as alice", "903 me :SASL successful"},
       {"CAP LS 302", "CAP REQ :sasl", "AUTHENTICATE PLAIN", "AUTHENTICATE " + kPlainPayload,
        "CAP END"}},
      {"EXTERNAL",
       {"CAP * LS :sasl", "CAP * ACK :sasl", "AUTHENTICATE +", "900 me me!u@h alice :logged",
        "903 me :SASL successful"},
       {"CAP LS 302", "CAP REQ :sasl", "AUTHENTICATE EXTERNAL", "AUTHENTICATE +", "CAP END"}},
  };
  for (const auto& c : cases) {
    const Transcript t = run_login(sasl(c.mechanism), c.replies);
    EXPECT_EQ(t.sent, c.sent) << c.mechanism;
    EXPECT_EQ(t.shown, Lines{"SASL: logged in as alice\n"}) << c.mechanism;
    EXPECT_FALSE(t.waiting);
  }
}

// The LS reply comes in two lines, the first marked with "*" as continued, and sasl is offered in
// the first. After the server's final message is verified the run answers with an empty
// "AUTHENTICATE +".
TEST(Login, ScramExchangeMatchesTheRfcExample) {
  LoginSettings login = sasl("SCRAM-SHA-256");
  login.sasl_user = "user";
  login.sasl_password = "pencil";
  const Transcript t =
      run_login(login, {"CAP * LS * :away-notify sasl=PLAIN,SCRAM-SHA-256", "CAP * LS :server-time",
                        "CAP * ACK :sasl", "AUTHENTICATE +",
                        "AUTHENTICATE " + base64_encode(kScramServerFirst),
                        "AUTHENTICATE " + base64_encode(kScramServerFinal), "903 me :ok"});
  // The RFC's own messages, the user named "user" and the password "pencil".
  EXPECT_EQ(t.sent, (Lines{"CAP LS 302", "CAP REQ :sasl", "AUTHENTICATE SCRAM-SHA-256",
                           "AUTHENTICATE " + base64_encode(std::string("n,,n=user,r=") + kScramNonce),
                           "AUTHENTICATE " + base64_encode(std::string(kScramClientFinal)),
                           "AUTHENTICATE +", "CAP END"}));
  // No 900 reply came, so nothing is shown.
  EXPECT_TRUE(t.shown.empty());
}

// Every failure, whatever its cause, shows exactly one line naming the reason. When sasl_required
// is set the run sends QUIT and ends the connection; otherwise registration goes on.
TEST(Login, FailuresSayOneLineAndRegistrationGoesOn) {
  const Lines begin = {"CAP * LS :sasl", "CAP * ACK :sasl", "AUTHENTICATE +"};
  auto after_begin = [&begin](std::initializer_list<std::string> more) {
    Lines all = begin;
    all.insert(all.end(), more);
    return all;
  };
  const struct {
    Lines replies;
    const char* reason;
  } cases[] = {
      {after_begin({"902 me :You must use a nick assigned to you"}), "902"},
      {after_begin({"904 me :SASL authentication failed"}), "904"},
      {after_begin({"905 me :SASL message too long"}), "905"},
      {after_begin({"906 me :SASL authentication aborted"}), "906"},
      {{"CAP * LS :sasl", "CAP * ACK :sasl", "908 me PLAIN,EXTERNAL :are available",
        "904 me :failed"},
       "908, the server offers PLAIN,EXTERNAL"},
      {{"CAP * LS :multi-prefix"}, "the server does not offer SASL"},
      {{"CAP * LS :sasl=EXTERNAL"}, "the server offers EXTERNAL"},
      {{"CAP * LS :sasl", "CAP * NAK :sasl"}, "the server refused the sasl capability"},
      {{"421 me CAP :Unknown command"}, "the server does not offer SASL"},
      {{"001 me :Welcome"}, "the server does not offer SASL"},
      {{"CAP * LS :sasl", "CAP * ACK :sasl", "TIMEOUT"}, "no answer"},
      {{"TIMEOUT"}, "no answer"},
  };
  for (const auto& c : cases) {
    for (bool required : {false, true}) {
      const Transcript t = run_login(sasl("PLAIN", required), c.replies);
      std::string line = std::string("SASL: login as alice failed (") + c.reason + ")";
      if (required) line += "; the connection ends, as sasl_required asks";
      EXPECT_EQ(t.shown, Lines{line + "\n"}) << c.reason;
      ASSERT_FALSE(t.sent.empty());
      // A server without CAP is not told to end what it never began.
      const bool cap_known = c.replies.front().rfind("CAP", 0) == 0 || c.replies.front() == "TIMEOUT";
      // When the first reply is a 421 or a 001, nothing follows the opening CAP LS 302; a first
      // TIMEOUT still counts as a CAP exchange begun, so CAP END is sent.
      EXPECT_EQ(t.sent.back(), required ? "QUIT" : cap_known ? "CAP END" : "CAP LS 302") << c.reason;
      EXPECT_EQ(t.ended, required) << c.reason;
      EXPECT_FALSE(t.waiting) << c.reason;
    }
  }
}

// A challenge that is not base64 makes the run abort with "AUTHENTICATE *"; the server's 906 then
// gives CAP END and a single failure line.
TEST(Login, AChallengeThatCannotBeReadAbortsTheExchange) {
  const Transcript t = run_login(
      sasl("SCRAM-SHA-256"),
      {"CAP * LS :sasl", "CAP * ACK :sasl", "AUTHENTICATE +", "AUTHENTICATE %%%%", "906 me :aborted"});
  ASSERT_GE(t.sent.size(), 2u);
  EXPECT_EQ(t.sent[t.sent.size() - 2], "AUTHENTICATE *");
  EXPECT_EQ(t.sent.back(), "CAP END");
  EXPECT_EQ(t.shown.size(), 1u);
}

// taken says whether the login run consumed a reply. Once the login is finished, an unrelated 421,
// a log-out 901 and a second 903 are all left for normal display.
TEST(Login, RepliesAboutOtherThingsAreLeftToBeShown) {
  LoginRun run(sasl("PLAIN"), rfc_nonce());
  run.start();
  // Before and after the login: a 421 about another command, a log-out.
  EXPECT_FALSE(run.on_numeric(421, protocol_params("me WHO :Unknown command")).taken);
  for (const char* line : {"CAP * LS :sasl", "CAP * ACK :sasl"}) {
    const std::string rest = std::string(line).substr(4);
    EXPECT_TRUE(run.on_cap(protocol_params(rest)).taken);
  }
  run.on_authenticate("+");
  EXPECT_TRUE(run.on_numeric(903, protocol_params("me :ok")).taken);
  EXPECT_FALSE(run.on_numeric(421, protocol_params("me FOO :Unknown command")).taken);
  EXPECT_FALSE(run.on_numeric(901, protocol_params("me me!u@h :You are now logged out")).taken);
  EXPECT_FALSE(run.on_numeric(903, protocol_params("me :again")).taken);
}

// Only a server line whose command is a three-digit numeric counts: 900 and 904 do, 909 does not,
// "9000" is four digits, numbers inside message text are ignored, and a bare prefix is not a
// reply.
TEST(Login, LoginNumericsAreNotTakenForAUsersLine) {
  EXPECT_TRUE(is_login_reply(":irc.test 900 me me!u@h alice :You are now logged in as alice"));
  EXPECT_TRUE(is_login_reply(":irc.test 904 me :SASL authentication failed"));
  EXPECT_FALSE(is_login_reply(":irc.test 909 me :other"));
  EXPECT_FALSE(is_login_reply(":bob!b@h PRIVMSG #c :900 ways"));
  EXPECT_FALSE(is_login_reply(":irc.test 9000 x"));
  EXPECT_FALSE(is_login_reply(":irc.test"));
}

// The parameters of AUTHENTICATE and PASS are replaced by "*", with or without a prefix and in
// either letter case for PASS. Other lines give no value, including a PRIVMSG whose text merely
// contains AUTHENTICATE.
TEST(Login, LogsKeepNoLoginSecret) {
  const struct {
    const char* line;
    const char* logged;  // nullptr: kept as it is
  } cases[] = {
      {"AUTHENTICATE YWxpY2UAYWxpY2UAczNjcmV0", "AUTHENTICATE *"},
      {":irc.example AUTHENTICATE +", ":irc.example AUTHENTICATE *"},
      {"PASS hunter2", "PASS *"},
      {"pass hunter2", "pass *"},
      {":irc.example 001 me :Welcome", nullptr},
      {"PRIVMSG #c :AUTHENTICATE hunter2", nullptr},
  };
  for (const auto& c : cases) {
    const auto masked = masked_login_line(c.line);
    if (c.logged == nullptr) {
      EXPECT_FALSE(masked) << c.line;
    } else {
      EXPECT_EQ(masked, std::optional<std::string>(c.logged)) << c.line;
    }
  }
}

// Waits double from 10 and are capped at 300: 160 doubles to 320, which is cut to 300. The second
// argument is the time the connection registered, with 0 meaning never; a loss at least 60 seconds
// after registering starts again from 10.
TEST(Reconnect, WaitsGrowToFiveMinutesAndSettleAfterAMinuteRegistered) {
  ReconnectGovernor governor;
  std::int64_t now = 1000;
  std::vector<int> waits;
  for (int i = 0; i < 7; ++i) {
    waits.push_back(governor.after_loss(now, 0, false));
    now += waits.back() + 1;
  }
  EXPECT_EQ(waits, (std::vector<int>{10, 20, 40, 80, 160, 300, 300}));
  // Registered, but lost again within the minute: still the long wait.
  EXPECT_EQ(governor.after_loss(now + 59, now, false), 300);
  now += 400;
  // A connection that held for a minute brings the first wait back.
  EXPECT_EQ(governor.after_loss(now + 60, now, false), 10);
  EXPECT_EQ(governor.after_loss(now + 70, 0, false), 20);
  // A lasting failure waits the longest at once; the user's disconnect resets.
  EXPECT_EQ(governor.after_loss(now + 100, 0, true), 300);
  governor.reset();
  EXPECT_EQ(governor.after_loss(now + 500, 0, false), 10);
}

// A bare host or a bare IPv6 address gets the default port, brackets are removed, and a port may
// follow "]:". An unclosed or empty bracket pair is kept as the host as written, with the default
// port.
TEST(Reconnect, ServerEntriesMayNameIpv6AddressesAndPorts) {
  const struct {
    const char* entry;
    const char* host;
    const char* port;
  } cases[] = {
      {"irc.example.org", "irc.example.org", "6667"},
      {"::1", "::1", "6667"},
      {"[::1]", "::1", "6667"},
      {"[2001:db8::7]:6697", "2001:db8::7", "6697"},
      {"[::1", "[::1", "6667"},
      {"[]", "[]", "6667"},
  };
  for (const auto& c : cases) {
    const ServerEntry e = split_server_entry(c.entry, "6667");
    EXPECT_EQ(e.host, c.host) << c.entry;
    EXPECT_EQ(e.port, c.port) << c.entry;
  }
}

}  // namespace
