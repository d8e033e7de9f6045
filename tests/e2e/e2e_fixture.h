// One program start shared by the tests of a suite: a virtual display, a
// scripted server, the program connected to it and past its start-up box.
// Each test leaves the program as it found it: the general window, and no
// dialog left open (a test that leaves one open fails).
#pragma once

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "e2e/e2e_session.h"
#include "platform/templates.h"
#include "resources/ids.h"

namespace e2e {

// Control kinds as the picture numbers them.
constexpr int kButtonKind = static_cast<int>(ControlKind::Button);

struct SessionOptions {
  std::string settings;  // quorvi.ini lines over the starter file's
  bool connect = true;   // auto_connect to the scripted server, and wait for it
  std::map<std::string, std::string> files;
  std::vector<std::string> args;
};

struct Session {
  explicit Session(const SessionOptions& options);
  VirtualDisplay display;
  ScriptedServer server;
  std::unique_ptr<Program> program;
  std::unique_ptr<Hands> hands;
  bool ready = false;
  std::string why_not_ready;
};

class ProgramTest : public ::testing::Test {
 protected:
  static void start_session(const std::string& extra_settings = "");
  static void start_session(const SessionOptions& options);
  static void end_session();
  static Session* session;

  void SetUp() override;
  void TearDown() override;

  Program& program() { return *session->program; }
  ScriptedServer& server() { return session->server; }
  const Hands& hands() { return *session->hands; }

  Picture picture() { return program().picture(); }
  Window general();
  // Waits for a top-level window with this title; fails the test without.
  std::optional<Window> wait_window(const std::string& title, int timeout_ms = 5000);
  std::optional<Window> wait_template(int template_id, int timeout_ms = 5000);
  // True once no window has this title.
  bool wait_gone(const std::string& title, int timeout_ms = 5000);
  // Chooses an item of the general window's action bar with clicks:
  // {"Channels", "Join Channel"}.
  void choose(const std::vector<std::string>& path);
  // Opens the popup menu of control `id` of `w` with a right click (at
  // `at`, else on its first row) and clicks through `path`
  // ({"Nick Options", "Whois"}).
  void popup(const Window& w, int id, const std::vector<std::string>& path,
             std::optional<Rect> at = std::nullopt);
  // The screen rectangle of the row of list `id` in `w` that holds `text`.
  std::optional<Rect> row_of(const Window& w, int id, const std::string& text);
  // A window of `template_id` whose title names `title`.
  std::optional<Window> wait_window_of(int template_id, const std::string& title,
                                       int timeout_ms = 5000);
  // Clicks a visible push button of one of our dialogs by its text.
  void press(const Window& w, const std::string& text);
  // Clicks a push button of one of Qt's own windows (message box, file,
  // font or colour dialog).
  void press_qt(const Window& w, const std::string& text);
  // Clicks into control `id` of `w` (gives it the focus).
  void click_control(const Window& w, int id);
  // Selects the line of list `id` in `w` that holds `text`.
  void select_line(const Window& w, int id, const std::string& text);
  // The lines list `id` of the window titled `title` shows.
  std::vector<std::string> lines_of(const std::string& title, int id = kChatList);
  // True once the window titled `title` shows a line holding `needle`.
  bool window_shows(const std::string& title, const std::string& needle, int timeout_ms = 5000,
                    int list_id = kChatList, int template_id = 0);
  bool general_shows(const std::string& needle, int timeout_ms = 5000);
  // Closes a window as a person does with the window manager: a click on
  // its title bar, then Alt+F4.
  void close_window(const std::string& title);
  void close_window_of(int template_id);
  // Brings a window of ours to the front with a click on its title bar,
  // when it is not the active one; returns it as it is then.
  Window bring_forward(const Window& w);
  // Types a line into the input field of the window titled `title`, Enter.
  void type_line(const std::string& title, const std::string& line);
  // The titles of every window, for failure messages.
  std::string all_titles();
  // The windows that a test may leave open besides the general window.
  std::vector<std::string> allowed_left_open;
};

}  // namespace e2e
