/*
 * Plays the server side of IRC registration for one accepted client at a time. accept wraps the
 * socket in a LineSocket whose callback hands each received line to on_line on the receiving
 * thread; on_line records it, tracks NICK, USER and CAP, and passes AUTHENTICATE to authenticate,
 * which joins payload pieces and gives the decoded payload to finish_exchange. After every line
 * welcome_if_ready sends 001 and 376 once registration may end. The per-client State is shared
 * between that callback and the LoginServer, which reads it under its own mutex for received() and
 * logged_in().
 */
#include "support/login_server.h"

#include <atomic>
#include <mutex>
#include <thread>

#include "common/base64.h"
#include "platform/platform.h"

struct LoginServer::State {
  // Every reply gets the server prefix, so "904 alice :..." goes out as ":irc.login.test 904 alice
  // :...".
  void reply(const std::string& line) {
    // A line can come in before the socket's owner has recorded it.
    LineSocket* socket = nullptr;
    while ((socket = client.load()) == nullptr) std::this_thread::yield();
    socket->send_line(":irc.login.test " + line);
  }

  // Stored by accept just after the socket is made; reply spins on it until then.
  std::atomic<LineSocket*> client{nullptr};
  std::mutex lines_mutex;
  std::vector<std::string> lines;  // as they came, before any reply
  std::atomic<bool> logged_in{false};
  std::string nick;
  bool user = false;
  bool negotiating = false;  // between CAP LS and CAP END
  bool welcomed = false;
  std::string mechanism;
  std::string pending;  // AUTHENTICATE pieces of one payload
  // 0 before the client-first message, 1 after the server-first reply, 2 after the server
  // signature; the step after that only accepts an empty payload.
  int scram_step = 0;
  // The client-first message without its GS2 header, the server-first message sent back, and the
  // salted password; step 1 rebuilds the auth message from the first two.
  std::string scram_first_bare, scram_server_first, scram_salted;
};

namespace {

constexpr const char* kSalt = "quorvi-test-salt";
constexpr int kIterations = 4096;

// Returns what follows "key=" in the first comma-separated part starting with it, or "" when none
// does. For "n,,n=alice,r=abc" and 'r' it skips "n", "" and "n=alice" and returns "abc"; the loop
// runs until pos passes the end, so an empty last part is checked too.
std::string attribute(const std::string& message, char key) {
  const std::string prefix = std::string(1, key) + "=";
  std::size_t pos = 0;
  while (pos <= message.size()) {
    auto comma = message.find(',', pos);
    if (comma == std::string::npos) comma = message.size();
    const std::string part = message.substr(pos, comma - pos);
    if (part.rfind(prefix, 0) == 0) return part.substr(2);
    pos = comma + 1;
  }
  return {};
}

}  // namespace

LoginServer::LoginServer(LoginScript script)
    : script_(std::move(script)) {}

// The socket is moved out under the lock and destroyed at the end of the function, after the lock
// is released.
LoginServer::~LoginServer() {
  std::unique_ptr<LineSocket> client;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    client = std::move(client_);
  }
}

bool LoginServer::accept(int timeout_ms) {
  const SOCKET s = server_.accept_client(timeout_ms);
  if (s < 0) return false;
  // A server writes its replies at once, as real servers flush a whole
  // burst in one write: no line waits for the client's acknowledgement.
  sock_set_nodelay(s);
  // The client's first lines may already be on their way.
  auto state = std::make_shared<State>();
  // The State goes into the callback by shared_ptr, so it lives as long as the socket can call
  // on_line, even after a later accept replaces state_.
  auto client = std::make_unique<LineSocket>(
      s, [this, state](const std::string& line) { on_line(*state, line); });
  // Stored only once the socket exists; replies to lines already arriving wait in reply for this
  // store.
  state->client = client.get();
  std::lock_guard<std::mutex> lock(mutex_);
  state_ = std::move(state);
  client_ = std::move(client);
  return true;
}

