// The person at the keyboard: brings windows forward, types into them and
// closes them through the window system, and reads what they show from the
// program's own picture of its windows.
#pragma once

#include <functional>
#include <optional>
#include <string>

#include "e2e/e2e_session.h"

namespace soak {

// "#c01" names "#c01" and "#c01 - its topic".
bool title_names(const std::string& title, const std::string& wanted);
std::optional<e2e::Window> titled(const e2e::Picture& p, const std::string& wanted);

class User {
 public:
  User(e2e::Program& program, const e2e::Hands& hands) : program_(program), hands_(hands) {}

  e2e::Picture picture() { return program_.picture(8000); }
  e2e::Picture wait_for(const std::function<bool(const e2e::Picture&)>& done, int timeout_ms);
  // A window with this title, once it exists (and, when asked, is active).
  std::optional<e2e::Window> wait_window(const std::string& title, bool active, int timeout_ms);
  std::optional<e2e::Window> wait_template(int template_id, int timeout_ms);
  // True once the window titled `title` shows a line holding `needle`.
  bool wait_shown(const std::string& title, const std::string& needle, int timeout_ms);
  bool wait_gone(const std::string& title, int timeout_ms);
  bool wait_template_gone(int template_id, int timeout_ms);

  // Brings the window forward as the task bar would; true once it is active.
  bool activate(const e2e::Window& w);
  // Alt+F4 on the window, as a person closes it; true once it is gone.
  bool close(const std::string& title);
  bool close_template(int template_id);
  // Clicks into the window's input line, types `line` and Enter.
  bool type_line(const std::string& title, const std::string& line);
  // Enter in the window (its default button).
  bool press_enter(const e2e::Window& w);

 private:
  e2e::Program& program_;
  const e2e::Hands& hands_;
};

}  // namespace soak
