// DCC file transfer throughput over loopback: the program sending to itself
// (offer through a stand-in server connection, dcc_send_thread on one side,
// dcc_recv_thread on the other, files on both ends), beside a minimal
// stop-and-wait pair on plain sockets with the same block size and 4-byte
// acknowledgements, in memory. Both report bytes per second; the ratio of
// the two is the figure that matters.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "common/text.h"
#include "conversation/history.h"
#include "conversation/msg_ring.h"
#include "conversation/registry.h"
#include "dcc/dcc_common.h"
#include "dcc/dcc_recv.h"
#include "dcc/dcc_send.h"
#include "irc/connection.h"
#include "irc/dcc_offer.h"

namespace {

constexpr std::uint32_t kLoopback = 0x7F000001u;
constexpr std::size_t kFileSize = 16u << 20;

bool socket_pair(SOCKET* a, SOCKET* b) {
  SocketGuard listener(sock_create());
  std::uint16_t port = 0;
  if (sock_bind(listener.get(), kLoopback, 0) != 0 || sock_listen(listener.get(), 1) != 0 ||
      sock_local_addr(listener.get(), nullptr, &port) != 0)
    return false;
  SocketGuard near_end(sock_create());
  if (sock_connect(near_end.get(), kLoopback, port) != 0) return false;
  const SOCKET far_end = sock_accept(listener.get());
  if (far_end <= 0) return false;
  *a = near_end.release();
  *b = far_end;
  return true;
}

// A working directory with the file to send, and a stand-in server whose
// far end hands each DCC SEND offer's port to the bench.
class Stage {
 public:
  Stage() {
    dir_ =
        std::filesystem::temp_directory_path() / ("quorvi-dcc-bench-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir_);
    std::filesystem::current_path(dir_);
    std::string bytes(kFileSize, '\0');
    for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>(i * 131);
    std::ofstream(dir_ / "out.bin", std::ios::binary) << bytes;
    init_msg_bfrs();
    init_cmd_buf();
    if (nick_corr_head.load() == nullptr) add_nick_corr("");
    SOCKET near_end = -1;
    socket_pair(&near_end, &far_end_);
    server_sock = near_end;
    read_thread_id = 1;
    reader_ = std::thread([this] { read_server(); });
  }
  ~Stage() {
    read_thread_id = 0;
    sock_close(server_sock.load());
    sock_shutdown(far_end_);
    reader_.join();
    sock_close(far_end_);
    std::error_code ec;
    std::filesystem::remove_all(dir_, ec);
  }
  void set_block_size(int block) {
    std::ofstream(dir_ / "quorvi.ini") << "dcc_send_size=" << block << "\n";
  }
  std::string sent_path() const { return (dir_ / "out.bin").string(); }
  // The port of the next offer; 0 when none came.
  std::uint16_t next_offer_port() {
    std::unique_lock<std::mutex> lock(mutex_);
    changed_.wait_for(lock, std::chrono::seconds(10), [this] { return !ports_.empty(); });
    if (ports_.empty()) return 0;
    const std::uint16_t port = ports_.front();
    ports_.erase(ports_.begin());
    return port;
  }

 private:
  void read_server() {
    std::string pending;
    char buffer[2048];
    for (;;) {
      const long got = sock_recv(far_end_, buffer, sizeof buffer);
      if (got <= 0) return;
      pending.append(buffer, static_cast<std::size_t>(got));
      std::size_t end;
      while ((end = pending.find('\n')) != std::string::npos) {
        const std::string line = pending.substr(0, end);
        pending.erase(0, end + 1);
        const auto at = line.find("\001DCC SEND");
        if (at == std::string::npos) continue;
        std::size_t pos = 0;
        const std::string_view offer = std::string_view(line).substr(at);
        for (int i = 0; i < 4; ++i) next_word(offer, pos);
        const auto port = static_cast<std::uint16_t>(leading_digits(next_word(offer, pos)).value);
        std::lock_guard<std::mutex> lock(mutex_);
        ports_.push_back(port);
        changed_.notify_all();
      }
    }
  }

  std::filesystem::path dir_;
  SOCKET far_end_ = -1;
  std::thread reader_;
  std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<std::uint16_t> ports_;
};

void BM_QuorviToQuorvi(benchmark::State& state) {
  const int block = static_cast<int>(state.range(0));
  Stage stage;
  stage.set_block_size(block);
  for (auto _ : state) {
    auto_dcc_send("peer", stage.sent_path());
    const std::uint16_t port = stage.next_offer_port();
    if (port == 0) {
      state.SkipWithError("no offer");
      break;
    }
    // The receive runs on this thread, as the second of the two workers a
    // transfer has: no third thread competes with them for the cores.
    dcc_recv_thread(DccOffer{"peer", "in.bin", kLoopback, port, kFileSize}, 0);
    while (dcc_threads_running() != 0) std::this_thread::yield();
  }
  if (std::filesystem::file_size("in.bin") != kFileSize) state.SkipWithError("file differs");
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * kFileSize);
}

// The least a stop-and-wait transfer can do: one block out, one 4-byte
// acknowledgement back, on plain sockets with TCP_NODELAY on both ends.
void BM_PlainStopAndWait(benchmark::State& state) {
  const auto block = static_cast<std::size_t>(state.range(0));
  const std::string data(kFileSize, 'd');
  for (auto _ : state) {
    SOCKET sender = -1, receiver = -1;
    if (!socket_pair(&sender, &receiver)) {
      state.SkipWithError("no sockets");
      break;
    }
    sock_set_nodelay(sender);
    sock_set_nodelay(receiver);
    std::thread peer([receiver] {
      char buffer[2048];
      std::uint32_t total = 0;
      long got;
      while ((got = sock_recv(receiver, buffer, sizeof buffer)) > 0) {
        total += static_cast<std::uint32_t>(got);
        const unsigned char ack[4] = {
            static_cast<unsigned char>(total >> 24), static_cast<unsigned char>(total >> 16),
            static_cast<unsigned char>(total >> 8), static_cast<unsigned char>(total)};
        sock_send(receiver, ack, sizeof ack);
      }
      sock_close(receiver);
    });
    char ack[10];
    for (std::size_t sent = 0; sent < data.size(); sent += block) {
      sock_send(sender, data.data() + sent, std::min(block, data.size() - sent));
      if (sock_recv(sender, ack, sizeof ack) <= 0) break;
    }
    sock_close(sender);
    peer.join();
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * kFileSize);
}

}  // namespace

BENCHMARK(BM_QuorviToQuorvi)->Arg(1024)->Arg(2048)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_PlainStopAndWait)->Arg(1024)->Arg(2048)->Unit(benchmark::kMillisecond)->UseRealTime();

BENCHMARK_MAIN();
