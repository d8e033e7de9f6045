#include "support/openssl_server.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <thread>

#include "support/irc_peer.h"

namespace {

constexpr auto kStartWait = std::chrono::seconds(10);
constexpr auto kStopWait = std::chrono::seconds(3);

}  // namespace

OpensslServer::OpensslServer(std::string dir) : log_path_(std::move(dir) + "/s_server.log") {}

OpensslServer::~OpensslServer() {
  stop();
}

bool OpensslServer::start(const std::string& host, const std::vector<std::string>& args) {
  // A port free on 127.0.0.1 may still be taken on ::1: a few tries.
  for (int tries = 0; tries < 5; ++tries) {
    const std::uint16_t port = free_loopback_port();
    if (port != 0 && start_on(host, port, args)) return true;
  }
  return false;
}

bool OpensslServer::start_on(const std::string& host, std::uint16_t port,
                             const std::vector<std::string>& args) {
  stop();
  const std::string accept = host.find(':') != std::string::npos
                                 ? "[" + host + "]:" + std::to_string(port)
                                 : host + ":" + std::to_string(port);
  std::vector<std::string> words = {"openssl", "s_server", "-www", "-accept", accept};
  words.insert(words.end(), args.begin(), args.end());
  // Made before the fork: the child only redirects and runs the program.
  std::vector<char*> argv;
  for (auto& w : words) argv.push_back(w.data());
  argv.push_back(nullptr);
  // The last run's log, which says it accepts, must not answer for this one.
  std::remove(log_path_.c_str());
  const pid_t parent = ::getpid();
  const pid_t pid = ::fork();
  if (pid < 0) return false;
  if (pid == 0) {
    // Ends with the test process, however that ends.
    ::prctl(PR_SET_PDEATHSIG, SIGTERM);
    if (::getppid() != parent) ::_exit(126);
    const int log_fd = ::open(log_path_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    const int null_fd = ::open("/dev/null", O_RDONLY);
    if (log_fd >= 0) {
      ::dup2(log_fd, 1);
      ::dup2(log_fd, 2);
    }
    if (null_fd >= 0) ::dup2(null_fd, 0);
    ::execvp("openssl", argv.data());
    ::_exit(127);
  }
  pid_ = pid;
  port_ = port;
  const auto end = std::chrono::steady_clock::now() + kStartWait;
  while (std::chrono::steady_clock::now() < end) {
    int status = 0;
    if (::waitpid(pid_, &status, WNOHANG) == pid_) {
      pid_ = -1;  // ended on its own: a taken port or a bad argument
      return false;
    }
    // Printed once it listens.
    if (log().find("ACCEPT") != std::string::npos) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  stop();
  return false;
}

void OpensslServer::stop() {
  if (pid_ <= 0) return;
  ::kill(pid_, SIGTERM);
  const auto end = std::chrono::steady_clock::now() + kStopWait;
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

std::string OpensslServer::log() const {
  std::ifstream in(log_path_);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}
