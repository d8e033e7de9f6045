// The handle table: numbers given to windows and controls, never reused, so
// a stale number held by a worker thread or a record names nothing.
#include <atomic>
#include <cstdio>
#include <exception>
#include <mutex>
#include <unordered_map>
#include <utility>

#include "platform/core/core.h"
#include "platform/core/core_text.h"

namespace pcore {
namespace {

// Guards table, control_ids and next_handle; each access below takes it.
std::mutex table_mutex;
std::unordered_map<HWND, RecPtr> table;
// Control ids per dialog, kept apart from the records so that worker
// threads can look controls up.
std::unordered_map<HWND, std::vector<std::pair<int, HWND>>> control_ids;
// Small numbers stay clear of HWND_DESKTOP and HWND_TOP.
HWND next_handle = 0x1001;
// Not atomic; only CallDepth on the main thread changes it.
int depth = 0;  // main thread only
// Atomic so a worker can read it through query_focus_dialog() without taking table_mutex.
std::atomic<HWND> focus_dialog{0};

}  // namespace

HWND register_window(const RecPtr& rec) {
  std::lock_guard lock(table_mutex);
  // Incremented under the lock, so two threads never get the same number, and numbers are never
  // handed out again.
  rec->hwnd = next_handle++;
  table.emplace(rec->hwnd, rec);
  return rec->hwnd;
}

// gone is declared before the lock, so the record's last reference is dropped after table_mutex is
// released. Unknown handles, including one unregistered twice, are ignored.
void unregister_window(HWND hwnd) {
  RecPtr gone;  // released outside the lock
  std::lock_guard lock(table_mutex);
  auto it = table.find(hwnd);
  if (it == table.end()) return;
  gone = std::move(it->second);
  table.erase(it);
  // Removes the id list only when hwnd is a dialog; a control's own entry in its dialog's list is
  // left for window_from_id() to skip.
  control_ids.erase(hwnd);
  HWND focused = hwnd;
  // Clears the focus dialog only if it is the window going away; another dialog's focus is left
  // alone.
  focus_dialog.compare_exchange_strong(focused, 0);
}

void add_control_id(HWND dlg, int id, HWND control) {
  std::lock_guard lock(table_mutex);
  control_ids[dlg].emplace_back(id, control);
}

RecPtr find_window(HWND hwnd) {
  // 0 is never registered, because numbering starts at 0x1001, so no lock is needed for it.
  if (hwnd == 0) return nullptr;
  std::lock_guard lock(table_mutex);
  auto it = table.find(hwnd);
  return it == table.end() ? nullptr : it->second;
}

bool window_alive(HWND hwnd) {
  if (hwnd == 0) return false;
  std::lock_guard lock(table_mutex);
  return table.count(hwnd) != 0;
}

// Returns a copy, so a caller may register or unregister windows while walking it without holding
// the lock.
std::vector<RecPtr> all_windows() {
  std::lock_guard lock(table_mutex);
  std::vector<RecPtr> out;
  out.reserve(table.size());
  for (auto& [hwnd, rec] : table) out.push_back(rec);
  return out;
}

RecPtr dialog_rec(HWND hwnd) {
  RecPtr rec = find_window(hwnd);
  return rec && rec->kind == WinKind::Dialog ? rec : nullptr;
}

RecPtr control_rec(HWND hwnd) {
  RecPtr rec = find_window(hwnd);
  // Requires a view as well, so a control that add_control() has registered but not yet given a
  // view is treated as absent.
  return rec && rec->kind == WinKind::Control && rec->view ? rec : nullptr;
}

CallDepth::CallDepth() {
  ++depth;
}
CallDepth::~CallDepth() {
  --depth;
}
int call_depth() {
  return depth;
}

// Exceptions thrown by a handler are logged to stderr and turned into the result 0. A control
// always goes to control_message(), and a window with no procedure gets default_proc().
MRESULT deliver(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2) {
  RecPtr rec = find_window(hwnd);
  if (!rec) return 0;
  CallDepth guard;
  try {
    if (rec->kind == WinKind::Control) return control_message(*rec, msg, mp1, mp2);
    if (rec->proc != nullptr) return rec->proc(hwnd, msg, mp1, mp2);
    return default_proc(hwnd, msg, mp1, mp2);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "window %u, message 0x%x: %s\n", static_cast<unsigned>(hwnd),
                 static_cast<unsigned>(msg), e.what());
  } catch (...) {
    std::fprintf(stderr, "window %u, message 0x%x: unknown exception\n",
                 static_cast<unsigned>(hwnd), static_cast<unsigned>(msg));
  }
  return 0;
}

