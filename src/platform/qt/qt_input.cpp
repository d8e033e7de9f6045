// Keyboard and mouse input of dialogs: keys go to the dialog's procedure as
// WM_TRANSLATEACCEL before the control under the focus sees them; Enter and
// Esc become commands; right clicks and double clicks are reported.
#include <QApplication>
#include <QContextMenuEvent>
#include <QKeyEvent>
#include <QMenuBar>
#include <QMouseEvent>
#include <QPushButton>
#include <optional>
#include <utility>

#include "platform/qt/qt_internal.h"

namespace {

using namespace qtp;

struct KeyCode {
  ULONG flags;
  int key;
};

// Qt's key event -> the flags and key code a procedure sees.
std::optional<KeyCode> translate_key(const QKeyEvent* ke) {
  const Qt::KeyboardModifiers mods = ke->modifiers();
  const bool shift = mods & Qt::ShiftModifier;
  const bool ctrl = mods & Qt::ControlModifier;
  ULONG flags = 0;
  if (shift) flags |= KC_SHIFT;
  if (ctrl) flags |= KC_CTRL;
  if (mods & Qt::AltModifier) flags |= KC_ALT;
  const int k = ke->key();
  switch (k) {
    case Qt::Key_Up:
      return KeyCode{flags, ctrl ? KEY_CTRL_UP : KEY_UP};
    case Qt::Key_Down:
      return KeyCode{flags, ctrl ? KEY_CTRL_DOWN : KEY_DOWN};
    case Qt::Key_Insert:
      return KeyCode{flags, ctrl ? KEY_CTRL_INSERT : shift ? KEY_SHIFT_INSERT : KEY_INSERT};
    case Qt::Key_F3:
      return KeyCode{flags, KEY_F3};
    case Qt::Key_F10:
      return KeyCode{flags, KEY_F10};
    case Qt::Key_Menu:
      return KeyCode{flags, KEY_MENU};
    case Qt::Key_Tab:
    case Qt::Key_Backtab:
      return KeyCode{flags, KEY_TAB};
    case Qt::Key_Return:
    case Qt::Key_Enter:
      return KeyCode{flags, '\r'};
    case Qt::Key_Escape:
      return KeyCode{flags, 0x1B};
    case Qt::Key_Backspace:
      return KeyCode{flags, '\b'};
  }
  if (ctrl && k >= Qt::Key_A && k <= Qt::Key_Z)
    return KeyCode{flags, (shift ? 'A' : 'a') + (k - Qt::Key_A)};
  if (ctrl && k >= 0x20 && k < 0x7F) return KeyCode{flags, k};
  const QString text = ke->text();
  if (text.size() == 1 && text[0].unicode() >= 0x20 && text[0].unicode() != 0x7F)
    return KeyCode{flags, text[0].unicode()};
  return std::nullopt;
}

// The key event a procedure's key code stands for (the reverse of above).
std::pair<int, QString> qt_key_for(int key, ULONG flags) {
  switch (key) {
    case KEY_CTRL_UP:
    case KEY_UP:
      return {Qt::Key_Up, {}};
    case KEY_CTRL_DOWN:
    case KEY_DOWN:
      return {Qt::Key_Down, {}};
    case KEY_CTRL_INSERT:
    case KEY_SHIFT_INSERT:
    case KEY_INSERT:
      return {Qt::Key_Insert, {}};
    case KEY_F3:
      return {Qt::Key_F3, {}};
    case KEY_F10:
      return {Qt::Key_F10, {}};
    case KEY_MENU:
      return {Qt::Key_Menu, {}};
    case KEY_TAB:
      return {(flags & KC_SHIFT) ? Qt::Key_Backtab : Qt::Key_Tab, QStringLiteral("\t")};
    case '\r':
      return {Qt::Key_Return, QStringLiteral("\r")};
    case 0x1B:
      return {Qt::Key_Escape, QString(QChar(0x1B))};
    case '\b':
      return {Qt::Key_Backspace, QString(QChar(8))};
  }
  if (key >= 'a' && key <= 'z') {
    const QChar ch = (flags & KC_CTRL) ? QChar(key - 'a' + 1) : QChar(key);
    return {Qt::Key_A + (key - 'a'), QString(ch)};
  }
  if (key >= 'A' && key <= 'Z') {
    const QChar ch = (flags & KC_CTRL) ? QChar(key - 'A' + 1) : QChar(key);
    return {key, QString(ch)};
  }
  if (key >= 0x20 && key < 0x7F) return {key, QString(QChar(key))};
  if (key > 0x7F && key <= 0xFFFF) return {Qt::Key_unknown, QString(QChar(key))};
  return {Qt::Key_unknown, {}};
}

Qt::KeyboardModifiers modifiers_for(int key, ULONG flags) {
  Qt::KeyboardModifiers mods;
  // Ctrl with a capital letter is typed with Shift held.
  const bool capital = (flags & KC_CTRL) && key >= 'A' && key <= 'Z';
  if (flags & KC_SHIFT || key == KEY_SHIFT_INSERT || capital) mods |= Qt::ShiftModifier;
  if (flags & KC_CTRL || key == KEY_CTRL_UP || key == KEY_CTRL_DOWN || key == KEY_CTRL_INSERT)
    mods |= Qt::ControlModifier;
  if (flags & KC_ALT) mods |= Qt::AltModifier;
  return mods;
}

RecPtr dialog_of_widget(const QWidget* w) {
  if (w == nullptr) return nullptr;
  RecPtr rec = find_window(handle_of(w->window()));
  return rec && rec->kind == WinKind::Dialog ? rec : nullptr;
}

// Keys go to the focus widget first and then to its parents; the dialog
// sees each key once, when it reaches the widget it was meant for.
QWidget* key_target(QWidget* window) {
  QWidget* focus = window->focusWidget();
  return focus != nullptr ? focus : window;
}

RecPtr control_of_widget(const QWidget* w) {
  RecPtr rec = find_window(handle_of(w));
  return rec && rec->kind == WinKind::Control ? rec : nullptr;
}

// The desktop's key for the menu bar: its first menu opens, ready for the
// arrow keys. A window without a menu bar lets the key pass.
bool open_menu_bar(const RecPtr& dlg) {
  QMenuBar* bar = dialog_view(*dlg)->menu_bar;
  if (bar == nullptr || !bar->isVisible()) return false;
  for (QAction* action : bar->actions()) {
    if (action->isSeparator() || !action->isEnabled() || !action->isVisible()) continue;
    bar->setFocus(Qt::ShortcutFocusReason);
    bar->setActiveAction(action);
    return true;
  }
  return false;
}

MPARAM dialog_point(const QWidget* w, const QPointF& pos, const QWidget* dialog);

// Shift+F10 and the Menu key ask for the popup a right click opens: the
// procedure gets WM_BUTTON2DOWN at the centre of the focused control.
void popup_request(const RecPtr& dlg, QWidget* focus) {
  QWidget* dialog = widget_of(*dlg);
  if (dialog == nullptr) return;
  const bool inside = focus != nullptr && focus != dialog && dialog->isAncestorOf(focus);
  const MPARAM at = inside ? dialog_point(focus, QPointF(focus->rect().center()), dialog)
                           : dialog_point(dialog, QPointF(dialog->rect().center()), dialog);
  deliver(dlg->hwnd, WM_BUTTON2DOWN, at, 0);
}

bool handle_key(QWidget* w, QKeyEvent* ke) {
  RecPtr dlg = dialog_of_widget(w);
  if (!dlg || w != key_target(w->window())) return false;
  const HWND hwnd = dlg->hwnd;
  if (const auto code = translate_key(ke)) {
    if (pcore::offer_key(hwnd, code->flags, code->key)) return true;
    dlg = find_window(hwnd);
    if (!dlg) return true;
  }
  const Qt::KeyboardModifiers mods = ke->modifiers() & ~Qt::KeypadModifier;
  switch (ke->key()) {
    case Qt::Key_F10:
      if (mods == Qt::NoModifier) return open_menu_bar(dlg);
      if (mods == Qt::ShiftModifier) {
        popup_request(dlg, w);
        return true;
      }
      return false;
    case Qt::Key_Menu:
      popup_request(dlg, w);
      return true;
    case Qt::Key_Return:
    case Qt::Key_Enter:
      if (mods & (Qt::ControlModifier | Qt::AltModifier)) return false;
      // In the action bar Enter chooses the highlighted item; an item
      // without a menu of its own ("Windows") is a command, which the bar
      // itself would not carry out.
      if (auto* bar = qobject_cast<QMenuBar*>(w)) {
        QAction* active = bar->activeAction();
        if (active == nullptr || active->menu() != nullptr) return false;
        active->trigger();
        return true;
      }
      if (RecPtr ctl = control_of_widget(w)) {
        pcore::enter_pressed(hwnd, ctl->hwnd);
      } else {
        pcore::enter_pressed(hwnd, 0);
      }
      return true;
    case Qt::Key_Escape:
      if (mods != Qt::NoModifier) return false;
      pcore::escape_pressed(hwnd);
      return true;
  }
  return false;
}

// A point in the dialog, lower-left origin, packed as x | y << 16.
MPARAM dialog_point(const QWidget* w, const QPointF& pos, const QWidget* dialog) {
  const QPoint p = w->mapTo(dialog, pos.toPoint());
  const Swp ll = qt_to_lower_left(dialog->height(), QRect(p, QSize(1, 1)));
  return make_long(ll.x, ll.y);
}

// Mouse events, too, travel up to parents: report each at the widget it
// first went to.
bool first_receiver(QWidget* w, const QPointF& pos) {
  QWidget* window = w->window();
  QWidget* under = window->childAt(w->mapTo(window, pos.toPoint()));
  return (under != nullptr ? under : window) == w;
}

bool handle_mouse(QWidget* w, QMouseEvent* me) {
  RecPtr dlg = dialog_of_widget(w);
  if (!dlg || !first_receiver(w, me->position())) return false;
  const HWND hwnd = dlg->hwnd;
  const MPARAM at = dialog_point(w, me->position(), widget_of(*dlg));
  if (me->type() == QEvent::MouseButtonPress && me->button() == Qt::RightButton) {
    deliver(hwnd, WM_BUTTON2DOWN, at, 0);
    return true;
  }
  if (me->type() == QEvent::MouseButtonDblClick && me->button() == Qt::LeftButton) {
    deliver(hwnd, WM_BUTTON1DBLCLK, at, 0);
    // A list box reports its double click to the dialog as well.
    QWidget* parent = w->parentWidget();
    if (RecPtr list = parent ? control_of_widget(parent) : nullptr;
        list && list->control_kind == ControlKind::ListBox && window_alive(hwnd))
      deliver(hwnd, WM_CONTROL, make_long(list->control_id, LN_ENTER), list->hwnd);
  }
  return false;
}

class InputFilter : public QObject {
 public:
  bool eventFilter(QObject* obj, QEvent* e) override {
    // Only widgets get input; asking first also keeps this filter away from
    // the messages queued by other threads, which are the dispatcher's.
    if (!obj->isWidgetType()) return false;
    switch (e->type()) {
      case QEvent::KeyPress:
      case QEvent::MouseButtonPress:
      case QEvent::MouseButtonDblClick:
      case QEvent::ContextMenu:
        break;
      default:
        return false;
    }
    auto* w = static_cast<QWidget*>(obj);
    if (!platform_ready()) return false;
    switch (e->type()) {
      case QEvent::KeyPress:
        return handle_key(w, static_cast<QKeyEvent*>(e));
      case QEvent::ContextMenu:
        // Right clicks are the procedure's; no control shows a menu of its own.
        return dialog_of_widget(w) != nullptr;
      default:
        return handle_mouse(w, static_cast<QMouseEvent*>(e));
    }
  }
};

}  // namespace

