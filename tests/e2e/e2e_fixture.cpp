/*
 * Drives the program through a gtest fixture that keeps one static Session alive across the tests
 * of a process. SetUp starts it on first use and fails fast if start-up never reached the general
 * window; TearDown presses Escape once for every window left open other than the general window
 * and allowed_left_open. The helpers read the program's state only through picture snapshots, poll
 * with Program::wait_for until a predicate holds, and then act through Hands with real clicks and
 * keys. Windows are matched by title (exact, or followed by " - "), by template id or by handle.
 * The acting helpers bring the target forward first, so keys reach it.
 */
#include "e2e/e2e_fixture.h"

#include <algorithm>
#include <thread>

namespace e2e {

namespace {

// "#test" names "#test" and "#test - its topic".
bool title_names(const std::string& title, const std::string& wanted) {
  // rfind at position 0 is a prefix test, and the separator must follow: with wanted "#test",
  // "#test - chat" matches but "#testing" does not.
  return title == wanted || title.rfind(wanted + " - ", 0) == 0;
}

// Returns the first top-level window in picture order whose title names `wanted`, or nothing.
std::optional<Window> titled(const Picture& p, const std::string& wanted) {
  for (const Window& w : p.windows())
    if (title_names(w.title, wanted)) return w;
  return std::nullopt;
}

void pause_ms(int ms) {
  std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

}  // namespace

// Outlives each single test: start_session replaces it and end_session frees it, so all tests of
// the process share one program.
Session* ProgramTest::session = nullptr;

Session::Session(const SessionOptions& options) {
  // When not connecting, auto_connect=no is placed before the caller's settings. In Program's
  // merge a later line wins, so it replaces the starter's auto_connect=yes, and an auto_connect
  // line in options.settings can still override it.
  const bool connect = options.connect;
  // Without a display there is nothing to drive: the Session stays not ready and SetUp reports
  // why_not_ready.
  if (!display.running()) {
    why_not_ready = "no virtual display (is Xvfb installed?)";
    return;
  }
  program = std::make_unique<Program>(display, server.port(),
                                      (connect ? "" : "auto_connect=no\n") + options.settings,
                                      options.files, options.args);
  hands = std::make_unique<Hands>(display.name());
  // The product information box comes first; Enter answers it.
  // Keys go to the active window: wait until the box has the focus.
  Picture p = program->wait_for(
      [](const Picture& pic) {
        auto box = pic.window_titled("Product Information");
        return box && box->active;
      },
      10000);
  // wait_for also returns its last picture on timeout, so presence is checked again here; an
  // invalid picture means the program never answered.
  if (!p.valid() || !p.window_titled("Product Information")) {
    why_not_ready = "no start-up box: " + program->output();
    return;
  }
  // Enter dismisses the box, and only after that does the general window come up.
  hands->key("Return");
  p = program->wait_for(
      [](const Picture& pic) { return pic.window_of_template(DLG_GENERAL).has_value(); });
  if (!p.window_of_template(DLG_GENERAL)) {
    why_not_ready = "no general window";
    return;
  }
  // The server counts a client as registered once it has sent its welcome, which happens only
  // after USER and the end of any CAP negotiation.
  if (connect && !server.wait_registered()) {
    why_not_ready = "the program did not register with the server";
    return;
  }
  // ready is set only here, after every start-up step has passed.
  ready = true;
}

void ProgramTest::start_session(const std::string& extra_settings) {
  start_session(SessionOptions{extra_settings});
}

void ProgramTest::start_session(const SessionOptions& options) {
  // The previous session is destroyed first, so its display, server and program are gone before
  // new ones start.
  end_session();
  session = new Session(options);
}

void ProgramTest::end_session() {
  delete session;
  session = nullptr;
}

void ProgramTest::SetUp() {
  // A process that did not start its own session gets one with default options on its first test;
  // later tests reuse it.
  if (session == nullptr) start_session();
  ASSERT_TRUE(session->ready) << session->why_not_ready;
  ASSERT_TRUE(program().running()) << program().output();
  // Runs before every test, so that lines the server gathered during earlier tests are skipped.
  server().skip_all();
}

void ProgramTest::TearDown() {
  // A session that never became ready has nothing to inspect, and SetUp has already failed on it.
  if (session == nullptr || !session->ready) return;
  // Anything still open besides the allowed windows is a prompt that did
  // not close; close it so the next test starts clean.
  Picture p = picture();
  ASSERT_TRUE(p.valid()) << "the program stopped answering";
  // Each unexpected window gets one Escape, which goes to whatever window is active at that
  // moment; the loop does not wait for the window to close.
  for (const Window& w : p.windows()) {
    if (w.template_id == DLG_GENERAL) continue;
    bool allowed = false;
    for (const std::string& t : allowed_left_open) allowed = allowed || title_names(w.title, t);
    if (allowed) continue;
    // ADD_FAILURE rather than an assertion, so that every leftover window is both reported and
    // escaped.
    ADD_FAILURE() << "left open: \"" << w.title << "\" (" << w.cls << ")";
    hands().key("Escape");
  }
}

Window ProgramTest::general() {
  const Picture p = picture();
  auto w = p.window_of_template(DLG_GENERAL);
  EXPECT_TRUE(w.has_value()) << "no general window; windows: " << all_titles();
  // Without a general window, an empty Window is returned so that the caller continues after the
  // non-fatal expectation.
  return w.value_or(Window{});
}

std::optional<Window> ProgramTest::wait_window(const std::string& title, int timeout_ms) {
  // A window that has just come up gets the focus a moment later; keys a
  // person types go to it only then.
  Picture p = program().wait_for(
      [&](const Picture& pic) {
        auto w = titled(pic, title);
        return w && w->active;
      },
      timeout_ms);
  // An invalid last picture from wait_for would hide the window, so one more snapshot is taken. A
  // window that is present but never became active is still returned.
  if (!titled(p, title)) p = picture();
  auto w = titled(p, title);
  EXPECT_TRUE(w.has_value()) << "no window \"" << title << "\"; windows: " << all_titles();
  return w;
}

std::optional<Window> ProgramTest::wait_template(int template_id, int timeout_ms) {
  const Picture p = program().wait_for(
      [&](const Picture& pic) { return pic.window_of_template(template_id).has_value(); },
      timeout_ms);
  auto w = p.window_of_template(template_id);
  EXPECT_TRUE(w.has_value()) << "no window of template " << template_id
                             << "; windows: " << all_titles();
  return w;
}

bool ProgramTest::wait_gone(const std::string& title, int timeout_ms) {
  const Picture p = program().wait_for(
      [&](const Picture& pic) { return !titled(pic, title).has_value(); }, timeout_ms);
  // valid() is needed because an invalid picture lists no windows, which would otherwise read as
  // "gone".
  return p.valid() && !titled(p, title).has_value();
}

// Clicks the action-bar item, then for each later step waits for the innermost menu to list it.
// Items marked sub=1 are only hovered, which opens their submenu; all other items are clicked.
void ProgramTest::choose(const std::vector<std::string>& path) {
  ASSERT_FALSE(path.empty());
  const Window g = bring_forward(general());
  const Picture p = picture();
  auto top = p.action(g, path[0]);
  ASSERT_TRUE(top.has_value()) << "no action-bar item " << path[0];
  hands().click(top->geom());
  for (std::size_t i = 1; i < path.size(); ++i) {
    const std::string& want = path[i];
    const Picture m = program().wait_for([&](const Picture& pic) {
      auto menu = pic.menu();
      return menu && pic.action(*menu, want).has_value();
    });
    auto menu = m.menu();
    ASSERT_TRUE(menu.has_value()) << "no menu with " << want;
    auto item = m.action(*menu, want);
    ASSERT_TRUE(item.has_value()) << "no menu item " << want;
    if (item->field("sub") == "1") {
      hands().hover(item->geom());
    } else {
      hands().click(item->geom());
    }
  }
}

void ProgramTest::popup(const Window& given, int id, const std::vector<std::string>& path,
                        std::optional<Rect> at) {
  // A right click (button 3) at `at`, or else 20 and 8 pixels inside the control's top-left
  // corner, opens the popup.
  const Window w = bring_forward(given);
  const Picture p = picture();
  auto ctl = p.control(w, id);
  ASSERT_TRUE(ctl.has_value()) << "no control " << id << " in " << w.title;
  const Rect r = ctl->geom();
  if (at) {
    hands().click(*at, 3);
  } else {
    hands().click(r.x + 20, r.y + 8, 3);
  }
  for (const std::string& want : path) {
    const Picture m = program().wait_for([&](const Picture& pic) {
      for (const Window& candidate : pic.windows())
        if (candidate.cls == "QMenu" && pic.action(candidate, want)) return true;
      return false;
    });
    std::optional<Part> item;
    // Several menus can be open while submenus unfold; the item is taken from the first QMenu in
    // picture order that lists it.
    for (const Window& candidate : m.windows())
      if (candidate.cls == "QMenu" && !item) item = m.action(candidate, want);
    ASSERT_TRUE(item.has_value()) << "no popup item " << want << "; windows: " << all_titles()
                                  << "\n" << m.raw();
    if (item->field("sub") == "1") {
      hands().hover(item->geom());
      // Gives the submenu a moment to open under the pointer before the next step searches for its
      // item.
      pause_ms(150);
    } else {
      hands().click(item->geom());
    }
  }
}

void ProgramTest::press(const Window& w, const std::string& text) {
  const Picture p = picture();
  for (const Part& ctl : p.parts(w, "ctl")) {
    // Only visible push buttons count. text() strips '~', so a label "~OK" matches "OK".
    if (ctl.number("kind") == kButtonKind && ctl.field("vis") == "1" && ctl.text() == text) {
      hands().click(ctl.geom());
      return;
    }
  }
  // The raw picture is logged so the failure shows which controls the window did have.
  ADD_FAILURE() << "no button \"" << text << "\" in " << w.title << "\n" << p.raw();
}

void ProgramTest::press_qt(const Window& w, const std::string& text) {
  const Picture p = picture();
  auto b = p.button(w, text);
  ASSERT_TRUE(b.has_value()) << "no button \"" << text << "\" in " << w.title << "\n" << p.raw();
  hands().click(b->geom());
}

void ProgramTest::click_control(const Window& w, int id) {
  const Picture p = picture();
  auto ctl = p.control(w, id);
  ASSERT_TRUE(ctl.has_value()) << "no control " << id << " in " << w.title;
  hands().click(ctl->geom());
}

// Maps the first line holding `text` (a substring match) to a clickable rectangle. Here first is
// the index of the top visible line, rowh is the row height, and rowx/rowy are the top-left of
// that line. Example: first 2, rowh 16, height 100, match at index 5: (5-2+1)*16 = 64 fits, so y =
// rowy + 3*16 = rowy + 48. At index 8, 7*16 = 112 exceeds 100, so nothing is returned. The width
// is always 60.
std::optional<Rect> ProgramTest::row_of(const Window& w, int id, const std::string& text) {
  const Picture p = picture();
  auto ctl = p.control(w, id);
  if (!ctl) return std::nullopt;
  const auto lines = p.items(w, id);
  auto it = std::find_if(lines.begin(), lines.end(),
                         [&](const std::string& l) { return l.find(text) != std::string::npos; });
  if (it == lines.end()) return std::nullopt;
  const int index = static_cast<int>(it - lines.begin());
  const int first = ctl->number("first");
  const int row = ctl->number("rowh");
  if (index < first || (index - first + 1) * row > ctl->geom().h) return std::nullopt;
  return Rect{ctl->number("rowx"), ctl->number("rowy") + (index - first) * row, 60, row};
}

void ProgramTest::select_line(const Window& given, int id, const std::string& text) {
  // The window is brought forward first, so the click reaches a window that is not hidden.
  const Window w = bring_forward(given);
  auto r = row_of(w, id, text);
  ASSERT_TRUE(r.has_value()) << "no visible line with " << text << " in " << w.title;
  hands().click(*r);
}

std::optional<Window> ProgramTest::wait_window_of(int template_id, const std::string& title,
                                                  int timeout_ms) {
  // Both conditions must hold: the template id, and a title that names `title`.
  const auto find = [&](const Picture& pic) -> std::optional<Window> {
    for (const Window& w : pic.windows())
      if (w.template_id == template_id && title_names(w.title, title)) return w;
    return std::nullopt;
  };
  const Picture p = program().wait_for(
      [&](const Picture& pic) {
        auto w = find(pic);
        return w && w->active;
      },
      timeout_ms);
  auto w = find(p);
  // Like wait_window: an invalid last picture gets one more snapshot, and an inactive match is
  // still returned.
  if (!w) w = find(picture());
  EXPECT_TRUE(w.has_value()) << "no window \"" << title << "\" of template " << template_id
                             << "; windows: " << all_titles();
  return w;
}

std::vector<std::string> ProgramTest::lines_of(const std::string& title, int id) {
  const Picture p = picture();
  auto w = titled(p, title);
  // Empty when no window has this title, the same as a window whose list is empty.
  return w ? p.items(*w, id) : std::vector<std::string>{};
}

bool ProgramTest::window_shows(const std::string& title, const std::string& needle,
                               int timeout_ms, int list_id, int template_id) {
  const auto shows = [&](const Picture& pic) {
    for (const Window& w : pic.windows()) {
      // A template_id of 0 accepts a window of any template.
      if (!title_names(w.title, title) || (template_id != 0 && w.template_id != template_id))
        continue;
      for (const std::string& line : pic.items(w, list_id))
        if (line.find(needle) != std::string::npos) return true;
    }
    return false;
  };
  // The predicate runs again on the returned picture, because wait_for also returns on timeout or
  // on an invalid picture.
  return shows(program().wait_for(shows, timeout_ms));
}

bool ProgramTest::general_shows(const std::string& needle, int timeout_ms) {
  return window_shows(general().title, needle, timeout_ms);
}

void ProgramTest::type_line(const std::string& title, const std::string& line) {
  auto w = wait_window(title);
  ASSERT_TRUE(w.has_value());
  // The click gives the entry field the focus, so the typed text goes into it.
  click_control(*w, kChatEntry);
  hands().type(line);
  hands().key("Return");
}

std::string ProgramTest::all_titles() {
  const Picture p = picture();
  if (!p.valid()) return "(the program does not answer)";
  std::string out;
  for (const std::string& t : p.titles()) out += "\"" + t + "\" ";
  return out;
}

void ProgramTest::close_window(const std::string& title) {
  const Picture p = picture();
  auto w = titled(p, title);
  ASSERT_TRUE(w.has_value()) << "no window \"" << title << "\"; windows: " << all_titles();
  // Alt+F4 goes to the active window, so the window must be brought forward before the key is
  // sent.
  bring_forward(*w);
  hands().key("alt+F4");
}

void ProgramTest::close_window_of(int template_id) {
  auto w = wait_template(template_id);
  ASSERT_TRUE(w.has_value());
  bring_forward(*w);
  hands().key("alt+F4");
  // Waits until the window is gone, then checks once more with a fresh picture, because wait_for
  // also returns on timeout.
  EXPECT_TRUE(program()
                  .wait_for([&](const Picture& pic) {
                    return !pic.window_of_template(template_id).has_value();
                  })
                  .valid());
  EXPECT_FALSE(picture().window_of_template(template_id).has_value())
      << "window of template " << template_id << " stayed open";
}

// Matches by handle rather than by title, since titles change. A handle of 0 never matches. Each
// of up to three activation requests waits as long as 3 s.
Window ProgramTest::bring_forward(const Window& w) {
  const auto find = [&](const Picture& pic) -> std::optional<Window> {
    for (const Window& candidate : pic.windows())
      if (w.hwnd != 0 && candidate.hwnd == w.hwnd) return candidate;
    return std::nullopt;
  };
  auto now = find(picture());
  // If the window has vanished, the caller's copy comes back unchanged; if it is already active,
  // no request is sent.
  if (!now || now->active) return now.value_or(w);
  // A busy window manager may drop a request to activate: ask again rather
  // than let the next key land in another window.
  for (int attempt = 0; attempt < 3; ++attempt) {
    hands().activate(now->xid);
    const Picture p = program().wait_for(
        [&](const Picture& pic) {
          auto c = find(pic);
          return c && c->active;
        },
        3000);
    if (auto c = find(p); c && c->active) return *c;
  }
  // After three failed requests, the window is returned as it is now, even if it is inactive.
  return find(picture()).value_or(w);
}

}  // namespace e2e
