// Widgets and the handles they stand for.
#include <QCoreApplication>
#include <QEvent>
#include <QGuiApplication>
#include <QVariant>

#include "platform/qt/qt_internal.h"

namespace qtp {
namespace {

// Property under which tag_widget stores a handle as quint32 and handle_of reads it back.
constexpr const char* kHandleProperty = "quorvi_hwnd";

}  // namespace

QWidget* widget_of(const WinRec& rec) {
  const auto* view = static_cast<const QtView*>(rec.view.get());
  return view != nullptr ? view->widget.data() : nullptr;
}

DialogView* dialog_view(const WinRec& rec) {
  return rec.kind == WinKind::Dialog ? static_cast<DialogView*>(rec.view.get()) : nullptr;
}

void tag_widget(QWidget* widget, HWND hwnd) {
  widget->setProperty(kHandleProperty, QVariant::fromValue<quint32>(hwnd));
}

HWND handle_of(const QObject* object) {
  if (object == nullptr) return 0;
  const QVariant v = object->property(kHandleProperty);
  if (!v.isValid()) return 0;
  const HWND hwnd = v.value<quint32>();
  // Gives 0 for a null object, an untagged one, or a handle whose window is no longer alive.
  return window_alive(hwnd) ? hwnd : 0;
}

void dispose_widget(QWidget* widget) {
  if (widget == nullptr) return;
  widget->hide();
  // At call depth 0 no procedure call can still be using the widget, so it is deleted at once;
  // otherwise deletion waits for the event loop or flush_deferred_deletes.
  if (pcore::call_depth() == 0) {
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
  // Sends pending deferred deletions now, only outside any procedure call and only once an
  // application object exists.
  if (pcore::call_depth() == 0 && QCoreApplication::instance() != nullptr)
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

}  // namespace qtp
