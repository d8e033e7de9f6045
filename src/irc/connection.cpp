#include "irc/connection.h"

#include <array>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <memory>
#include <mutex>
#include <string_view>
#include <vector>

#include "common/text.h"
#include "conversation/messages.h"
#include "conversation/output.h"
#include "conversation/program_state.h"
#include "conversation/registry.h"
#include "irc/dispatch.h"
#include "irc/ident.h"
#include "irc/interpreter.h"
#include "irc/registration.h"
#include "settings/settings_file.h"

namespace {

// One reader thread's life. A reader that has been told to stop may still
// be finishing while the next one starts, so each keeps its own state.
struct ReaderSession {
  std::mutex mutex;
  std::condition_variable wake;
  int id = 0;         // set by the starter once read_thread_id holds it
  bool stop = false;  // the end is wanted: leave quietly
  SOCKET sock = 0;    // the socket being connected or read, for stop_reader
};

std::mutex g_current_mutex;
// The reader stop_reader ends. A reader may outlive main (threads end with
// the process), so this is never destroyed at exit.
std::shared_ptr<ReaderSession>& g_current = *new std::shared_ptr<ReaderSession>();
std::atomic<int> g_live_readers{0};
thread_local ReaderSession* tl_session = nullptr;

bool stop_wanted(ReaderSession* session) {
  if (session == nullptr) return false;
  std::lock_guard<std::mutex> lock(session->mutex);
  return session->stop;
}

void general_line(const std::string& text) {
  print_msg(0, nick_corr_head.load(), text);
}

// Hands a fresh socket to the session so stop_reader can abort a pending
// connect or receive. False when the end is already wanted.
bool adopt_socket(ReaderSession* session, SOCKET s) {
  if (session == nullptr) return true;
  std::lock_guard<std::mutex> lock(session->mutex);
  if (session->stop) return false;
  session->sock = s;
  return true;
}

void release_socket(ReaderSession* session) {
  if (session == nullptr) return;
  std::lock_guard<std::mutex> lock(session->mutex);
  session->sock = 0;
}

// Waits `ms` before connecting; false when the end was asked for.
bool throttle(ReaderSession* session, int ms = kThrottleMs) {
  if (session == nullptr) {
    sleep_ms(ms);
    return true;
  }
  std::unique_lock<std::mutex> lock(session->mutex);
  return !session->wake.wait_for(lock, std::chrono::milliseconds(ms),
                                 [session] { return session->stop; });
}

// The general window's title names the server, and says while the link to
// it is encrypted. Posted, so it lands after the starter's own title.
void show_encryption(bool on) {
  const int was = connection.encrypted.exchange(on ? 1 : 0);
  if (was == (on ? 1 : 0)) return;
  nick_corr* const head = nick_corr_head.load();
  if (head != nullptr)
    post_text(head->hwnd.load(), UM_SETTITLE, kTitleWhole, szServ.get() + (on ? " (TLS)" : ""));
}

// The loss path, or a quiet end when the end was wanted. The socket is
// closed here and nowhere else.
void lose_connection(SOCKET s, long result) {
  ReaderSession* session = tl_session;
  bool quiet = false;
  if (session != nullptr) {
    std::lock_guard<std::mutex> lock(session->mutex);
    quiet = session->stop;
    session->sock = 0;
  }
  if (!quiet) {
    general_line(
        strfmt("Error %i on socket receive, closing connection \n", static_cast<int>(result)));
    server_connected = 0;
    if (session != nullptr) {
      int mine = session->id;
      read_thread_id.compare_exchange_strong(mine, 0);
    } else {
      read_thread_id = 0;
    }
    post(hwndFrame, UM_SERVER_LOST, kParamNotRead, 0);
  }
  show_encryption(false);
  if (s > 0) sock_close(s);
}

// The reader's end of frame_server_lines: receives from the server socket
// and dispatches each line unless the end is wanted.
class ReaderStream {
 public:
  explicit ReaderStream(SOCKET s) : sock_(s) {}

  void run() {
    frame_server_lines([this](char* buffer, std::size_t* size) { return receive(buffer, size); },
                       [this](std::string line) { return dispatch(std::move(line)); });
  }

