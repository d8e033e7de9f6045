// The in-memory backend's loop, positions, figures and services. Without a
// user, every question is answered the careful way and a modal dialog that
// nothing ends once its messages have run out is cancelled, as a user
// walking away would leave it.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <mutex>
#include <unordered_map>

#include "platform/core/core.h"
#include "platform/core/core_text.h"
#include "platform/memory/memory_backend.h"

namespace {

using namespace pcore;

// Fixed screen size reported by query_sys_value for SV_CXSCREEN and SV_CYSCREEN.
constexpr int kScreenWidth = 1920;
constexpr int kScreenHeight = 1080;
constexpr int kBorder = 4;
constexpr int kMenuBarHeight = 20;
constexpr int kScrollBar = 16;
// Subtracted once per side in query_list_text_width, along with the list frame and one scroll bar.
constexpr int kTextMargins = 4;
// process_events(0) drains the queue; a procedure that posts to itself on
// every message would otherwise keep it busy forever.
constexpr int kDrainLimit = 100000;

// Set last in platform_init and cleared first in platform_shutdown, so a second shutdown returns
// at once.
std::atomic<bool> ready{false};
// Set by request_quit and read by run_message_loop, which resets it on leaving so the next run
// does not end immediately.
bool quit_pending = false;
// Maps a dialog to the control holding its focus. Entries are dropped in release_window.
std::unordered_map<HWND, HWND> focus_in_dialog;  // main thread
std::unordered_map<HWND, bool> menu_bars;        // main thread
std::string clipboard;
std::string display_name;
std::string desktop_id;

}  // namespace

namespace pmem {

void set_focused(HWND dlg, HWND control) {
  focus_in_dialog[dlg] = control;
}

// A dialog without an entry reports 0, so simulate_key then finds no control to type into.
HWND focused_control(HWND dlg) {
  const auto it = focus_in_dialog.find(dlg);
  return it == focus_in_dialog.end() ? 0 : it->second;
}

}  // namespace pmem

namespace pback {

void wake_now() {}
void wake_soon(int) {}

void request_quit() {
  quit_pending = true;
}

void show_dialog(WinRec& dlg) {
  note_focus(dlg.hwnd);
}

// Nothing here ends the dialog by itself. If its owner disappears the result is 0, and if the
// queue runs dry with the dialog still open it ends as DID_CANCEL.
void run_modal(WinRec& dlg) {
  while (!dlg.ended) {
    if (dlg.owner != 0 && !is_window(dlg.owner)) {
      dlg.result = 0;
      return;
    }
    if (!handle_one_pending()) {
      dlg.result = DID_CANCEL;
      return;
    }
  }
}

void end_modal(WinRec&) {}

// Drops this handle from both maps, so they hold only live windows.
void release_window(WinRec& rec) {
  focus_in_dialog.erase(rec.hwnd);
  menu_bars.erase(rec.hwnd);
}

// MB_YESNO is tested first, so a style with both button bits answers MBID_NO. For example,
// MB_YESNO | MB_WARNING gives MBID_NO, and MB_ERROR alone gives MBID_OK.
int show_message_box(HWND, std::string_view, std::string_view, ULONG style) {
  if (style & MB_YESNO) return MBID_NO;
  if (style & MB_OKCANCEL) return MBID_CANCEL;
  return MBID_OK;
}

int show_font_dialog(HWND, std::string&, int*) {
  return DID_CANCEL;
}

std::optional<std::string> show_file_dialog(HWND, std::string_view, std::string_view) {
  return std::nullopt;
}

void show_popup_menu(HWND, const MenuTemplate&, int, int, const std::vector<int>&) {}

void put_clipboard(std::string_view utf8) {
  clipboard = std::string(utf8);
}

std::string read_clipboard() {
  return clipboard;
}

}  // namespace pback

bool platform_init(int&, char**, bool) {
  set_main_thread();
  open_queue();
  ready = true;
  return true;
}

bool platform_ready() {
  return ready.load();
}

// Dialogs are forgotten before any window is unregistered, and focus is cleared before the queue
// closes.
void platform_shutdown() {
  if (!ready.load()) return;
  ready = false;
  for (const RecPtr& rec : all_windows()) {
    if (rec->kind == WinKind::Dialog) forget_dialog(rec);
  }
  for (const RecPtr& rec : all_windows()) unregister_window(rec->hwnd);
  note_focus(0);
  close_queue();
  quit_pending = false;
  focus_in_dialog.clear();
  menu_bars.clear();
}

int run_message_loop() {
  while (!quit_pending) {
    // An empty queue is waited on for up to a second at a time before quit_pending is checked
    // again.
    if (!handle_one_pending()) wait_for_pending(1000);
  }
  quit_pending = false;
  return 0;
}

// Off the main thread this does nothing. With ms = 0 the deadline is already past, so only the
// capped drain runs.
void process_events(int ms) {
  if (!on_main_thread()) return;
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
  for (int handled = 0; handled < kDrainLimit && handle_one_pending(); ++handled) {
  }
  // The remaining time passes in 1 ms waits, each followed by a full drain.
  while (std::chrono::steady_clock::now() < end) {
    wait_for_pending(1);
    while (handle_one_pending()) {
    }
  }
}

bool process_events_until(const std::function<bool()>& done, int timeout_ms) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
  while (!done()) {
    // At the deadline the answer is whatever done() says now. Off the main thread the loop only
    // waits and re-checks.
    if (std::chrono::steady_clock::now() >= end) return done();
    if (on_main_thread()) {
      while (handle_one_pending() && !done()) {
      }
      if (done()) return true;
    }
    wait_for_pending(1);
  }
  return true;
}

