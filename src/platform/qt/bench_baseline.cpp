// The bare list widget behind bench_baseline.h.
#include "platform/bench_baseline.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QListWidget>
#include <chrono>
#include <memory>
#include <thread>

#include "platform/qt/qt_internal.h"

namespace {

// Holds the one list shared by every function below; reset creates it on first use, close destroys
// it, and a later reset or insert makes a new one.
std::unique_ptr<QListWidget>& bare_list() {
  static std::unique_ptr<QListWidget> list;
  return list;
}

}  // namespace

// The size and show happen only when the list is created, so later calls keep the first width and
// height. Each call empties the list, refills it with `items` numbered lines, scrolls to the end
// and runs pending events so the list is laid out and painted before the call returns.
void bench_bare_list_reset(int items, int width, int height) {
  auto& list = bare_list();
  if (!list) {
    list = std::make_unique<QListWidget>();
    list->resize(width, height);
    list->show();
  }
  list->clear();
  for (int i = 0; i < items; ++i) list->addItem(QStringLiteral("placeholder line %1").arg(i));
  list->scrollToBottom();
  QCoreApplication::processEvents();
}

void bench_bare_list_insert(const std::vector<std::string>& lines) {
  auto& list = bare_list();
  // With no list yet, an empty one is created first.
  if (!list) bench_bare_list_reset(0);
  for (const std::string& line : lines) list->addItem(qtp::to_qt(line));
  list->scrollToBottom();
  QCoreApplication::processEvents();
}

// A worker posts one queued add per line, sleeping pause_ms between them, then queues the loop's
// quit. Posted calls to main-thread objects run in posting order, so every add runs before the
// quit. The lambda takes `lines` and `loop` by reference, which stays valid because join runs
// before return.
void bench_bare_list_insert_paced(const std::vector<std::string>& lines, int pause_ms) {
  auto& list = bare_list();
  if (!list) bench_bare_list_reset(0);
  QListWidget* target = list.get();
  QEventLoop loop;
  std::thread worker([&] {
    for (const std::string& line : lines) {
      QMetaObject::invokeMethod(
          target,
          [target, text = qtp::to_qt(line)] {
            target->addItem(text);
            target->scrollToBottom();
          },
          Qt::QueuedConnection);
      std::this_thread::sleep_for(std::chrono::milliseconds(pause_ms));
    }
    QMetaObject::invokeMethod(&loop, [&loop] { loop.quit(); }, Qt::QueuedConnection);
  });
  loop.exec();
  worker.join();
  // Paints what the last queued adds changed.
  QCoreApplication::processEvents();
}

int bench_bare_list_count() {
  return bare_list() ? bare_list()->count() : 0;
}

void bench_bare_list_close() {
  bare_list().reset();
}
