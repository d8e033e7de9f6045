// A picture of every window for the program's end-to-end tests, which drive
// the real program from outside with keys and clicks of the window system.
// It is off unless QUORVI_PROBE_FILE names a file: then each SIGUSR1 writes
// what is on the screen there (top-level windows, their controls with
// texts, list items and screen rectangles, menus and their items), with a
// serial number that goes up by one a picture. The picture is written by
// the main thread's own event loop, so a program that stops handling its
// events stops answering, and a test sees a frozen window as such.
#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QSocketNotifier>
#include <QWidget>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>

#include "platform/qt/qt_internal.h"
#include "platform/qt/qt_listbox.h"

namespace {

using namespace qtp;

int wake_pipe[2] = {-1, -1};
std::string probe_path;

// One line of text: the picture is read line by line.
std::string flat(const QString& text) {
  QString out = text;
  out.replace(QLatin1Char('\n'), QLatin1Char(' '));
  out.replace(QLatin1Char('\r'), QLatin1Char(' '));
  out.remove(QLatin1Char('&'));
  return from_qt(out);
}

std::string rect_text(const QWidget* w, const QRect& local) {
  const QPoint at = w->mapToGlobal(local.topLeft());
  return std::to_string(at.x()) + "," + std::to_string(at.y()) + "," +
         std::to_string(local.width()) + "," + std::to_string(local.height());
}

void actions_of(std::string& out, int top, const QWidget* owner, const QList<QAction*>& actions,
                const char* where) {
  for (QAction* a : actions) {
    if (a->isSeparator() || !a->isVisible()) continue;
    QRect r;
    if (auto* bar = qobject_cast<const QMenuBar*>(owner)) r = bar->actionGeometry(a);
    if (auto* menu = qobject_cast<const QMenu*>(owner)) r = menu->actionGeometry(a);
    out += "act " + std::to_string(top) + " in=" + where + " geom=" + rect_text(owner, r) +
           " en=" + (a->isEnabled() ? "1" : "0") + " chk=" + (a->isChecked() ? "1" : "0") +
           " sub=" + (a->menu() ? "1" : "0") + " text=" + flat(a->text()) + "\n";
  }
}

void controls_of(std::string& out, int top, const RecPtr& dlg) {
  for (HWND c : dlg->controls) {
    RecPtr rec = find_window(c);
    QWidget* w = rec ? widget_of(*rec) : nullptr;
    if (w == nullptr) continue;
    int count = 0;
    if (rec->control_kind == ControlKind::ListBox) {
      count = static_cast<int>(send(c, LM_QUERYITEMCOUNT, 0, 0));
    } else if (auto* combo = qobject_cast<QComboBox*>(w)) {
      count = combo->count();
    }
    const auto* button = qobject_cast<const QAbstractButton*>(w);
    // Where the rows of a list are, so a test can point at one.
    std::string rows;
    if (auto* list = dynamic_cast<LineList*>(w)) {
      const QPoint origin = list->viewport()->mapToGlobal(QPoint(0, 0));
      rows = " first=" + std::to_string(list->top_index()) +
             " rowh=" + std::to_string(list->row_height()) + " rowx=" + std::to_string(origin.x()) +
             " rowy=" + std::to_string(origin.y());
    }
    // A password field is pictured as the screen shows it: its dots.
    const auto* edit = qobject_cast<const QLineEdit*>(w);
    const bool hidden = edit != nullptr && edit->echoMode() != QLineEdit::Normal;
    const QString shown = hidden ? edit->displayText() : to_qt(pcore::control_text(*rec));
    out += "ctl " + std::to_string(top) + " id=" + std::to_string(rec->control_id) +
           " kind=" + std::to_string(static_cast<int>(rec->control_kind)) +
           " geom=" + rect_text(w, w->rect()) + " vis=" + (w->isVisible() ? "1" : "0") +
           " en=" + (w->isEnabled() ? "1" : "0") +
           " chk=" + (button && button->isChecked() ? "1" : "0") +
           " focus=" + (w->hasFocus() ? "1" : "0") + " count=" + std::to_string(count) + rows +
           " echo=" + (hidden ? "password" : "normal") + " text=" + flat(shown) + "\n";
    if (rec->control_kind == ControlKind::ListBox) {
      for (int i = 0; i < count; ++i)
        out += "item " + std::to_string(top) + " id=" + std::to_string(rec->control_id) +
               " text=" + flat(to_qt(list_item_text(c, i))) + "\n";
    } else if (auto* combo = qobject_cast<QComboBox*>(w)) {
      for (int i = 0; i < count; ++i)
        out += "item " + std::to_string(top) + " id=" + std::to_string(rec->control_id) +
               " text=" + flat(combo->itemText(i)) + "\n";
    }
  }
  if (const DialogView* view = dialog_view(*dlg); view && view->menu_bar)
    actions_of(out, top, view->menu_bar, view->menu_bar->actions(), "bar");
}

// Windows of Qt's own (message boxes, the file, font and colour dialogs):
// the parts a person reads and presses.
void widgets_of(std::string& out, int top, const QWidget* window) {
  for (const QWidget* w : window->findChildren<QWidget*>()) {
    if (!w->isVisible()) continue;
    if (auto* b = qobject_cast<const QAbstractButton*>(w)) {
      out += "btn " + std::to_string(top) + " geom=" + rect_text(w, w->rect()) +
             " en=" + (b->isEnabled() ? "1" : "0") + " text=" + flat(b->text()) + "\n";
    } else if (auto* e = qobject_cast<const QLineEdit*>(w)) {
      out += "edit " + std::to_string(top) + " geom=" + rect_text(w, w->rect()) +
             " focus=" + (e->hasFocus() ? "1" : "0") + " text=" + flat(e->text()) + "\n";
    } else if (auto* l = qobject_cast<const QLabel*>(w)) {
      if (!l->text().isEmpty())
        out += "label " + std::to_string(top) + " text=" + flat(l->text()) + "\n";
    }
  }
}

std::string picture(unsigned serial) {
  std::string out = "seq " + std::to_string(serial) + "\n";
  int top = 0;
  for (QWidget* w : QApplication::topLevelWidgets()) {
    if (!w->isVisible()) continue;
    const HWND hwnd = handle_of(w);
    RecPtr rec = hwnd != 0 ? find_window(hwnd) : nullptr;
    const bool ours = rec && rec->kind == WinKind::Dialog;
    out += "top " + std::to_string(top) + " class=" + w->metaObject()->className() +
           " hwnd=" + std::to_string(ours ? hwnd : 0) +
           " template=" + std::to_string(ours ? rec->template_id : 0) +
           " xid=" + std::to_string(static_cast<unsigned long long>(w->internalWinId())) +
           " active=" + (w->isActiveWindow() ? "1" : "0") +
           " modal=" + (w->isModal() || w->windowModality() != Qt::NonModal ? "1" : "0") +
           " geom=" + rect_text(w, w->rect()) + " title=" + flat(w->windowTitle()) + "\n";
    if (ours) {
      controls_of(out, top, rec);
    } else if (auto* menu = qobject_cast<QMenu*>(w)) {
      actions_of(out, top, menu, menu->actions(), "menu");
    } else {
      widgets_of(out, top, w);
    }
    ++top;
  }
  return out;
}

void write_picture(const std::string& path) {
  static unsigned serial = 0;
  const std::string text = picture(++serial);
  const std::string temp = path + ".tmp";
  std::FILE* f = std::fopen(temp.c_str(), "w");
  if (f == nullptr) return;
  const bool written = std::fwrite(text.data(), 1, text.size(), f) == text.size();
  if (std::fclose(f) == 0 && written) std::rename(temp.c_str(), path.c_str());
}

}  // namespace

