/*
 * Provides the end-to-end harness: an Xvfb display managed by openbox, a scripted IRC server on a
 * local port, the program under test running in its own temporary folder, a parser for the text
 * snapshots the program writes, and input through xdotool. Program::picture asks the program for a
 * snapshot with SIGUSR1, then rereads the probe file until its seq number rises past the last one
 * seen, so a stale snapshot is never returned twice. ScriptedServer takes one client at a time on
 * a background thread, answers PING, walks the CAP/SASL login and sends the welcome lines, with
 * its state guarded by mutex_. Child processes are started with posix_spawn and ended with
 * SIGTERM, then SIGKILL.
 */
#include "e2e/e2e_session.h"

#include "common/base64.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

extern char** environ;

namespace e2e {

namespace {

using Clock = std::chrono::steady_clock;

// A file that cannot be opened reads as an empty string.
std::string slurp(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

// Spawns `args` with `env` added to this process's environment and its
// output sent to `log` ("" keeps ours).
pid_t spawn(const std::vector<std::string>& args, const std::vector<std::string>& env,
            const std::string& log, const std::string& dir) {
  // Each inherited variable whose "NAME=" prefix matches an entry of env is dropped; then the env
  // entries are appended. Example: {"DISPLAY=:5"} replaces DISPLAY, and {"FOO="} only removes FOO.
  std::vector<std::string> environment;
  for (char** e = environ; *e != nullptr; ++e) {
    const std::string_view entry(*e);
    bool replaced = false;
    for (const std::string& add : env)
      if (entry.substr(0, entry.find('=') + 1) == add.substr(0, add.find('=') + 1)) replaced = true;
    if (!replaced) environment.emplace_back(entry);
  }
  for (const std::string& add : env)
    if (add.back() != '=') environment.push_back(add);  // "NAME=" removes NAME
  // argv and envp point into args and environment, which stay alive until posix_spawn has
  // returned.
  std::vector<char*> argv, envp;
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  for (const std::string& e : environment) envp.push_back(const_cast<char*>(e.c_str()));
  envp.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  if (!log.empty()) {
    // stdout is opened in append mode on the log, and stderr becomes a copy of it, so both streams
    // land in one file.
    posix_spawn_file_actions_addopen(&actions, 1, log.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
  }
  // The child starts in `dir`, so relative paths in the program resolve inside it.
  if (!dir.empty()) posix_spawn_file_actions_addchdir_np(&actions, dir.c_str());
  pid_t pid = -1;
  const int rc = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  // Returns -1 when the spawn fails; callers treat pid <= 0 as no process.
  return rc == 0 ? pid : -1;
}

// SIGTERM, then SIGKILL when the process has not ended within timeout_ms.
void end_process(pid_t pid, int timeout_ms = 3000) {
  // pid <= 0 stands for no process. Polling every 10 ms with WNOHANG reaps the child as soon as it
  // ends.
  if (pid <= 0) return;
  ::kill(pid, SIGTERM);
  const auto until = Clock::now() + std::chrono::milliseconds(timeout_ms);
  while (Clock::now() < until) {
    if (::waitpid(pid, nullptr, WNOHANG) == pid) return;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  ::kill(pid, SIGKILL);
  ::waitpid(pid, nullptr, 0);
}

}  // namespace

// --- display -------------------------------------------------------------

VirtualDisplay::VirtualDisplay() {
  // -displayfd lets Xvfb pick a free display number. The child closes the read end and the parent
  // closes the write end, so read sees end of file if Xvfb exits without writing a number.
  int fds[2];
  if (::pipe(fds) != 0) return;
  // Xvfb writes the display number it took to the descriptor we name.
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addclose(&actions, fds[0]);
  // Xvfb's stderr is discarded.
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  const std::string fd_text = std::to_string(fds[1]);
  std::vector<std::string> args = {"/usr/bin/Xvfb", "-displayfd", fd_text, "-screen", "0",
                                   "1280x1024x24", "-nolisten", "tcp"};
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  const int rc = posix_spawn(&pid_, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  ::close(fds[1]);
  if (rc != 0) {
    pid_ = -1;
    ::close(fds[0]);
    return;
  }
  // Reads one byte at a time up to the newline, so only the number is taken. With no number, name_
  // stays empty and no window manager starts.
  std::string number;
  char c = 0;
  while (::read(fds[0], &c, 1) == 1 && c != '\n') number += c;
  ::close(fds[0]);
  if (number.empty()) return;
  name_ = ":" + number;
  // openbox runs with session management disabled, so it needs no session manager.
  window_manager_ = spawn({"/usr/bin/openbox", "--sm-disable"}, {"DISPLAY=" + name_},
                          "/dev/null", "");
  // Windows mapped before the manager runs would stay undecorated.
  const auto until = Clock::now() + std::chrono::seconds(5);
  // Polls every 50 ms, for at most 5 s, until the root window carries _NET_SUPPORTING_WM_CHECK.
  // xprop prints "window id" only once a manager has set it. mkstemp gives each probe its own
  // output file.
  while (Clock::now() < until) {
    char answer[] = "/tmp/quorvi-e2e-wm-XXXXXX";
    const int fd = ::mkstemp(answer);
    if (fd < 0) break;
    ::close(fd);
    const pid_t probe = spawn({"/usr/bin/xprop", "-root", "_NET_SUPPORTING_WM_CHECK"},
                              {"DISPLAY=" + name_}, answer, "");
    if (probe > 0) ::waitpid(probe, nullptr, 0);
    const bool managed = slurp(answer).find("window id") != std::string::npos;
    ::unlink(answer);
    if (managed) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
}

VirtualDisplay::~VirtualDisplay() {
  end_process(window_manager_);
  end_process(pid_);
}

// --- scripted server -------------------------------------------------------

ScriptedServer::ScriptedServer() {
  // Starts at 9999 - pid % 4000 (pid 12345 gives 9654) so that parallel test processes tend to
  // pick different ports. A FakeServer whose port() is 0 failed to bind, and the next lower port
  // is tried.
  for (auto port = static_cast<std::uint16_t>(9999 - ::getpid() % 4000); port > 1024; --port) {
    listener_ = std::make_unique<FakeServer>(port);
    if (listener_->port() != 0) break;
  }
  // The accept thread starts only once a listener has been chosen.
  thread_ = std::thread([this] { accept_loop(); });
}

ScriptedServer::~ScriptedServer() {
  // accept_client returns every 200 ms, so the loop sees stopping_ and join returns soon after.
  stopping_ = true;
  thread_.join();
  std::lock_guard lock(mutex_);
  client_.reset();
}

void ScriptedServer::accept_loop() {
  while (!stopping_) {
    const SOCKET s = listener_->accept_client(200);
    if (s < 0) continue;
    // The hook is in place before the first line can arrive: the client
    // sends its first lines at once, and their order matters.
    auto socket = std::make_shared<std::atomic<LineSocket*>>(nullptr);
    const auto on_line = [this, socket](const std::string& line) {
      LineSocket* raw = nullptr;
      while ((raw = socket->load()) == nullptr) std::this_thread::yield();
      // PING is answered at once and without the lock, echoing its argument: "PING :x" gives "PONG
      // :x".
      if (line.rfind("PING", 0) == 0) {
        raw->send_line("PONG" + line.substr(4));
        return;
      }
      std::lock_guard lock(mutex_);
      if (line.rfind("NICK ", 0) == 0) nick_ = line.substr(5);
      if (line.rfind("USER ", 0) == 0) user_seen_ = true;
      login_step(*raw, line);
      // The welcome goes out once per connection, after USER has been seen and while no CAP
      // negotiation is open.
      if (user_seen_ && !negotiating_ && !welcomed_) {
        welcomed_ = true;
        raw->send_line(":irc.test 001 " + nick_ + " :Welcome to the test network " + nick_);
        raw->send_line(":irc.test 375 " + nick_ + " :- irc.test message of the day");
        raw->send_line(":irc.test 376 " + nick_ + " :End of MOTD command");
      }
    };
    {
      std::lock_guard lock(mutex_);
      // Resetting these per connection gives a reconnecting client a fresh login and welcome.
      welcomed_ = false;
      user_seen_ = false;
      negotiating_ = false;
    }
    auto client = std::make_unique<LineSocket>(s, on_line);
    socket->store(client.get());
    std::unique_ptr<LineSocket> old;
    {
      std::lock_guard lock(mutex_);
      old = std::move(client_);
      client_ = std::move(client);
    }
    // The old connection's thread may be waiting for the lock: it ends
    // only once the lock is free.
    old.reset();
  }
}

// A server that offers SASL PLAIN and takes any account: registration
// waits for the client's CAP END, as servers do.
void ScriptedServer::login_step(LineSocket& client, const std::string& line) {
  // Runs under mutex_ from on_line. "AUTHENTICATE PLAIN" must be tested before the general
  // "AUTHENTICATE " prefix, or it would be decoded as a payload.
  if (line.rfind("CAP LS", 0) == 0) {
    negotiating_ = true;
    client.send_line(":irc.test CAP * LS :sasl=PLAIN");
  } else if (line.rfind("CAP REQ", 0) == 0) {
    client.send_line(":irc.test CAP * ACK :sasl");
  } else if (line == "CAP END") {
    negotiating_ = false;
  } else if (line == "AUTHENTICATE PLAIN") {
    client.send_line("AUTHENTICATE +");
  } else if (line.rfind("AUTHENTICATE ", 0) == 0) {
    // A PLAIN payload is authzid NUL authcid NUL password; the account is the text before the
    // first NUL. Bad base64 gives an empty account.
    const std::string payload = base64_decode(line.substr(13)).value_or("");
    const std::string account = payload.substr(0, payload.find('\0'));
    client.send_line(":irc.test 900 " + nick_ + " " + nick_ + "!u@h " + account +
                     " :You are now logged in as " + account);
    client.send_line(":irc.test 903 " + nick_ + " :SASL authentication successful");
  }
}

void ScriptedServer::drop_client() {
  std::lock_guard lock(mutex_);
  // Shuts the connection down but keeps the object, so the lines it already received remain
  // readable.
  if (client_) sock_shutdown(client_->get());
}

std::string ScriptedServer::nick() const {
  std::lock_guard lock(mutex_);
  return nick_;
}

// Polls welcomed_ every 20 ms, taking the lock only for the read.
bool ScriptedServer::wait_registered(int timeout_ms) {
  const auto until = Clock::now() + std::chrono::milliseconds(timeout_ms);
  while (Clock::now() < until) {
    {
      std::lock_guard lock(mutex_);
      if (welcomed_) return true;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return false;
}

bool ScriptedServer::say(const std::string& line) {
  std::lock_guard lock(mutex_);
  // False when there is no client or the send fails.
  return client_ && client_->send_line(line);
}

std::optional<std::string> ScriptedServer::wait_line(std::string_view needle, int timeout_ms) {
  LineSocket* client = nullptr;
  {
    std::lock_guard lock(mutex_);
    // The pointer is taken under the lock, but the wait runs without it, so on_line can take the
    // lock meanwhile.
    client = client_.get();
  }
  if (client == nullptr) return std::nullopt;
  return client->wait_line(needle, timeout_ms);
}

void ScriptedServer::skip_all() {
  std::lock_guard lock(mutex_);
  if (client_) client_->clear();
}

std::vector<std::string> ScriptedServer::lines() const {
  std::lock_guard lock(mutex_);
  return client_ ? client_->lines() : std::vector<std::string>{};
}

// --- picture ----------------------------------------------------------------

std::string Part::field(const std::string& key) const {
  auto it = fields.find(key);
  // A missing key gives an empty string.
  return it == fields.end() ? std::string() : it->second;
}

int Part::number(const std::string& key) const {
  const std::string v = field(key);
  // A missing or empty field gives 0.
  return v.empty() ? 0 : std::atoi(v.c_str());
}

Rect Part::geom() const {
  Rect r;
  // Parses "x,y,w,h"; fields that sscanf cannot fill keep the values r was created with.
  std::sscanf(field("geom").c_str(), "%d,%d,%d,%d", &r.x, &r.y, &r.w, &r.h);
  return r;
}

std::string Part::text() const {
  // title wins over text, and '~' is removed: "~Cancel" gives "Cancel".
  std::string t = fields.count("title") ? field("title") : field("text");
  std::erase(t, '~');
  return t;
}

// Each line reads "kind top key=value ...", except "seq N", which sets serial_. Example: "ctl 3
// id=7 geom=1,2,3,4 text=Hello world" gives kind ctl, top 3, and the fields id, geom and text
// "Hello world".
Picture::Picture(const std::string& text) : raw_(text) {
  std::istringstream in(text);
  std::string line;
  while (std::getline(in, line)) {
    Part p;
    std::size_t at = line.find(' ');
    p.kind = line.substr(0, at);
    if (p.kind == "seq") {
      serial_ = static_cast<unsigned>(std::strtoul(line.c_str() + at + 1, nullptr, 10));
      continue;
    }
    std::size_t next = line.find(' ', at + 1);
    p.top = std::atoi(line.substr(at + 1, next - at - 1).c_str());
    at = next;
    while (at != std::string::npos && at < line.size()) {
      const std::size_t key_start = at + 1;
      const std::size_t eq = line.find('=', key_start);
      if (eq == std::string::npos) break;
      const std::string key = line.substr(key_start, eq - key_start);
      // text and title take the rest of the line, so they may hold spaces and must come last.
      if (key == "text" || key == "title") {
        p.fields[key] = line.substr(eq + 1);
        break;
      }
      next = line.find(' ', eq);
      p.fields[key] = line.substr(eq + 1, next == std::string::npos ? std::string::npos : next - eq - 1);
      at = next;
    }
    parts_.push_back(std::move(p));
  }
}

std::vector<Window> Picture::windows() const {
  std::vector<Window> out;
  for (const Part& p : parts_) {
    if (p.kind != "top") continue;
    Window w;
    // The index is what links parts to their window: parts() compares it to each part's top.
    w.index = p.top;
    w.hwnd = std::atol(p.field("hwnd").c_str());
    w.xid = std::strtoul(p.field("xid").c_str(), nullptr, 10);
    w.cls = p.field("class");
    w.title = p.field("title");
    w.template_id = p.number("template");
    w.active = p.field("active") == "1";
    w.geom = p.geom();
    out.push_back(w);
  }
  return out;
}

std::optional<Window> Picture::window_titled(std::string_view title) const {
  for (const Window& w : windows())
    if (w.title == title) return w;
  return std::nullopt;
}

std::optional<Window> Picture::window_of_template(int template_id) const {
  for (const Window& w : windows())
    if (w.template_id == template_id) return w;
  return std::nullopt;
}

std::optional<Window> Picture::window_of_class(std::string_view cls) const {
  for (const Window& w : windows())
    if (w.cls == cls) return w;
  return std::nullopt;
}

std::optional<Window> Picture::menu() const {
  // The innermost menu is drawn last.
  std::optional<Window> found;
  for (const Window& w : windows())
    if (w.cls == "QMenu") found = w;
  return found;
}

std::vector<Part> Picture::parts(const Window& w, std::string_view kind) const {
  std::vector<Part> out;
  for (const Part& p : parts_)
    if (p.top == w.index && p.kind == kind) out.push_back(p);
  return out;
}

std::optional<Part> Picture::control(const Window& w, int id) const {
  for (const Part& p : parts(w, "ctl"))
    if (p.number("id") == id) return p;
  return std::nullopt;
}

std::vector<std::string> Picture::items(const Window& w, int id) const {
  std::vector<std::string> out;
  for (const Part& p : parts(w, "item"))
    if (p.number("id") == id) out.push_back(p.field("text"));
  return out;
}

std::optional<Part> Picture::action(const Window& w, std::string_view text) const {
  for (const Part& p : parts(w, "act"))
    if (p.text() == text) return p;
  return std::nullopt;
}

std::optional<Part> Picture::button(const Window& w, std::string_view text) const {
  for (const Part& p : parts(w, "btn"))
    if (p.text() == text) return p;
  return std::nullopt;
}

std::vector<std::string> Picture::titles() const {
  std::vector<std::string> out;
  // Untitled windows show as "<class>" so the failure messages still tell them apart.
  for (const Window& w : windows()) out.push_back(w.title.empty() ? "<" + w.cls + ">" : w.title);
  return out;
}

// --- program ---------------------------------------------------------------

Program::Program(const VirtualDisplay& display, std::uint16_t server_port,
                 const std::string& extra_settings,
                 const std::map<std::string, std::string>& files,
                 const std::vector<std::string>& args) {
  char pattern[] = "/tmp/quorvi-e2e-XXXXXX";
  // On failure folder_ stays empty and no program starts.
  if (::mkdtemp(pattern) == nullptr) return;
  folder_ = pattern;
  probe_ = folder_ + "/.picture";
  // The starter file a new user gets, with the test's server and name.
  std::string settings = slurp(QUORVI_SOURCE_DIR "/scripts/starter-quorvi.ini");
  const std::string wanted = "server=127.0.0.1\nport=" + std::to_string(server_port) +
                             "\nnickname=tester\nrealname=Test User\nuserid=tester\n"
                             "auto_connect=yes\n" + extra_settings;
  std::istringstream changes(wanted);
  std::string change;
  // Each wanted line first removes every existing line that starts with its "key=" (ignoring
  // case), then is appended. Example: a starter "Port=6667" is dropped and "port=9654" is added,
  // and a later line for the same key replaces an earlier one.
  while (std::getline(changes, change)) {
    const std::string key = change.substr(0, change.find('=') + 1);
    std::string kept;
    std::istringstream old_lines(settings);
    std::string line;
    while (std::getline(old_lines, line))
      if (strncasecmp(line.c_str(), key.c_str(), key.size()) != 0) kept += line + "\n";
    settings = kept + change + "\n";
  }
  write_file("quorvi.ini", settings);
  for (const auto& [name, content] : files) write_file(name, content);
  std::vector<std::string> command = {QUORVI_PROGRAM};
  command.insert(command.end(), args.begin(), args.end());
  // The program gets the display, the xcb platform, the probe path for its snapshots and the
  // temporary folder as its runtime directory. Output goes to .output, and the working directory
  // is folder_.
  pid_ = spawn(command,
               {"DISPLAY=" + display.name(), "QT_QPA_PLATFORM=xcb",
                "QUORVI_PROBE_FILE=" + probe_, "XDG_RUNTIME_DIR=" + folder_},
               folder_ + "/.output", folder_);
}

Program::~Program() {
  stop();
  if (!folder_.empty()) {
    std::error_code ignored;
    // Errors are ignored so that teardown never throws.
    std::filesystem::remove_all(folder_, ignored);
  }
}

bool Program::running() {
  // waitpid with WNOHANG gives 0 while the child still runs.
  return pid_ > 0 && ::waitpid(pid_, nullptr, WNOHANG) == 0;
}

void Program::stop() {
  end_process(pid_);
  pid_ = -1;
}

std::string Program::read_file(const std::string& name) const {
  return slurp(folder_ + "/" + name);
}

void Program::write_file(const std::string& name, const std::string& content) const {
  std::ofstream(folder_ + "/" + name, std::ios::binary) << content;
}

std::string Program::setting(const std::string& key) const {
  std::istringstream in(read_file("quorvi.ini"));
  std::string line;
  while (std::getline(in, line)) {
    // Ignores case and needs '=' right after the key, so "port" does not match "portal=1". A
    // missing key gives "(absent)".
    if (line.size() > key.size() && strncasecmp(line.c_str(), key.c_str(), key.size()) == 0 &&
        line[key.size()] == '=')
      return line.substr(key.size() + 1);
  }
  return "(absent)";
}

std::string Program::output() const {
  return read_file(".output");
}

Picture Program::picture(int timeout_ms) {
  // No program means an invalid, empty picture.
  if (pid_ <= 0) return {};
  const auto until = Clock::now() + std::chrono::milliseconds(timeout_ms);
  // Until its first picture the program is not ready for the signal.
  while (!std::filesystem::exists(probe_)) {
    if (Clock::now() >= until || !running()) return {};
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  ::kill(pid_, SIGUSR1);
  while (Clock::now() < until) {
    Picture p(slurp(probe_));
    const std::string& raw = p.raw();
    const unsigned serial =
        raw.rfind("seq ", 0) == 0 ? static_cast<unsigned>(std::strtoul(raw.c_str() + 4, nullptr, 10)) : 0;
    // Only a serial above the last one returned counts, so a snapshot written before this request
    // is never taken again.
    if (serial > last_serial_) {
      last_serial_ = serial;
      return p;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return {};
}

Picture Program::wait_for(const std::function<bool(const Picture&)>& done, int timeout_ms) {
  const auto until = Clock::now() + std::chrono::milliseconds(timeout_ms);
  Picture p;
  // do-while takes at least one picture even with a timeout of 0. An invalid picture ends the wait
  // at once, and on timeout the last picture is returned even when done fails on it.
  do {
    p = picture();
    if (!p.valid()) return p;
    if (done(p)) return p;
    std::this_thread::sleep_for(std::chrono::milliseconds(40));
  } while (Clock::now() < until);
  return p;
}

// --- hands ---------------------------------------------------------------------

int Hands::run(const std::vector<std::string>& args) const {
  std::vector<std::string> all = {"/usr/bin/xdotool"};
  all.insert(all.end(), args.begin(), args.end());
  const pid_t pid = spawn(all, {"DISPLAY=" + display_}, "", "");
  // -1 when xdotool could not be started, and also when it did not exit normally.
  if (pid <= 0) return -1;
  int status = 0;
  ::waitpid(pid, &status, 0);
  // Let the program take the event in before the next one.
  std::this_thread::sleep_for(std::chrono::milliseconds(60));
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

void Hands::key(const std::string& keys) const {
  // 30 ms between keys.
  run({"key", "--delay", "30", keys});
}

void Hands::type(const std::string& text) const {
  // 15 ms between typed characters.
  run({"type", "--delay", "15", text});
}

// One command: the pointer moves, then the button goes down and up, in
// that order on one connection. (Waiting for the move with --sync hangs
// for seconds when the pointer is already there.)
void Hands::click(int x, int y, int button) const {
  run({"mousemove", std::to_string(x), std::to_string(y), "click", std::to_string(button)});
}

void Hands::double_click(const Rect& r) const {
  // Two left clicks 60 ms apart at the centre of r.
  run({"mousemove", std::to_string(r.cx()), std::to_string(r.cy()), "click", "--repeat", "2",
       "--delay", "60", "1"});
}

void Hands::activate(unsigned long xid) const {
  // Takes the X window id, not the handle.
  run({"windowactivate", std::to_string(xid)});
}

void Hands::hover(const Rect& r) const {
  // Moves the pointer to the centre of r without clicking, which is how submenus are opened.
  run({"mousemove", std::to_string(r.cx()), std::to_string(r.cy())});
}

}  // namespace e2e
