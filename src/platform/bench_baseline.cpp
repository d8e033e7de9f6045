// The bare list widget behind bench_baseline.h.
#include "platform/bench_baseline.h"

#include <QCoreApplication>
#include <QListWidget>
#include <memory>

#include "platform/qt_internal.h"

namespace {

std::unique_ptr<QListWidget>& bare_list() {
  // The list is created lazily on the first reset and lives until bench_bare_list_close.
  static std::unique_ptr<QListWidget> list;
  return list;
}

}  // namespace

void bench_bare_list_reset(int items, int width, int height) {
  auto& list = bare_list();
  if (!list) {
    // The list is made only once, so width and height count only on the first reset.
    list = std::make_unique<QListWidget>();
    list->resize(width, height);
    list->show();
  }
  list->clear();
  for (int i = 0; i < items; ++i) list->addItem(QStringLiteral("placeholder line %1").arg(i));
  list->scrollToBottom();
  // Runs layout and painting now, so that their cost lands inside the caller's measurement.
  QCoreApplication::processEvents();
}

void bench_bare_list_insert(const std::vector<std::string>& lines) {
  auto& list = bare_list();
  // Inserting before any reset makes a list of default size.
  if (!list) bench_bare_list_reset(0);
  for (const std::string& line : lines) list->addItem(qtp::to_qt(line));
  list->scrollToBottom();
  QCoreApplication::processEvents();
}

int bench_bare_list_count() {
  return bare_list() ? bare_list()->count() : 0;
}

void bench_bare_list_close() {
  bare_list().reset();
}