// The shared pointer is copied under mutex_, then the lines under the State's own lock, so the two
// locks are never held together.
std::vector<std::string> LoginServer::received() const {
  std::shared_ptr<State> state;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    state = state_;
  }
  if (!state) return {};
  std::lock_guard<std::mutex> lock(state->lines_mutex);
  return state->lines;
}

bool LoginServer::wait_line(const std::string& needle, int timeout_ms) {
  LineSocket* client = nullptr;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    client = client_.get();
  }
  // The wait runs without mutex_, so received() and logged_in() stay usable while a test waits.
  return client != nullptr && client->wait_line(needle, timeout_ms).has_value();
}

bool LoginServer::wait_closed(int timeout_ms) {
  LineSocket* client = nullptr;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    client = client_.get();
  }
  return client != nullptr && client->wait_closed(timeout_ms);
}

bool LoginServer::logged_in() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return state_ && state_->logged_in.load();
}

void LoginServer::welcome_if_ready(State& st) {
  // Welcomes once, when a NICK and a USER have both arrived and no CAP negotiation is open. Under
  // Cap::Unknown or Cap::Silent negotiating is never set, so NICK and USER alone bring 001 and
  // 376.
  if (st.welcomed || st.negotiating || st.nick.empty() || !st.user) return;
  st.welcomed = true;
  st.reply("001 " + st.nick + " :Welcome to the login test network " + st.nick);
  st.reply("376 " + st.nick + " :End of MOTD command");
}

void LoginServer::on_line(State& st, const std::string& line) {
  {
    std::lock_guard<std::mutex> lock(st.lines_mutex);
    // Recorded before anything is handled, so received() shows lines that get no reply as well.
    st.lines.push_back(line);
  }
  // The command is the text before the first space and rest the text after it: "CAP END" gives
  // "CAP" and "END", a bare "USER" gives an empty rest.
  const auto blank = line.find(' ');
  const std::string command = line.substr(0, blank);
  const std::string rest = blank == std::string::npos ? "" : line.substr(blank + 1);
  if (command == "NICK") {
    st.nick = rest;
  } else if (command == "USER") {
    st.user = true;
  } else if (command == "CAP" && rest.rfind("LS", 0) == 0) {
    if (script_.cap == LoginScript::Cap::Unknown) {
      st.reply("421 * CAP :Unknown command");
      return;
    }
    if (script_.cap == LoginScript::Cap::Silent) return;
    st.negotiating = true;
    // Two lines, as servers with long listings send them.
    st.reply("CAP * LS * :away-notify account-notify");
    st.reply("CAP * LS :" + script_.offered);
  } else if (command == "CAP" && rest.rfind("REQ", 0) == 0) {
    // Every CAP REQ is answered for sasl alone, whatever it asked for.
    st.reply(std::string("CAP * ") + (script_.refuse_sasl_cap ? "NAK" : "ACK") + " :sasl");
  } else if (command == "CAP" && rest == "END") {
    st.negotiating = false;
  } else if (command == "AUTHENTICATE") {
    authenticate(st, rest);
  }
  // Runs after each line, so a CAP END or a late USER can be the line that completes registration.
  welcome_if_ready(st);
}

void LoginServer::authenticate(State& st, const std::string& argument) {
  // With "silent" no AUTHENTICATE is answered, so the exchange never advances.
  if (script_.outcome == "silent") return;
  if (argument == "*") {
    st.reply("906 * :SASL authentication aborted");
    return;
  }
  // The first AUTHENTICATE names the mechanism; later ones carry base64 payload pieces.
  if (st.mechanism.empty()) {
    st.mechanism = argument;
    if (!script_.outcome.empty() && script_.outcome == "908") {
      st.reply("908 * PLAIN :are available SASL mechanisms");
      st.reply("904 * :SASL authentication failed");
      return;
    }
    st.reply("AUTHENTICATE +");
    return;
  }
  // "+" alone adds nothing: it stands for an empty payload, or ends a payload whose last piece was
  // exactly 400 characters.
  if (argument != "+") st.pending += argument;
  // A 400-character piece means more follow, so decoding waits for a shorter piece or "+"; 600
  // characters of base64 arrive as 400 then 200 and are decoded together at the second.
  if (argument.size() == 400) return;
  const auto payload = base64_decode(st.pending);
  st.pending.clear();
  // An undecodable payload becomes a fixed non-empty string, so EXTERNAL and the last SCRAM step
  // reject it.
  finish_exchange(st, payload.value_or("\x01invalid"));
}

