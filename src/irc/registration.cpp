/*
 * Runs a connection's login around a LoginRun that the reader thread and a watcher thread share.
 * begin_registration sends the run's first lines, then NICK and USER, and keeps the session in the
 * reader's thread-local slot. It starts the watcher while a reply is owed. The login_on_* calls on
 * that thread record each reply's time under the session's mutex and carry out the run's actions,
 * and the watcher reports no answer once the answer time passes. end_registration, on the same
 * thread, marks the session over and wakes the watcher.
 */
#include "irc/registration.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>

#include "common/text.h"
#include "conversation/output.h"
#include "conversation/registry.h"
#include "irc/connection.h"
#include "irc/interpreter.h"
#include "irc/login_run.h"
#include "settings/settings_file.h"

namespace {

// The default time allowed between answers, in milliseconds; set_login_answer_time_ms changes it
// for every session.
constexpr int kAnswerTimeMs = 30000;
std::atomic<int> g_answer_time_ms{kAnswerTimeMs};

// One connection's login, shared by its reader and the watcher that ends a
// login the server leaves unanswered.
struct LoginSession {
  LoginSession(const LoginSettings& settings, SOCKET socket)
      : run(settings, secure_random_bytes), sock(socket) {}

  std::mutex mutex;
  std::condition_variable wake;
  LoginRun run;
  const SOCKET sock;
  nick_corr* head = nullptr;
  bool over = false;  // the connection has ended
  std::chrono::steady_clock::time_point last_answer = std::chrono::steady_clock::now();
};

// Only the thread that called begin_registration sees the session; on any other thread on_reply
// returns false.
thread_local std::shared_ptr<LoginSession> tl_login;

// A missing key and a key with an empty value both read as " ".
std::string setting(const char* key) {
  std::string value;
  // A value made only of blanks also counts as unset and gives an empty string.
  if (read_ini(key, value) != 1 || value.find_first_not_of(' ') == std::string::npos) return {};
  return value;
}

// Called with the session's lock held.
void perform(LoginSession& session, LoginActions actions) {
  for (const std::string& line : actions.send) send_protocol_line(line, session.sock);
  for (std::string& line : actions.show) print_msg(0, session.head, std::move(line));
  // The sends run first, so the QUIT leaves before the shutdown.
  if (actions.end_connection) {
    lasting_failure = 1;
    // The QUIT is already on its way; the reader then sees the end.
    sock_shutdown(session.sock);
  }
}

// After a timeout, the deadline is checked again using last_answer and the answer time as they are
// now, because a reply can move it. At 30000 ms, a reply at 10 s moves the deadline from 30 s to
// 40 s. on_no_answer ends the run, so the next pass returns.
void watch(const std::shared_ptr<LoginSession>& session) {
  std::unique_lock<std::mutex> lock(session->mutex);
  for (;;) {
    if (session->over || !session->run.waiting()) return;
    const auto deadline =
        session->last_answer + std::chrono::milliseconds(g_answer_time_ms.load());
    if (session->wake.wait_until(lock, deadline) == std::cv_status::timeout &&
        std::chrono::steady_clock::now() >= session->last_answer +
                                                 std::chrono::milliseconds(g_answer_time_ms.load()))
      perform(*session, session->run.on_no_answer());
  }
}

// Copies the session pointer so the session lives through the call. Returns false when this thread
// has no session or no SASL is asked, and true without doing anything once the session is over.
// Any other reply moves last_answer, and the watcher is woken after the lock drops so it
// recomputes its deadline.
template <typename Step>
bool on_reply(Step step) {
  const std::shared_ptr<LoginSession> session = tl_login;
  if (!session) return false;
  bool taken = true;
  {
    std::lock_guard<std::mutex> lock(session->mutex);
    if (!session->run.uses_sasl()) return false;
    if (session->over) return true;
    session->last_answer = std::chrono::steady_clock::now();
    LoginActions actions = step(session->run);
    taken = actions.taken;
    perform(*session, std::move(actions));
  }
  session->wake.notify_all();
  return taken;
}

}  // namespace

