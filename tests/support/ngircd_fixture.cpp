#include "support/ngircd_fixture.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "platform/platform.h"
#include "support/irc_peer.h"

namespace {

std::string config_text(const std::string& dir, std::uint16_t port) {
  std::ostringstream out;
  out << "[Global]\n"
      << "Name = " << NgircdServer::kName << "\n"
      << "Info = Quorvi test server\n"
      << "AdminInfo1 = Quorvi tests\nAdminInfo2 = loopback\nAdminEMail = tests@localhost\n"
      << "Listen = 127.0.0.1\n"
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

bool NgircdServer::available() {
  return ::access(kBinary, X_OK) == 0;
}

NgircdServer::NgircdServer() {
  std::string pattern = (std::filesystem::temp_directory_path() / "quorvi-ngircd-XXXXXX").string();
  if (::mkdtemp(pattern.data()) != nullptr) dir_ = pattern;
  if (!dir_.empty()) {
    std::filesystem::create_directory(dir_ + "/conf.d");
    // Started by root, the server drops to an unprivileged user before it
    // writes its pid file.
    ::chmod(dir_.c_str(), 0777);
  }
  port_ = free_loopback_port();
}

NgircdServer::NgircdServer(std::uint16_t port) : NgircdServer() {
  port_ = port;
}

std::uint16_t NgircdServer::free_short_port() {
  // Ports the connection dialog can hold: at most four digits.
  for (std::uint16_t port = 9999 - static_cast<std::uint16_t>(::getpid() % 4000); port > 1024;
       --port) {
    SocketGuard s(sock_create());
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
  std::ofstream out(dir_ + "/ngircd.conf", std::ios::trunc);
  out << config_text(dir_, port_);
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
  for (const std::uint16_t port : {port_, tls_port_}) {
    if (port == 0) continue;
    SocketGuard probe(sock_create());
    if (probe.get() <= 0 || sock_connect(probe.get(), 0x7F000001, port) != 0) return false;
  }
  return true;
}

void NgircdServer::enable_tls(const std::string& cert_file, const std::string& key_file,
                              const std::string& dh_file, std::uint16_t port) {
  tls_cert_ = cert_file;
  tls_key_ = key_file;
  tls_dh_ = dh_file;
  if (port != 0) tls_port_ = port;
  for (int tries = 0; tries < 20 && (tls_port_ == 0 || tls_port_ == port_); ++tries)
    tls_port_ = free_loopback_port();
}

void NgircdServer::kill_now() {
  end_watchdog();
  if (pid_ <= 0) return;
  ::kill(pid_, SIGKILL);
  int status = 0;
  ::waitpid(pid_, &status, 0);
  pid_ = -1;
}

bool NgircdServer::start(int timeout_ms) {
  if (running()) return true;
  if (dir_.empty() || port_ == 0 || !available() || !write_config()) return false;
  const std::string config = dir_ + "/ngircd.conf";
  const std::string log_path = dir_ + "/ngircd.log";
  const pid_t pid = ::fork();
  if (pid < 0) return false;
  if (pid == 0) {
    const int log_fd = ::open(log_path.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
    if (log_fd >= 0) {
      ::dup2(log_fd, 1);
      ::dup2(log_fd, 2);
    }
    ::execl(kBinary, kBinary, "-n", "-f", config.c_str(), static_cast<char*>(nullptr));
    ::_exit(127);
  }
  pid_ = pid;
  start_watchdog();
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
  while (std::chrono::steady_clock::now() < end) {
    int status = 0;
    if (::waitpid(pid_, &status, WNOHANG) == pid_) {
      pid_ = -1;  // ended on its own: a bad configuration or a taken port
      end_watchdog();
      return false;
    }
    if (accepts_connections()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  stop();
  return false;
}

// The server drops root for an unprivileged user, which clears a parent-death
// signal; a forked watchdog waits instead for the end of a pipe whose write
// end only this process holds.
void NgircdServer::start_watchdog() {
  int fds[2];
  if (::pipe2(fds, O_CLOEXEC) != 0) return;
  const pid_t server = pid_;
  const pid_t watchdog = ::fork();
  if (watchdog == 0) {
    ::close(fds[1]);
    char byte = 0;
    ssize_t n;
    do {
      n = ::read(fds[0], &byte, 1);
    } while (n < 0 && errno == EINTR);
    // End of file without a word: the test process is gone.
    if (n == 0) ::kill(server, SIGTERM);
    ::_exit(0);
  }
  ::close(fds[0]);
  if (watchdog < 0) {
    ::close(fds[1]);
    return;
  }
  watchdog_ = watchdog;
  watchdog_pipe_ = fds[1];
}

void NgircdServer::end_watchdog() {
  if (watchdog_ <= 0) return;
  const char stand_down = 'q';
  (void)!::write(watchdog_pipe_, &stand_down, 1);
  ::close(watchdog_pipe_);
  int status = 0;
  ::waitpid(watchdog_, &status, 0);
  watchdog_ = -1;
  watchdog_pipe_ = -1;
}

void NgircdServer::stop(int timeout_ms) {
  end_watchdog();
  if (pid_ <= 0) return;
  ::kill(pid_, SIGTERM);
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
  int status = 0;
  while (::waitpid(pid_, &status, WNOHANG) == 0) {
    if (std::chrono::steady_clock::now() >= end) {
      ::kill(pid_, SIGKILL);
      ::waitpid(pid_, &status, 0);
      break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  pid_ = -1;
}

std::string NgircdServer::log() const {
  std::ifstream in(dir_ + "/ngircd.log");
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}