void note_focus(HWND dlg) {
  focus_dialog.store(dlg);
}

}  // namespace pcore

using namespace pcore;

HWND create_object_window(WindowProc proc, std::string_view title) {
  auto rec = std::make_shared<WinRec>();
  rec->kind = WinKind::Object;
  rec->proc = proc;
  rec->text = std::string(title);
  return register_window(rec);
}

bool is_window(HWND hwnd) {
  return window_alive(hwnd);
}

int dialog_template_id(HWND hwnd) {
  RecPtr rec = dialog_rec(hwnd);
  return rec ? rec->template_id : 0;
}

HWND window_from_id(HWND dlg, int id) {
  // Locks table_mutex directly instead of calling window_alive(), which would lock the same
  // non-recursive mutex again. With duplicate ids, the first live control registered under the id
  // is returned.
  std::lock_guard lock(table_mutex);
  auto it = control_ids.find(dlg);
  if (it == control_ids.end()) return 0;
  for (const auto& [control_id, control] : it->second) {
    if (control_id == id && table.count(control) != 0) return control;
  }
  return 0;
}

HWND query_window(HWND hwnd, int which) {
  RecPtr rec = find_window(hwnd);
  if (!rec) return 0;
  // For a control, `which` is ignored and the dialog is always returned.
  if (rec->kind == WinKind::Control) return rec->dialog;
  if (which == QW_OWNER) return window_alive(rec->owner) ? rec->owner : 0;
  // Any other request on a dialog or object window answers HWND_DESKTOP.
  return HWND_DESKTOP;
}

HWND query_focus_dialog() {
  return focus_dialog.load();
}

MRESULT default_proc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2) {
  RecPtr rec = find_window(hwnd);
  if (!rec) return 0;
  switch (rec->kind) {
    case WinKind::Control:
      return control_message(*rec, msg, mp1, mp2);
    case WinKind::Dialog:
      // Closing a dialog becomes a posted DID_CANCEL command, and that command, on its later turn,
      // dismisses the dialog.
      if (msg == WM_CLOSE) post(hwnd, WM_COMMAND, DID_CANCEL, CMDSRC_OTHER);
      // Any command that reaches the default procedure ends the dialog, with the value of
      // short1(mp1) as its result.
      if (msg == WM_COMMAND) dismiss_dialog(hwnd, short1(mp1));
      return 0;
    case WinKind::Object:
      // A plain window that is asked to close ends the message loop.
      if (msg == WM_CLOSE) post(hwnd, WM_QUIT);
      return 0;
  }
  return 0;
}

void set_window_text(HWND hwnd, std::string_view text) {
  RecPtr rec = find_window(hwnd);
  if (!rec) return;
  switch (rec->kind) {
    case WinKind::Dialog:
      // Dialog titles are kept as screen text, so invalid UTF-8 is converted before it is stored
      // or shown.
      rec->text = screen_copy(text);
      if (rec->view) rec->view->show_text(rec->text);
      break;
    case WinKind::Control:
      set_control_text(*rec, text);
      break;
    case WinKind::Object:
      // Object window text is stored as given, without conversion.
      rec->text = std::string(text);
      break;
  }
}

std::string query_window_text(HWND hwnd) {
  RecPtr rec = find_window(hwnd);
  if (!rec) return {};
  // Control text comes from control_text(), not from rec->text.
  return rec->kind == WinKind::Control ? control_text(*rec) : rec->text;
}