 private:
  bool receive(char* buffer, std::size_t* size) {
    return recv_from_server(sock_, buffer, size) == 0;
  }

  bool dispatch(std::string line) {
    if (stop_wanted(tl_session)) {
      lose_connection(sock_, 0);  // quiet: closes the socket only
      return false;
    }
    parse_msg(std::move(line));
    return true;
  }

  SOCKET sock_;
};

void run_reader(ReaderSession* session) {
  if (session != nullptr) {
    // The starter records the id first: the registration lines must find
    // the program connected.
    std::unique_lock<std::mutex> lock(session->mutex);
    session->wake.wait(lock, [session] { return session->id != 0 || session->stop; });
    if (session->stop) return;
  }
  isontime = 0;
  lasting_failure = 0;
  connection.registered_at = 0;
  if (const int wait = connection.next_wait.exchange(-1); wait >= 0) {
    if (wait > 0 && !throttle(session, wait * 1000)) return;
  } else if (clock_seconds() - lastconntime.load() < kThrottleSeconds && !throttle(session)) {
    return;
  }
  lastconntime = clock_seconds();

  const SOCKET s = connect_to_server(szServ.get(), szPort.get());
  if (session != nullptr) {
    std::lock_guard<std::mutex> lock(session->mutex);
    if (session->stop) {
      session->sock = 0;
      if (s > 0) sock_close(s);
      return;
    }
    server_sock = s;
  } else {
    server_sock = s;
  }

  if (s > 0) begin_registration(nick_corr_head.load(), read_login_settings(), s);
  // A failed attempt leaves s negative: the first receive fails and the
  // attempt ends through the loss path, as a lost connection does.
  ReaderStream(s).run();
  end_registration();
}

}  // namespace

// A line is joined across at most two receives, and the join never grows
// past kJoinMax bytes.
void frame_server_lines(const std::function<bool(char* buffer, std::size_t* size)>& receive,
                        const std::function<bool(std::string line)>& dispatch) {
  std::array<char, kRecvBufferSize> buffer{};
  std::size_t size = 0;
  if (!receive(buffer.data(), &size)) return;
  std::size_t pos = 0;
  // After an over-long line has been dispatched in its cut form, its
  // remainder up to the next line feed is dropped rather than shown as
  // lines of their own.
  bool discarding = false;
  for (;;) {
    const std::string_view chunk(buffer.data(), size);
    if (discarding) {
      const auto lf = chunk.find('\n', pos);
      discarding = lf == std::string_view::npos;
      pos = discarding ? size : lf + 1;
    } else if (const auto lf = chunk.find('\n', pos); lf != std::string_view::npos) {
      if (!dispatch(std::string(chunk.substr(pos, lf - pos)))) return;
      pos = lf + 1;
    } else {
      std::string joined(chunk.substr(pos));
      if (!receive(buffer.data(), &size)) return;
      const std::string_view next(buffer.data(), size);
      const auto lf2 = next.find('\n');
      joined.append(lf2 == std::string_view::npos ? next : next.substr(0, lf2));
      pos = lf2 == std::string_view::npos ? size : lf2 + 1;
      if (joined.size() > kJoinMax) {
        joined.resize(cut_utf8(joined, kJoinMax).size());
        discarding = lf2 == std::string_view::npos;
      }
      if (!dispatch(std::move(joined))) return;
    }
    if (pos >= size) {
      if (!receive(buffer.data(), &size)) return;
      pos = 0;
    }
  }
}

bool reader_stopping_on_this_thread() {
  return stop_wanted(tl_session);
}

namespace {

std::string setting_or_empty(const char* key) {
  std::string value;
  if (read_ini(key, value) != 1 || value == " ") value.clear();
  return value;
}

// The TLS handshake on a connected socket; false after telling why.
bool start_tls(SOCKET s, const std::string& host, ReaderSession* session) {
  TlsClientOptions options;
  options.host_name = host;
  // tls_verify is on unless it says "no": a typo never turns it off.
  std::string verify;
  options.verify = read_ini("tls_verify", verify) != 1 || !iequals_ascii(verify, "no");
  options.ca_file = setting_or_empty("tls_ca_file");
  options.client_cert = setting_or_empty("tls_client_cert");
  std::string error;
  if (sock_start_tls(s, options, &error) == 0) return true;
  // Never falls back to clear text: this attempt ends here.
  if (!stop_wanted(session)) {
    // A certificate that is not trusted now will not be trusted in a minute.
    if (error.rfind("TLS: certificate", 0) == 0) lasting_failure = 1;
    general_line(error + "\n");
  }
  return false;
}

}  // namespace

