/*
 * Runs a real ngircd for tests. The constructor makes a private directory and picks a free
 * loopback port; start writes ngircd.conf from config_text plus an optional [SSL] section set by
 * enable_tls, spawns the server with its output in ngircd.log, and polls with tcp_connects until
 * each configured port accepts. A watchdog watches the pid while it runs; stop, kill_now and
 * start's failure paths stand it down.
 */
#include "support/ngircd_fixture.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "platform/platform.h"
#include "support/irc_peer.h"

namespace {

std::string config_text(const std::string& dir, const std::string& listen, std::uint16_t port) {
  std::ostringstream out;
  out << "[Global]\n"
      << "Name = " << NgircdServer::kName << "\n"
      << "Info = Quorvi test server\n"
      << "AdminInfo1 = Quorvi tests\nAdminInfo2 = loopback\nAdminEMail = tests@localhost\n"
      << "Listen = " << listen << "\n"
      << "Ports = " << port << "\n"
      << "PidFile = " << dir << "/ngircd.pid\n"
      << "MotdPhrase = Quorvi test server\n"
      << "[Limits]\n"
      << "MaxConnectionsIP = 0\nMaxPenaltyTime = 0\nMaxJoins = 0\nMaxNickLength = 31\n"
      << "PingTimeout = 600\n"
      << "[Options]\n"
      << "PAM = no\nDNS = no\nIdent = no\n"
      // Keeps the machine's own server configuration out of the test.
      << "IncludeDir = " << dir << "/conf.d\n";
  return out.str();
}

}  // namespace

// One blocking connect whose socket is closed at once; text that parses as neither IPv4 nor IPv6
// returns false before any socket is made.
bool tcp_connects(const std::string& address, std::uint16_t port) {
  sockaddr_storage storage{};
  socklen_t length = 0;
  auto* v4 = reinterpret_cast<sockaddr_in*>(&storage);
  auto* v6 = reinterpret_cast<sockaddr_in6*>(&storage);
  if (::inet_pton(AF_INET, address.c_str(), &v4->sin_addr) == 1) {
    v4->sin_family = AF_INET;
    v4->sin_port = htons(port);
    length = sizeof *v4;
  } else if (::inet_pton(AF_INET6, address.c_str(), &v6->sin6_addr) == 1) {
    v6->sin6_family = AF_INET6;
    v6->sin6_port = htons(port);
    length = sizeof *v6;
  } else {
    return false;
  }
  const int fd = ::socket(storage.ss_family, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return false;
  const bool connected = ::connect(fd, reinterpret_cast<sockaddr*>(&storage), length) == 0;
  ::close(fd);
  return connected;
}

bool NgircdServer::available() {
  return ::access(kBinary, X_OK) == 0;
}

NgircdServer::NgircdServer() {
  std::string pattern = (std::filesystem::temp_directory_path() / "quorvi-ngircd-XXXXXX").string();
  // On failure dir_ stays empty and start refuses to run.
  if (::mkdtemp(pattern.data()) != nullptr) dir_ = pattern;
  if (!dir_.empty()) {
    // An empty directory for IncludeDir to point at.
    std::filesystem::create_directory(dir_ + "/conf.d");
    // Started by root, the server drops to an unprivileged user before it
    // writes its pid file.
    ::chmod(dir_.c_str(), 0777);
  }
  port_ = free_loopback_port();
}

// Delegates so the directory is made, then replaces the port the default constructor chose.
NgircdServer::NgircdServer(std::uint16_t port) : NgircdServer() {
  port_ = port;
}

std::uint16_t NgircdServer::free_short_port() {
  // Ports the connection dialog can hold: at most four digits.
  for (std::uint16_t port = 9999 - static_cast<std::uint16_t>(::getpid() % 4000); port > 1024;
       --port) {
    SocketGuard s(sock_create());
    // 0x7F000001 is 127.0.0.1.
    if (s.get() > 0 && sock_bind(s.get(), 0x7F000001, port) == 0) return port;
  }
  return 0;
}

NgircdServer::~NgircdServer() {
  stop();
  if (!dir_.empty()) {
    std::error_code ignored;
    std::filesystem::remove_all(dir_, ignored);
  }
}

bool NgircdServer::write_config() const {
  // Truncated and rewritten at each start, which is why listen_on and enable_tls wait for the next
  // start.
  std::ofstream out(dir_ + "/ngircd.conf", std::ios::trunc);
  out << config_text(dir_, listen_, port_);
  if (tls_port_ != 0) {
    out << "[SSL]\n"
        << "CertFile = " << tls_cert_ << "\n"
        << "KeyFile = " << tls_key_ << "\n"
        << "DHFile = " << tls_dh_ << "\n"
        << "Ports = " << tls_port_ << "\n";
  }
  return static_cast<bool>(out);
}

bool NgircdServer::accepts_connections() const {
  const std::string first = listen_.substr(0, listen_.find(','));
  for (const std::uint16_t port : {port_, tls_port_})
    if (port != 0 && !tcp_connects(first, port)) return false;
  return true;
}

void NgircdServer::enable_tls(const std::string& cert_file, const std::string& key_file,
                              const std::string& dh_file, std::uint16_t port) {
  tls_cert_ = cert_file;
  tls_key_ = key_file;
  tls_dh_ = dh_file;
  if (port != 0) tls_port_ = port;
  // Draws a free port up to 20 times when none was given or the given one equals the plain port.
  for (int tries = 0; tries < 20 && (tls_port_ == 0 || tls_port_ == port_); ++tries)
    tls_port_ = free_loopback_port();
}

void NgircdServer::kill_now() {
  watchdog_.stand_down();
  if (pid_ <= 0) return;
  ::kill(pid_, SIGKILL);
  int status = 0;
  ::waitpid(pid_, &status, 0);
  // running() turns false once the child is reaped.
  pid_ = -1;
}

bool NgircdServer::start(int timeout_ms) {
  // A second start while running succeeds without spawning again.
  if (running()) return true;
  if (dir_.empty() || port_ == 0 || !available() || !write_config()) return false;
  pid_ = spawn_logged({kBinary, "-n", "-f", dir_ + "/ngircd.conf"}, dir_ + "/ngircd.log");
  if (pid_ <= 0) return false;
  watchdog_.watch(pid_);
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
  // Polls every 20 ms until the deadline; the default 5000 ms allows about 250 checks.
  while (std::chrono::steady_clock::now() < end) {
    if (child_ended(pid_)) {
      pid_ = -1;  // ended on its own: a bad configuration or a taken port
      watchdog_.stand_down();
      return false;
    }
    if (accepts_connections()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  // Timed out while still alive: the spawned server is stopped before reporting failure.
  stop();
  return false;
}

void NgircdServer::stop(int timeout_ms) {
  watchdog_.stand_down();
  stop_child(pid_, timeout_ms);
}

std::string NgircdServer::log() const {
  // A missing log reads as "".
  std::ifstream in(dir_ + "/ngircd.log");
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}
