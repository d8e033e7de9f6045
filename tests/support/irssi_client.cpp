/*
 * Runs an irssi terminal client inside a private tmux server for tests. The constructor writes a
 * config and a startup script into home, starts a detached tmux session running irssi, records the
 * tmux server and pane pids, and puts the tmux server under a watchdog. type sends keystrokes,
 * screen captures the pane text, wait_screen checks that text repeatedly, and downloaded reads a
 * received file from home's dl folder. Each instance's tmux socket name joins the process id with
 * a counter, so clients in one test never share a server.
 */
#include "support/irssi_client.h"

#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "platform/platform.h"

namespace {

std::string run_output(const std::string& command) {
  std::string out;
  // popen runs the command through the shell; the result is empty when it cannot start.
  if (FILE* p = popen(command.c_str(), "r")) {
    char buffer[512];
    std::size_t n;
    while ((n = fread(buffer, 1, sizeof buffer, p)) > 0) out.append(buffer, n);
    pclose(p);
  }
  return out;
}

// Single quotes keep a command or typed line with spaces as one shell argument.
std::string quoted(const std::string& text) {
  return "'" + text + "'";
}

// Each client a tmux server of its own, even several in one test.
std::atomic<int> sessions{0};

}  // namespace

bool IrssiClient::available() {
  return access(kIrssi, X_OK) == 0 && access(kTmux, X_OK) == 0;
}

IrssiClient::IrssiClient(const std::string& home, std::uint16_t port, const std::string& nick,
                         const std::string& startup)
    : home_(home) {
  // The counter is incremented first, so the first client gets 1.
  socket_ = "quorvi-irssi-" + std::to_string(getpid()) + "-" + std::to_string(++sessions);
  std::filesystem::create_directories(home + "/dl");
  // The config gives irssi its nick and names before it connects.
  std::ofstream(home + "/config") << "settings = { core = { real_name = \"Irssi\"; "
                                     "user_name = \"irssi\"; nick = \""
                                  << nick << "\"; }; };\n";
  // Its flood control would space out what the test types by seconds.
  std::ofstream(home + "/startup") << "/set cmd_queue_speed 10msec\n/set cmds_max_at_once 100\n"
                                   << startup << "/connect 127.0.0.1 " << port << "\n";
  // --noconnect keeps irssi from connecting by itself; the startup script's final /connect runs
  // after the flood settings and the caller's commands.
  const std::string command = std::string(kIrssi) + " --noconnect --home=" + home;
  // -f /dev/null skips any user tmux config; the fixed 220 by 60 pane gives captures a known
  // width.
  std::system((tmux() + " -f /dev/null new-session -d -x 220 -y 60 " + quoted(command)).c_str());
  // '#{pid}' is the tmux server's pid and '#{pane_pid}' irssi's; atoi yields 0 on empty output,
  // which skips the watch and the kills.
  server_pid_ = std::atoi(run_output(tmux() + " display-message -p '#{pid}'").c_str());
  irssi_pid_ = std::atoi(run_output(tmux() + " display-message -p '#{pane_pid}'").c_str());
  if (server_pid_ > 0) watchdog_.watch(server_pid_);
}

IrssiClient::~IrssiClient() {
  // The watchdog stands down first so its helper does not signal the server as well.
  watchdog_.stand_down();
  if (irssi_pid_ > 0) kill(irssi_pid_, SIGTERM);
  if (server_pid_ > 0) kill(server_pid_, SIGTERM);
}

std::string IrssiClient::tmux() const {
  return std::string(kTmux) + " -L " + socket_;
}

void IrssiClient::type(const std::string& line) {
  // -l sends the text literally, so key names inside it are not interpreted; Enter then goes
  // separately as a key.
  std::system((tmux() + " send-keys -t 0 -l " + quoted(line)).c_str());
  std::system((tmux() + " send-keys -t 0 Enter").c_str());
}

std::string IrssiClient::screen() {
  // -S -200 includes up to 200 lines of scrollback above the visible pane.
  return run_output(tmux() + " capture-pane -p -S -200 -t 0");
}

bool IrssiClient::wait_screen(const std::string& needle, int timeout_ms) {
  // Each check captures the whole pane anew.
  return process_events_until([&] { return screen().find(needle) != std::string::npos; },
                              timeout_ms);
}

std::string IrssiClient::downloaded(const std::string& name) const {
  // A missing file yields an empty string.
  std::ifstream in(home_ + "/dl/" + name, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}