int connect_to_server(const std::string& host, const std::string& port) {
  general_line(strfmt("Connecting to server %s %s\n", host.c_str(), port.c_str()));
  const std::vector<NetAddress> addresses = resolve_host_all(host);
  if (addresses.empty()) {
    general_line("Server name not found\n");
    return -1;
  }
  ReaderSession* const session = tl_session;
  const auto port_number = static_cast<std::uint16_t>(leading_decimal(port));
  SOCKET s = -1;
  bool had_socket = false;
  for (std::size_t i = 0; i < addresses.size() && s < 0; ++i) {
    const SOCKET attempt = sock_create_for(addresses[i]);
    // A host without IPv6 cannot make a socket for an IPv6 address: the
    // next address may still do.
    if (attempt < 0) continue;
    had_socket = true;
    if (!adopt_socket(session, attempt)) {
      sock_close(attempt);
      return -3;
    }
    const int result = sock_connect_within(attempt, addresses[i], port_number, kConnectTimeoutMs);
    if (result == 0) {
      s = attempt;
      break;
    }
    const bool quiet = stop_wanted(session);
    if (!quiet && result == -1) psock_errno("Connect()");
    release_socket(session);
    sock_close(attempt);
    if (quiet) return -3;
    if (i + 1 < addresses.size())
      general_line(strfmt("Connect to %s %s, trying %s\n",
                          net_address_text(addresses[i]).c_str(),
                          result == -2 ? "timed out" : "failed",
                          net_address_text(addresses[i + 1]).c_str()));
  }
  if (!had_socket) {
    psock_errno("Socket()");
    general_line("Couldn't get socket\n");
    return -2;
  }
  if (s < 0) {
    general_line("Connect to server failed\n");
    return -3;
  }
  if (use_tls.load() != 0) {
    if (!start_tls(s, host, session)) {
      release_socket(session);
      sock_close(s);
      return -3;
    }
    show_encryption(true);
  }
  // Each line goes out in one send already; without this a line sent right
  // after another (registration, a login step) waits for the server's
  // acknowledgement of the first.
  sock_set_nodelay(s);
  server_connected = 1;
  return s;
}

bool tls_wanted_by_settings() {
  std::string value;
  return read_ini("tls", value) == 1 && iequals_ascii(value, "yes");
}

int recv_from_server(SOCKET s, char* buffer, std::size_t* received) {
  std::memset(buffer, 0, kRecvBufferSize);
  const long result = sock_recv(s, buffer, kRecvMax);
  if (result > 0) {
    if (received != nullptr) *received = static_cast<std::size_t>(result);
    return 0;
  }
  if (received != nullptr) *received = 0;
  lose_connection(s, result);
  return -1;
}

int recv_from_server(SOCKET s, char* buffer) {
  return recv_from_server(s, buffer, nullptr);
}

void read_thread() {
  if (tl_session != nullptr) {
    run_reader(tl_session);
    return;
  }
  // Run without a starter: this reader cannot be stopped quietly.
  ReaderSession local;
  local.id = read_thread_id.load();
  tl_session = &local;
  run_reader(&local);
  tl_session = nullptr;
}

int start_reader() {
  auto session = std::make_shared<ReaderSession>();
  {
    std::lock_guard<std::mutex> lock(g_current_mutex);
    g_current = session;
  }
  ++g_live_readers;
  const int id = start_thread([session] {
    tl_session = session.get();
    run_reader(session.get());
    tl_session = nullptr;
    {
      std::lock_guard<std::mutex> lock(g_current_mutex);
      if (g_current == session) g_current.reset();
    }
    --g_live_readers;
  });
  if (id == 0) {
    --g_live_readers;
    std::lock_guard<std::mutex> lock(g_current_mutex);
    if (g_current == session) g_current.reset();
    return 0;
  }
  read_thread_id = id;
  {
    std::lock_guard<std::mutex> lock(session->mutex);
    session->id = id;
  }
  session->wake.notify_all();
  return id;
}

