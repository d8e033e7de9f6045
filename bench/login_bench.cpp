// The time from starting a connection to the server's welcome, with a SASL
// PLAIN login beside plain registration against the same scripted server on
// loopback. The login costs two round trips more; the figure shows what
// they add to a whole registration.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <string>

#include "conversation/msg_ring.h"
#include "conversation/history.h"
#include "conversation/registry.h"
#include "irc/connection.h"
#include "support/login_server.h"

namespace {

void set_up_program() {
  static bool done = false;
  if (done) return;
  done = true;
  init_msg_bfrs();
  init_cmd_buf();
  add_nick_corr("");
  // The ident responder is not measured: it counts as running.
  ident_thread_id = 1;
}

void write_settings(const LoginServer& server, const std::string& keys) {
  FILE* f = std::fopen("quorvi.ini", "w");
  if (f == nullptr) return;
  const std::string text = "server=127.0.0.1\nport=" + server.port_text() +
                           "\nnickname=quorvi\nuserid=qv\nrealname=Quorvi Bench\n" + keys;
  std::fputs(text.c_str(), f);
  std::fclose(f);
}

// Only the registration counts, not the ending of the connection after it.
void register_once(benchmark::State& state, LoginServer& server) {
  lastconntime = 0;
  connection.registered_at = 0;
  const auto start = std::chrono::steady_clock::now();
  auto_server_connect();
  if (!server.accept() ||
      !process_events_until([] { return connection.registered_at.load() != 0; }, 5000))
    state.SkipWithError("no welcome");
  state.SetIterationTime(
      std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
  stop_reader();
  wait_reader_stopped(5000);
}

void BM_Register(benchmark::State& state, const std::string& keys) {
  set_up_program();
  LoginServer server(LoginScript{});
  write_settings(server, keys);
  for (auto _ : state) register_once(state, server);
}
BENCHMARK_CAPTURE(BM_Register, plain, std::string())->UseManualTime()->Repetitions(5);
BENCHMARK_CAPTURE(BM_Register, sasl_plain,
                  std::string("sasl_mechanism=PLAIN\nsasl_user=alice\nsasl_password=s3cret\n"))
    ->UseManualTime()
    ->Repetitions(5);

}  // namespace

int main(int argc, char** argv) {
  if (!platform_init(argc, argv)) return 1;
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
