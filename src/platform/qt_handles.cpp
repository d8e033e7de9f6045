// The handle table: numbers given to windows and controls, never reused, so a
// stale number held by a worker thread or a record names nothing.
#include <QCoreApplication>
#include <QEvent>
#include <QGuiApplication>
#include <QVariant>
#include <atomic>
#include <cstdio>
#include <exception>
#include <mutex>
#include <unordered_map>

#include "platform/qt_internal.h"

namespace qtp {
namespace {

constexpr const char* kHandleProperty = "quorvi_hwnd";

std::mutex table_mutex;
std::unordered_map<HWND, RecPtr> table;
// Control ids per dialog, kept apart from the records so that worker
// threads can look controls up.
std::unordered_map<HWND, std::vector<std::pair<int, HWND>>> control_ids;
// Small numbers stay clear of HWND_DESKTOP and HWND_TOP.
HWND next_handle = 0x1001;
int depth = 0;  // main thread only

}  // namespace

HWND register_window(const RecPtr& rec) {
  std::lock_guard lock(table_mutex);
  rec->hwnd = next_handle++;
  table.emplace(rec->hwnd, rec);
  return rec->hwnd;
}

void unregister_window(HWND hwnd) {
  RecPtr gone;  // released outside the lock
  std::lock_guard lock(table_mutex);
  auto it = table.find(hwnd);
  if (it == table.end()) return;
  gone = std::move(it->second);
  table.erase(it);
  control_ids.erase(hwnd);
}

void add_control_id(HWND dlg, int id, HWND control) {
  std::lock_guard lock(table_mutex);
  control_ids[dlg].emplace_back(id, control);
}

HWND control_by_id(HWND dlg, int id) {
  std::lock_guard lock(table_mutex);
  auto it = control_ids.find(dlg);
  if (it == control_ids.end()) return 0;
  for (const auto& [control_id, control] : it->second) {
    if (control_id == id && table.count(control) != 0) return control;
  }
  return 0;
}

RecPtr find_window(HWND hwnd) {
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

std::vector<RecPtr> all_windows() {
  std::lock_guard lock(table_mutex);
  std::vector<RecPtr> out;
  out.reserve(table.size());
  for (auto& [hwnd, rec] : table) out.push_back(rec);
  return out;
}

void tag_widget(QWidget* widget, HWND hwnd) {
  widget->setProperty(kHandleProperty, QVariant::fromValue<quint32>(hwnd));
}

HWND handle_of(const QObject* object) {
  if (object == nullptr) return 0;
  const QVariant v = object->property(kHandleProperty);
  if (!v.isValid()) return 0;
  const HWND hwnd = v.value<quint32>();
  return window_alive(hwnd) ? hwnd : 0;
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

MRESULT deliver(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2) {
  RecPtr rec = find_window(hwnd);
  if (!rec) return 0;
  CallDepth guard;
  try {
    if (rec->kind == WinKind::Control) return control_message(rec, msg, mp1, mp2);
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

void dispose_widget(QWidget* widget) {
  if (widget == nullptr) return;
  widget->hide();
  if (call_depth() == 0) {
    delete widget;
  } else {
    widget->deleteLater();
  }
}

void raise_window(QWidget* window) {
  // The offscreen platform has no stacking order and complains when asked.
  if (QGuiApplication::platformName() != QLatin1String("offscreen")) window->raise();
}

void flush_deferred_deletes() {
  if (call_depth() == 0 && QCoreApplication::instance() != nullptr)
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

}  // namespace qtp