void stop_reader() {
  std::shared_ptr<ReaderSession> session;
  {
    std::lock_guard<std::mutex> lock(g_current_mutex);
    session = std::move(g_current);
  }
  if (session != nullptr) {
    {
      std::lock_guard<std::mutex> lock(session->mutex);
      session->stop = true;
      // Wakes a pending connect or receive; the reader closes the socket.
      if (session->sock > 0) sock_shutdown(session->sock);
    }
    session->wake.notify_all();
  }
  // Only after the flag: a reader that finds itself disconnected also
  // finds that its end was wanted, and says nothing.
  server_connected = 0;
  read_thread_id = 0;
  // Whoever ended the connection wants no wait before the next one.
  connection.next_wait = -1;
  if (on_main_thread()) connection.governor.reset();
}

bool wait_reader_stopped(int timeout_ms) {
  return process_events_until([] { return g_live_readers.load() == 0; }, timeout_ms);
}

void auto_server_connect() {
  nick_corr* const head = nick_corr_head.load();
  std::string list;
  read_ini("server", list);
  std::vector<std::string_view> servers;
  std::size_t pos = 0;
  for (std::string_view word = next_word(list, pos); !word.empty(); word = next_word(list, pos))
    servers.push_back(word);
  if (servers.empty()) {
    print_user_msg(0, head, "No server configured: add one in Setup\n");
    return;
  }
  // Positions are 1-based; past the end (or at the start) the list begins
  // again with its first server.
  if (cur_server_index < 1 || cur_server_index > static_cast<int>(servers.size()))
    cur_server_index = 1;
  const std::string_view entry = servers[static_cast<std::size_t>(cur_server_index - 1)];
  ++cur_server_index;

  auto read_field = [](const char* key, SharedText& target, std::size_t max) {
    std::string value;
    read_ini(key, value);
    target.set(cut_utf8(value, max));
  };
  read_field("port", szPort, kFieldMax);
  const ServerEntry server = split_server_entry(entry, szPort.get());
  // A host name may be as long as names get: a cut one reaches nobody.
  szServ.set(cut_utf8(server.host, kHostMax));
  szPort.set(cut_utf8(server.port, kFieldMax));
  read_field("realname", szUser, 515);
  read_field("userid", szUserid, kFieldMax);
  read_field("nickname", MyCurNick, kFieldMax);
  szUserid.set(user_id_or_default(szUserid.get()));
  use_tls = tls_wanted_by_settings() ? 1 : 0;

  start_connection();
}

void reconnect_after_loss() {
  std::string backoff;
  if (read_ini("reconnect_backoff", backoff) == 1 && iequals_ascii(backoff, "yes")) {
    const int wait = connection.governor.after_loss(
        clock_seconds(), connection.registered_at.load(), lasting_failure.load() != 0);
    connection.next_wait = wait;
    print_msg(0, nick_corr_head.load(), strfmt("Reconnecting in %d s\n", wait));
  }
  auto_server_connect();
}

ServerEntry split_server_entry(std::string_view entry, const std::string& port) {
  if (entry.size() > 2 && entry.front() == '[') {
    const auto close = entry.find(']');
    if (close != std::string_view::npos) {
      const std::string_view after = entry.substr(close + 1);
      std::string host(entry.substr(1, close - 1));
      if (after.empty()) return {std::move(host), port};
      if (after.size() > 1 && after.front() == ':')
        return {std::move(host), std::string(after.substr(1))};
    }
  }
  return {std::string(entry), port};
}

void start_connection() {
  if (ident_thread_id.load() == 0) start_ident_responder();
  if (read_thread_id.load() != 0) return;
  nick_corr* const head = nick_corr_head.load();
  if (start_reader() != 0 && head != nullptr) set_window_text(head->hwnd, szServ.get());
}

void rejoin_channels() {
  nick_corr* const head = nick_corr_head.load();
  for (nick_corr* rec = head; rec != nullptr; rec = rec->next.load()) {
    if (is_channel_name(rec->name) && rec->hwnd.load() != 0)
      write_to_server(head, "/JOIN " + rec->name);
  }
}
