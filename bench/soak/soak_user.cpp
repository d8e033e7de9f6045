/*
 * Drives the program as a person would: each check takes a picture of the program's windows
 * through program_, and each action goes through hands_. The wait_ methods pass a predicate to
 * program_.wait_for and then test the returned picture again, because that decides the result even
 * when time ran out. Methods that type or close first call activate, which confirms the window is
 * active before any key goes to it.
 */
#include "soak/soak_user.h"

#include "resources/ids.h"

namespace soak {

// Matches the exact title, or the title followed by " - " and more, so "#c1" does not match
// "#c10".
bool title_names(const std::string& title, const std::string& wanted) {
  return title == wanted || title.rfind(wanted + " - ", 0) == 0;
}

std::optional<e2e::Window> titled(const e2e::Picture& p, const std::string& wanted) {
  // Returns the first window, in the picture's order, whose title names `wanted`.
  for (const e2e::Window& w : p.windows())
    if (title_names(w.title, wanted)) return w;
  return std::nullopt;
}

e2e::Picture User::wait_for(const std::function<bool(const e2e::Picture&)>& done, int timeout_ms) {
  return program_.wait_for(done, timeout_ms);
}

std::optional<e2e::Window> User::wait_window(const std::string& title, bool active,
                                             int timeout_ms) {
  const e2e::Picture p = wait_for(
      [&](const e2e::Picture& pic) {
        auto w = titled(pic, title);
        return w && (!active || w->active);
      },
      timeout_ms);
  // The returned picture is checked again, because after a timeout it need not satisfy the
  // predicate.
  auto w = titled(p, title);
  if (!w || (active && !w->active)) return std::nullopt;
  return w;
}

std::optional<e2e::Window> User::wait_template(int template_id, int timeout_ms) {
  const e2e::Picture p = wait_for(
      [&](const e2e::Picture& pic) { return pic.window_of_template(template_id).has_value(); },
      timeout_ms);
  return p.window_of_template(template_id);
}

bool User::wait_shown(const std::string& title, const std::string& needle, int timeout_ms) {
  const auto shows = [&](const e2e::Picture& pic) {
    for (const e2e::Window& w : pic.windows()) {
      if (!title_names(w.title, title)) continue;
      // Searches every window whose title matches, not only the first; a line counts when it
      // contains needle anywhere.
      for (const std::string& line : pic.items(w, kChatList))
        if (line.find(needle) != std::string::npos) return true;
    }
    return false;
  };
  return shows(wait_for(shows, timeout_ms));
}

bool User::wait_gone(const std::string& title, int timeout_ms) {
  const e2e::Picture p = wait_for(
      [&](const e2e::Picture& pic) { return !titled(pic, title).has_value(); }, timeout_ms);
  // A picture that is not valid() gives false even though it lists no such window, so a failed
  // capture is not mistaken for a closed window.
  return p.valid() && !titled(p, title).has_value();
}

bool User::wait_template_gone(int template_id, int timeout_ms) {
  const e2e::Picture p = wait_for(
      [&](const e2e::Picture& pic) { return !pic.window_of_template(template_id).has_value(); },
      timeout_ms);
  return p.valid() && !p.window_of_template(template_id).has_value();
}

bool User::activate(const e2e::Window& w) {
  // Matches by xid rather than by title, so a window whose title changes is still found.
  const auto same = [&](const e2e::Picture& pic) -> std::optional<e2e::Window> {
    for (const e2e::Window& candidate : pic.windows())
      if (candidate.xid == w.xid) return candidate;
    return std::nullopt;
  };
  // A window that has just come up is activated by the window manager a
  // moment later; asking again does no harm.
  for (int attempt = 0; attempt < 3; ++attempt) {
    auto now = same(picture());
    if (!now) return false;
    if (now->active) return true;
    hands_.activate(now->xid);
    const e2e::Picture p = wait_for(
        [&](const e2e::Picture& pic) {
          auto c = same(pic);
          return c && c->active;
        },
        3000);
    auto c = same(p);
    if (c && c->active) return true;
  }
  return false;
}

bool User::close(const std::string& title) {
  auto w = titled(picture(), title);
  if (!w || !activate(*w)) return false;
  hands_.key("alt+F4");
  return wait_gone(title, 5000);
}

bool User::close_template(int template_id) {
  auto w = picture().window_of_template(template_id);
  if (!w || !activate(*w)) return false;
  hands_.key("alt+F4");
  return wait_template_gone(template_id, 5000);
}

bool User::type_line(const std::string& title, const std::string& line) {
  auto w = titled(picture(), title);
  if (!w || !activate(*w)) return false;
  // Takes a new picture after activation to get the input control's current geometry.
  const e2e::Picture p = picture();
  w = titled(p, title);
  if (!w) return false;
  auto entry = p.control(*w, kChatEntry);
  if (!entry) return false;
  // The click places focus in the input line before typing. The result only says the keys were
  // sent, not that the line appeared.
  hands_.click(entry->geom());
  hands_.type(line);
  hands_.key("Return");
  return true;
}

bool User::press_enter(const e2e::Window& w) {
  if (!activate(w)) return false;
  hands_.key("Return");
  return true;
}

}  // namespace soak