void LoginServer::finish_exchange(State& st, const std::string& payload) {
  // Success needs the right credentials and an empty script outcome; otherwise the scripted
  // numeric, or 904, ends the exchange.
  auto done = [this, &st](bool ok) {
    if (ok && script_.outcome.empty()) {
      st.logged_in = true;
      st.reply("900 " + st.nick + " " + st.nick + "!u@h " + script_.user +
            " :You are now logged in as " + script_.user);
      st.reply("903 " + st.nick + " :SASL authentication successful");
    } else {
      st.reply((script_.outcome.empty() ? std::string("904") : script_.outcome) + " " + st.nick +
            " :SASL authentication failed");
    }
  };
  if (st.mechanism == "PLAIN") {
    // Authorization id, authentication id and password separated by NUL bytes, both ids being the
    // script's user.
    const std::string expected = script_.user + '\0' + script_.user + '\0' + script_.password;
    done(payload == expected);
  } else if (st.mechanism == "EXTERNAL") {
    // Succeeds only on an empty payload, that is "AUTHENTICATE +".
    done(payload.empty());
  } else if (st.mechanism == "SCRAM-SHA-256") {
    if (st.scram_step == 0) {
      st.scram_step = 1;
      // Drops the three-character GS2 header such as "n,,", keeping "n=...,r=..." for the auth
      // message.
      st.scram_first_bare = payload.substr(3);
      // The server nonce is the client's nonce with "srvnonce" appended, sent with the fixed salt
      // and iteration count.
      st.scram_server_first = "r=" + attribute(payload, 'r') + "srvnonce,s=" +
                              base64_encode(kSalt) + ",i=" + std::to_string(kIterations);
      st.scram_salted = pbkdf2_hmac_sha256(script_.password, kSalt, kIterations, 32);
      st.reply("AUTHENTICATE " + base64_encode(st.scram_server_first));
    } else if (st.scram_step == 1) {
      st.scram_step = 2;
      // Cuts off ",p=..." so the auth message holds the client-final message without its proof;
      // without ",p=" npos keeps the whole payload.
      const auto proof_at = payload.find(",p=");
      const std::string without_proof = payload.substr(0, proof_at);
      const std::string auth =
          st.scram_first_bare + "," + st.scram_server_first + "," + without_proof;
      const std::string client_key = hmac_sha256(st.scram_salted, "Client Key");
      // This signature is HMAC of the auth message keyed with H(ClientKey); XORing it into the
      // proof gives back the client key the client used, which must equal the one derived from the
      // script's password.
      const std::string signature = hmac_sha256(sha256_digest(client_key), auth);
      const std::string proof = base64_decode(attribute(payload, 'p')).value_or("");
      std::string recovered = proof;
      for (std::size_t i = 0; i < recovered.size() && i < signature.size(); ++i)
        recovered[i] ^= signature[i];
      if (recovered != client_key) {
        done(false);
        return;
      }
      const std::string server_signature =
          hmac_sha256(hmac_sha256(st.scram_salted, "Server Key"), auth);
      // The server signature goes back base64 inside "v=", and that whole message base64 again as
      // AUTHENTICATE's argument.
      st.reply("AUTHENTICATE " + base64_encode("v=" + base64_encode(server_signature)));
    } else {
      // The final step expects the client's empty reply to the server signature.
      done(payload.empty());
    }
  } else {
    // Any other mechanism name fails.
    done(false);
  }
}