// A control becomes its dialog's focused control and the dialog gets the focus. Other kinds of
// window are ignored.
void set_focus(HWND hwnd) {
  RecPtr rec = find_window(hwnd);
  if (!rec) return;
  if (rec->kind == WinKind::Dialog) note_focus(hwnd);
  if (rec->kind == WinKind::Control) {
    pmem::set_focused(rec->dialog, hwnd);
    note_focus(rec->dialog);
  }
}

bool set_window_pos(HWND hwnd, HWND, int x, int y, int cx, int cy, ULONG flags) {
  RecPtr rec = find_window(hwnd);
  if (!rec || !rec->view) return false;
  Swp next = pmem::view_position(*rec);
  if (flags & SWP_MOVE) {
    next.x = x;
    next.y = y;
  }
  if (flags & SWP_SIZE) {
    // A dialog keeps at least 1 pixel each way and a control at least 0. For example, cx = -5
    // gives 1 for a dialog and 0 for a control.
    next.cx = std::max(rec->kind == WinKind::Dialog ? 1 : 0, cx);
    next.cy = std::max(rec->kind == WinKind::Dialog ? 1 : 0, cy);
  }
  pmem::move_view(*rec, next);
  // Minimize and restore apply after the move, and activation comes last.
  if (flags & SWP_MINIMIZE) pmem::minimize_view(*rec, true);
  if (flags & SWP_RESTORE) pmem::minimize_view(*rec, false);
  if (flags & SWP_ACTIVATE) set_focus(hwnd);
  return true;
}

Swp query_window_pos(HWND hwnd) {
  RecPtr rec = find_window(hwnd);
  return rec ? pmem::view_position(*rec) : Swp{};
}

int query_sys_value(int which) {
  switch (which) {
    case SV_CXSIZEBORDER:
    case SV_CYSIZEBORDER:
      return kBorder;
    case SV_CXSCREEN:
      return kScreenWidth;
    case SV_CYSCREEN:
      return kScreenHeight;
  }
  // Any other id reports 0.
  return 0;
}

void set_menu_bar(HWND dlg, const MenuTemplate&) {
  // Only the presence of a bar is kept, not the template. Non-dialogs get none.
  if (dialog_rec(dlg)) menu_bars[dlg] = true;
}

int query_menu_bar_height(HWND dlg) {
  return menu_bars.count(dlg) != 0 ? kMenuBarHeight : 0;
}

bool menu_bar_open(HWND) {
  return false;
}

int font_average_char_width(std::string_view) {
  return pmem::kCharWidth;
}

int query_list_text_width(HWND list) {
  RecPtr rec = control_rec(list);
  if (!rec || rec->control_kind != ControlKind::ListBox) return 0;
  const int width = pmem::view_position(*rec).cx;
  // For example, a list 200 px wide gives 200 - 4 - 16 - 8 = 172, and query_list_text_chars then
  // gives 172 / 7 = 24.
  return std::max(0, width - 2 * pmem::kListFrame - kScrollBar - 2 * kTextMargins);
}

int query_avg_char_width(HWND control) {
  return control_rec(control) ? pmem::kCharWidth : 0;
}

int query_list_text_chars(HWND list) {
  const int avg = query_avg_char_width(list);
  return avg > 0 ? query_list_text_width(list) / avg : 0;
}

int query_text_width(HWND control, std::string_view text) {
  if (!control_rec(control)) return 0;
  const std::string shown = screen_copy(text);
  int chars = 0;
  // Counts every byte that is not a UTF-8 continuation byte, so a two-byte character costs one
  // cell of kCharWidth.
  for (const char c : shown) chars += (static_cast<unsigned char>(c) & 0xC0) != 0x80;
  return chars * pmem::kCharWidth;
}

// The dialog sees the key first; Enter and Esc left to the dialog do what
// they do in every dialog.
bool simulate_key(HWND dlg, ULONG kc_flags, int key) {
  if (!dialog_rec(dlg)) return false;
  if (offer_key(dlg, kc_flags, key)) return true;
  const HWND focused = pmem::focused_control(dlg);
  if (key == '\r' || key == '\n') {
    enter_pressed(dlg, focused);
  } else if (key == 0x1B) {
    escape_pressed(dlg);
  } else if (RecPtr entry = control_rec(focused); entry && !(kc_flags & (KC_CTRL | KC_ALT))) {
    // Typing covers Backspace and codes 0x20 through 0xFF except 0x7F, and it reaches only entry
    // fields and combination boxes. Any other key is still reported as handled.
    const bool typed = key == '\b' || (key >= 0x20 && key != 0x7F && key <= 0xFF);
    if (typed && (entry->control_kind == ControlKind::Entry ||
                  entry->control_kind == ControlKind::Combo))
      pmem::type_into(*entry, key);
  }
  return true;
}

bool simulate_close(HWND dlg) {
  if (!dialog_rec(dlg)) return false;
  // WM_CLOSE is delivered at once rather than queued.
  deliver(dlg, WM_CLOSE, 0, 0);
  return true;
}

void set_program_entry(std::string_view name, std::string_view id) {
  display_name = std::string(name);
  desktop_id = std::string(id);
}

std::string program_display_name() {
  return display_name;
}

std::string program_desktop_id() {
  return desktop_id;
}