LoginSettings read_login_settings() {
  LoginSettings login;
  login.server_password = setting("server_password");
  login.sasl_mechanism = setting("sasl_mechanism");
  // Uppercased, so the comparison with "EXTERNAL" and the AUTHENTICATE line always see one
  // spelling.
  for (char& c : login.sasl_mechanism) c = upper_ascii(c);
  login.sasl_user = setting("sasl_user");
  login.sasl_password = setting("sasl_password");
  login.sasl_required = iequals_ascii(setting("sasl_required"), "yes");
  return login;
}

void begin_registration(nick_corr* head, const LoginSettings& login, SOCKET sock) {
  auto session = std::make_shared<LoginSession>(login, sock);
  session->head = head;
  {
    std::lock_guard<std::mutex> lock(session->mutex);
    perform(*session, session->run.start());
  }
  write_to_server(head, "/NICK " + MyCurNick.get());
  write_to_server(head,
                  strfmt("/USER %s host server :%s", szUserid.get().c_str(), szUser.get().c_str()));
  tl_login = session;
  bool waiting = false;
  {
    std::lock_guard<std::mutex> lock(session->mutex);
    waiting = session->run.waiting();
  }
  // Only a run with a mechanism is still waiting at this point; the watcher holds its own pointer
  // to the session.
  if (waiting) start_thread([session] { watch(session); });
}

void end_registration() {
  // Clears this thread's slot, so later replies on this thread are no longer the login's.
  const std::shared_ptr<LoginSession> session = std::move(tl_login);
  if (!session) return;
  {
    std::lock_guard<std::mutex> lock(session->mutex);
    session->over = true;
  }
  session->wake.notify_all();
}

bool login_on_cap(std::string_view rest) {
  return on_reply([rest](LoginRun& run) { return run.on_cap(protocol_params(rest)); });
}

bool login_on_authenticate(std::string_view rest) {
  const auto params = protocol_params(rest);
  const std::string_view argument = params.empty() ? std::string_view() : params.front();
  return on_reply([argument](LoginRun& run) { return run.on_authenticate(argument); });
}

bool login_on_numeric(int code, std::string_view rest) {
  return on_reply(
      [code, rest](LoginRun& run) { return run.on_numeric(code, protocol_params(rest)); });
}

// Tests the second word: ":srv 904 nick :failed" has "904 " after the first blank, which falls
// inside 900 to 908.
bool is_login_reply(std::string_view line) {
  const auto blank = line.find(' ');
  if (blank == std::string_view::npos || line.size() < blank + 5) return false;
  const std::string_view code = line.substr(blank + 1, 4);
  return code[0] == '9' && code[1] == '0' && code[2] >= '0' && code[2] <= '8' && code[3] == ' ';
}

void note_server_error(std::string_view command, std::string_view text) {
  // 464 is the password mismatch reply. Otherwise a ban word in the ASCII-lowercased text counts,
  // so "You are BANNED" matches "banned".
  if (command == "464") {
    lasting_failure = 1;
    return;
  }
  static constexpr std::string_view kBanWords[] = {"k-line", "kline", "g-line", "gline",
                                                   "z-line", "zline", "d-line", "banned"};
  std::string lower(text);
  for (char& c : lower) c = lower_ascii(c);
  for (std::string_view word : kBanWords)
    if (lower.find(word) != std::string::npos) lasting_failure = 1;
}

// A leading ":prefix" word is skipped. word points into line, so its offset plus its size marks
// the end of the kept part: "PASS xyz" gives "PASS *".
std::optional<std::string> masked_login_line(std::string_view line) {
  std::size_t pos = 0;
  std::string_view word = next_word(line, pos);
  if (!word.empty() && word.front() == ':') word = next_word(line, pos);
  if (!iequals_ascii(word, "AUTHENTICATE") && !iequals_ascii(word, "PASS")) return std::nullopt;
  const auto end = static_cast<std::size_t>(word.data() - line.data()) + word.size();
  return std::string(line.substr(0, end)) + " *";
}

void set_login_answer_time_ms(int ms) {
  g_answer_time_ms = ms;
}
