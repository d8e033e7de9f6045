// The real program on a real (virtual) display, driven as a person drives
// it: keys and clicks go through the X server, what the program shows is
// read from the picture it draws of its windows on request, and what it
// says to the server is read on the wire of a scripted IRC server.
#pragma once

#include <sys/types.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "support/irc_peer.h"

namespace e2e {

// A private X server (Xvfb) on a display number it chooses itself, with a
// window manager, so windows have title bars and Alt+F4 closes them.
class VirtualDisplay {
 public:
  VirtualDisplay();
  ~VirtualDisplay();
  VirtualDisplay(const VirtualDisplay&) = delete;
  VirtualDisplay& operator=(const VirtualDisplay&) = delete;
  bool running() const { return pid_ > 0 && !name_.empty(); }
  const std::string& name() const { return name_; }  // ":N"

 private:
  pid_t pid_ = -1;
  pid_t window_manager_ = -1;
  std::string name_;
};

// An IRC server of a few lines: it welcomes whoever registers, answers
// PING, and keeps every line the client sends. A test adds what the server
// says next.
class ScriptedServer {
 public:
  ScriptedServer();
  ~ScriptedServer();
  ScriptedServer(const ScriptedServer&) = delete;
  ScriptedServer& operator=(const ScriptedServer&) = delete;
  // At most four digits, so the connection dialog's port field holds it.
  std::uint16_t port() const { return listener_->port(); }
  // The nickname the client registered with, once it has.
  std::string nick() const;
  bool wait_registered(int timeout_ms = 8000);
  // Sends a line to the connected client (CR LF added).
  bool say(const std::string& line);
  // The first line from the client, at or after the read position, that
  // holds `needle`; the position moves past it.
  std::optional<std::string> wait_line(std::string_view needle, int timeout_ms = 4000);
  // Forgets what the client has sent so far.
  void skip_all();
  // Every line the client sent since the last skip_all.
  std::vector<std::string> lines() const;
  // How many connections the client made.
  int connections() const { return listener_->accepted(); }
  // Ends the connection from the server's side, as a server that goes away.
  void drop_client();

 private:
  void accept_loop();
  void login_step(LineSocket& client, const std::string& line);
  std::unique_ptr<FakeServer> listener_;
  mutable std::mutex mutex_;
  std::unique_ptr<LineSocket> client_;
  std::string nick_;
  bool welcomed_ = false;
  bool user_seen_ = false;
  bool negotiating_ = false;
  std::atomic<bool> stopping_{false};
  std::thread thread_;
};

struct Rect {
  int x = 0, y = 0, w = 0, h = 0;
  int cx() const { return x + w / 2; }
  int cy() const { return y + h / 2; }
};

// One line of the program's picture: "kind top key=value ... text=rest".
struct Part {
  std::string kind;  // top, ctl, item, act, btn, edit, label
  int top = -1;
  std::map<std::string, std::string> fields;
  std::string field(const std::string& key) const;
  int number(const std::string& key) const;
  Rect geom() const;
  std::string text() const;  // text= or title=, mnemonic marks removed
};

struct Window {
  int index = -1;
  long hwnd = 0;
  unsigned long xid = 0;  // the window system's id
  std::string cls;
  std::string title;
  int template_id = 0;
  bool active = false;
  Rect geom;
};

class Picture {
 public:
  Picture() = default;
  explicit Picture(const std::string& text);
  bool valid() const { return serial_ > 0; }
  std::vector<Window> windows() const;
  std::optional<Window> window_titled(std::string_view title) const;
  std::optional<Window> window_of_template(int template_id) const;
  std::optional<Window> window_of_class(std::string_view cls) const;
  // The open popup or drop-down menu, if any.
  std::optional<Window> menu() const;
  std::optional<Part> control(const Window& w, int id) const;
  std::vector<std::string> items(const Window& w, int id) const;
  // An action-bar or menu item by its text (mnemonic marks removed).
  std::optional<Part> action(const Window& w, std::string_view text) const;
  // A push button of one of Qt's own windows (message box, file dialog).
  std::optional<Part> button(const Window& w, std::string_view text) const;
  std::vector<Part> parts(const Window& w, std::string_view kind) const;
  std::vector<std::string> titles() const;
  const std::string& raw() const { return raw_; }

 private:
  unsigned serial_ = 0;
  std::vector<Part> parts_;
  std::string raw_;
};

// The real program in a data folder of its own, on `display`, talking to
// `server`.
class Program {
 public:
  // `files` are written into the data folder before the start; `args` go
  // on the command line.
  Program(const VirtualDisplay& display, std::uint16_t server_port, const std::string& extra_settings,
          const std::map<std::string, std::string>& files = {},
          const std::vector<std::string>& args = {});
  ~Program();
  Program(const Program&) = delete;
  Program& operator=(const Program&) = delete;
  bool running();
  pid_t pid() const { return pid_; }
  const std::string& folder() const { return folder_; }
  std::string read_file(const std::string& name) const;
  void write_file(const std::string& name, const std::string& content) const;
  // The value of `key` in quorvi.ini, "(absent)" when missing.
  std::string setting(const std::string& key) const;
  // Asks for a picture and waits for it; an invalid one when the program
  // does not answer within timeout_ms (frozen or gone).
  Picture picture(int timeout_ms = 4000);
  // Pictures until `done` holds; the last picture either way.
  Picture wait_for(const std::function<bool(const Picture&)>& done, int timeout_ms = 5000);
  // Ends the program by its process id.
  void stop();
  // What the program wrote to its standard output and error.
  std::string output() const;

 private:
  std::string folder_;
  std::string probe_;
  pid_t pid_ = -1;
  unsigned last_serial_ = 0;
};

// Keys and clicks through the X server, as a person gives them.
class Hands {
 public:
  explicit Hands(std::string display) : display_(std::move(display)) {}
  void key(const std::string& keys) const;  // xdotool key names, e.g. "Return", "alt+c"
  void type(const std::string& text) const;
  void click(int x, int y, int button = 1) const;
  void click(const Rect& r, int button = 1) const { click(r.cx(), r.cy(), button); }
  void double_click(const Rect& r) const;
  void hover(const Rect& r) const;
  // Brings a window to the front as the task bar or Alt+Tab would.
  void activate(unsigned long xid) const;

 private:
  int run(const std::vector<std::string>& args) const;
  std::string display_;
};

}  // namespace e2e