namespace qtp {

// Before any other thread exists: every thread then inherits SIGUSR1
// blocked, so the signal never interrupts a worker's system call, and one
// thread of the probe's own waits for it.
void prepare_probe() {
  const char* file = std::getenv("QUORVI_PROBE_FILE");
  if (file == nullptr || *file == '\0' || wake_pipe[0] >= 0) return;
  if (::pipe2(wake_pipe, O_CLOEXEC | O_NONBLOCK) != 0) return;
  probe_path = file;
  sigset_t wanted;
  sigemptyset(&wanted);
  sigaddset(&wanted, SIGUSR1);
  ::pthread_sigmask(SIG_BLOCK, &wanted, nullptr);
  std::thread([wanted] {
    for (;;) {
      int signal_number = 0;
      if (::sigwait(&wanted, &signal_number) != 0) continue;
      const char byte = 1;
      [[maybe_unused]] const ssize_t n = ::write(wake_pipe[1], &byte, 1);
    }
  }).detach();
}

void install_probe() {
  if (wake_pipe[0] < 0) return;
  auto* notifier = new QSocketNotifier(wake_pipe[0], QSocketNotifier::Read, qApp);
  QObject::connect(notifier, &QSocketNotifier::activated, [] {
    char drained[64];
    while (::read(wake_pipe[0], drained, sizeof drained) > 0) {
    }
    write_picture(probe_path);
  });
  // The first picture says that signals are now welcome: before this one
  // SIGUSR1 would have ended the program.
  write_picture(probe_path);
}

}  // namespace qtp
