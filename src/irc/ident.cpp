#include "irc/ident.h"

#include <atomic>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>

#include "common/text.h"
#include "irc/connection.h"
#include "platform/platform.h"

namespace {

// One receive asks for at most this many bytes; a NUL always follows them.
constexpr std::size_t kQueryMax = 513;
// The reply buffer holds 516 characters with its terminator.
constexpr std::size_t kReplyMax = 515;

// What a stop request needs to reach a responder: its sockets, and a flag
// it checks after each blocking call so a stop that comes between two calls
// is not lost.
struct IdentRun {
  int thread_id = 0;
  std::atomic<bool> stopping{false};
  std::atomic<SOCKET> listener{0};
  std::atomic<SOCKET> client{0};
  std::atomic<std::uint16_t> port{0};
};

// Held while a responder is started and its id recorded, and while a
// responder clears the id: a responder that fails at once cannot clear the
// id before it has been set.
std::mutex run_mutex;
// The responder may outlive main (threads end with the process), so this
// record is never destroyed at exit.
std::shared_ptr<IdentRun>& current_run = *new std::shared_ptr<IdentRun>();

void report(const IdentRun& run, const char* prefix) {
  // A stop asked for is no failure worth a diagnostic.
  if (!run.stopping.load()) psock_errno(prefix);
}

// Serves one connection; false when the responder must end.
bool serve_client(const IdentRun& run, SOCKET client) {
  char query[kQueryMax + 1] = {};
  const long got = sock_recv(client, query, kQueryMax);
  // A client that closes without asking ends the responder.
  if (got <= 0) return false;
  const std::string reply =
      ident_answer(std::string_view(query, static_cast<std::size_t>(got)), szUserid.get());
  if (!reply.empty()) sock_send(client, reply);
  return !run.stopping.load();
}

// Listens and serves until a socket call fails; every socket is closed by
// its guard on the way out, before the id is cleared.
void serve(IdentRun& run, std::uint16_t port) {
  // Every local address of both families: the server may reach us over
  // IPv6 as well as IPv4. What fails here is nearly always the port.
  SocketGuard listener(sock_listen_any(port, 1));
  if (listener.get() < 0) {
    report(run, "Bind()");
    return;
  }
  std::uint16_t bound = 0;
  sock_local_addr(listener.get(), nullptr, &bound);
  run.listener = listener.get();
  run.port = bound;
  if (run.stopping.load()) return;
  for (;;) {
    SocketGuard client(sock_accept(listener.get()));
    if (client.get() < 0) {
      report(run, "Accept()");
      return;
    }
    run.client = client.get();
    if (run.stopping.load() || !serve_client(run, client.get())) return;
  }
}

}  // namespace

namespace {

// "<query> : USERID : UNIX : <user id>\r\n", the query being the text up to
// its first CR (leading CRs skipped). Empty when there is no query text.
std::string ident_reply(std::string_view received, const std::string& userid) {
  const auto start = received.find_first_not_of('\r');
  if (start == std::string_view::npos) return {};
  std::string_view query = received.substr(start);
  query = query.substr(0, query.find('\r'));
  const std::string tail = " : USERID : UNIX : " + userid + "\r\n";
  // An over-long query is shortened so the reply still fits and still ends
  // in the user id and CR LF.
  const std::size_t room = tail.size() < kReplyMax ? kReplyMax - tail.size() : 0;
  return std::string(cut_utf8(query, room)) + tail;
}

}  // namespace

std::string ident_answer(std::string_view received, const std::string& userid) {
  // The query is read as a C string: a NUL ends it.
  received = received.substr(0, received.find('\0'));
  if (received.size() <= 2) return {};
  return ident_reply(received, std::string(cut_utf8(userid, kFieldMax)));
}

void ident_thread(std::uint16_t port) {
  std::shared_ptr<IdentRun> run;
  {
    // Waits for the starter to record the id.
    std::lock_guard<std::mutex> lock(run_mutex);
    run = current_run;
  }
  if (!run) run = std::make_shared<IdentRun>();
  serve(*run, port);
  std::lock_guard<std::mutex> lock(run_mutex);
  run->port = 0;
  int expected = run->thread_id;
  ident_thread_id.compare_exchange_strong(expected, 0);
  if (current_run == run) current_run.reset();
}

void start_ident_responder() {
  start_ident_responder_on(kIdentPort);
}

void start_ident_responder_on(std::uint16_t port) {
  std::lock_guard<std::mutex> lock(run_mutex);
  auto run = std::make_shared<IdentRun>();
  current_run = run;
  run->thread_id = start_thread([port] { ident_thread(port); });
  if (run->thread_id == 0) current_run.reset();
  ident_thread_id = run->thread_id;
}

std::uint16_t ident_listening_port() {
  std::lock_guard<std::mutex> lock(run_mutex);
  return current_run ? current_run->port.load() : 0;
}

void stop_ident_responder() {
  std::shared_ptr<IdentRun> run;
  {
    std::lock_guard<std::mutex> lock(run_mutex);
    run = current_run;
  }
  if (!run) return;
  run->stopping = true;
  sock_shutdown(run->listener.load());
  sock_shutdown(run->client.load());
}

bool wait_ident_stopped(int timeout_ms) {
  for (int waited = 0; ident_thread_id.load() != 0; waited += 5) {
    if (waited >= timeout_ms) return false;
    sleep_ms(5);
  }
  return true;
}