namespace qtp {
QObject* create_input_filter() {
  return new InputFilter;
}
}  // namespace qtp

bool simulate_key(HWND dlg, ULONG kc_flags, int key) {
  RecPtr rec = pcore::dialog_rec(dlg);
  QWidget* window = rec ? widget_of(*rec) : nullptr;
  if (window == nullptr) return false;
  QWidget* target = key_target(window);
  const auto [qt_key, text] = qt_key_for(key, kc_flags);
  const Qt::KeyboardModifiers mods = modifiers_for(key, kc_flags);
  QKeyEvent press(QEvent::KeyPress, qt_key, mods, text);
  QApplication::sendEvent(target, &press);
  if (window_alive(dlg) && widget_of(*rec) != nullptr) {
    QKeyEvent release(QEvent::KeyRelease, qt_key, mods, text);
    QApplication::sendEvent(key_target(widget_of(*rec)), &release);
  }
  return true;
}

void set_focus(HWND hwnd) {
  RecPtr rec = find_window(hwnd);
  QWidget* w = rec ? widget_of(*rec) : nullptr;
  if (w == nullptr) return;
  raise_window(w->window());
  w->window()->activateWindow();
  w->setFocus(Qt::OtherFocusReason);
}

bool menu_bar_open(HWND dlg) {
  RecPtr rec = pcore::dialog_rec(dlg);
  DialogView* view = rec ? dialog_view(*rec) : nullptr;
  if (view == nullptr || !view->menu_bar) return false;
  QAction* active = view->menu_bar->activeAction();
  return active != nullptr && active->menu() != nullptr && active->menu()->isVisible();
}

bool simulate_close(HWND dlg) {
  RecPtr rec = pcore::dialog_rec(dlg);
  QWidget* w = rec ? widget_of(*rec) : nullptr;
  if (w == nullptr) return false;
  w->close();
  return true;
}
