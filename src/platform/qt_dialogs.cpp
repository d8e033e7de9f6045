// Dialogs built from templates, object windows, positions and menus.
#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QEventLoop>
#include <QFontMetrics>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QResizeEvent>
#include <QScreen>
#include <cmath>

#include "platform/qt_internal.h"

namespace qtp {
// popup_menu takes a true *hooked to mean the menu was answered without showing it, and posts a
// nonzero return value as the chosen command.
int popup_hook_call(int menu_id, const std::vector<int>& checked, bool* hooked);
// Called only while the dialog is still registered and not ended, after WM_INITDLG has been
// delivered.
void dialog_hook_call(HWND dlg, int template_id);
}  // namespace qtp

namespace {

using namespace qtp;

// query_query_sys_value returns this fixed width for both sizing-border queries; it is not read
// from the window system.
constexpr int kSizeBorder = 4;

// Top-level widget of a dialog record: it sends close requests and resizes to the handle, not to
// Qt's default handling.
class DialogWidget : public QWidget {
 public:
  DialogWidget(QWidget* parent, Qt::WindowFlags flags) : QWidget(parent, flags) {}
  // Stays 0 until build_dialog registers the record. Events before that, such as the resize from
  // the first setGeometry, find no record for 0 and are dropped.
  HWND hwnd = 0;

 protected:
  // The window's procedure decides what a close request means.
  void closeEvent(QCloseEvent* e) override {
    // Ignoring stops Qt from hiding the window. For a dialog with no procedure of its own,
    // default_proc turns the WM_CLOSE into a posted DID_CANCEL command.
    e->ignore();
    deliver(hwnd, WM_CLOSE, 0, 0);
  }
  void resizeEvent(QResizeEvent* e) override {
    QWidget::resizeEvent(e);
    // Runs after the base handler, so the widget already reports its new size when dialog_resized
    // reads it.
    dialog_resized(hwnd);
  }
};

Qt::WindowFlags frame_flags(std::uint32_t frame) {
  // CustomizeWindowHint drops Qt's default decorations, so only the hints added below appear.
  // FCF_TITLEBAR alone gives a title but no close button.
  Qt::WindowFlags flags = Qt::Window | Qt::CustomizeWindowHint;
  if (frame & FCF_TITLEBAR) flags |= Qt::WindowTitleHint;
  if (frame & FCF_SYSMENU) flags |= Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint;
  if (frame & FCF_MINBUTTON) flags |= Qt::WindowMinimizeButtonHint;
  if (frame & FCF_MAXBUTTON) flags |= Qt::WindowMaximizeButtonHint;
  return flags;
}

// Dialog units: a quarter of the average character width across, an eighth
// of the font height up.
struct DialogUnits {
  int avg_width;
  int height;
  // Example: avg_width 7 and 10 units gives 10*7/4 = 17.5, which rounds to 18 pixels. height 16
  // and 12 units gives 12*16/8 = 24.
  int x(int units) const { return static_cast<int>(std::lround(units * avg_width / 4.0)); }
  int y(int units) const { return static_cast<int>(std::lround(units * height / 8.0)); }
};

DialogUnits dialog_units(const QWidget* dialog) {
  const QFontMetrics fm(dialog->font());
  DialogUnits u{fm.averageCharWidth(), fm.height()};
  // Fallbacks for when the font metrics report nothing usable, so templates never collapse to zero
  // size.
  if (u.avg_width <= 0) u.avg_width = 6;
  if (u.height <= 0) u.height = 16;
  return u;
}

// Null for controls and object windows, so dialog-only operations quietly ignore those handles.
RecPtr dialog_rec(HWND hwnd) {
  RecPtr rec = find_window(hwnd);
  return rec && rec->kind == WinKind::Dialog ? rec : nullptr;
}

// Walks the controls in template order and focuses the first one that is visible within the
// dialog, enabled and reachable by Tab. If none qualifies, focus is left alone.
void focus_first_control(const RecPtr& rec) {
  for (HWND c : rec->controls) {
    RecPtr ctl = find_window(c);
    if (!ctl || !ctl->widget) continue;
    QWidget* w = ctl->widget;
    if (w->isVisibleTo(rec->widget) && w->isEnabled() && (w->focusPolicy() & Qt::TabFocus)) {
      w->setFocus(Qt::OtherFocusReason);
      return;
    }
  }
}

// The dialog is registered before its controls, so each control record and each button's click
// handler can already name the dialog's handle.
RecPtr build_dialog(HWND owner, WindowProc proc, const DialogTemplate& tmpl, bool modal) {
  auto rec = std::make_shared<WinRec>();
  rec->kind = WinKind::Dialog;
  rec->proc = proc;
  rec->owner = owner;
  rec->template_id = tmpl.id;
  rec->modal = modal;
  // A modal dialog stays in front of its owner; modeless ones stand alone.
  QWidget* parent = modal ? owner_widget(owner) : nullptr;
  auto* w = new DialogWidget(parent, frame_flags(tmpl.frame));
  w->setWindowTitle(to_qt(tmpl.title));
  const DialogUnits u = dialog_units(w);
  // The floor of 1 keeps a template with zero width or height from giving an empty window.
  const int width = std::max(1, u.x(tmpl.cx));
  const int height = std::max(1, u.y(tmpl.cy));
  // dialog_resized compares later heights against this value to shift controls by the difference.
  rec->layout_height = height;
  w->setGeometry(
      lower_left_to_qt(desktop_bottom(), desktop_left() + u.x(tmpl.x), u.y(tmpl.y), width, height));
  // Without a sizing border the size is fixed. apply_size later recognises this case by equal
  // minimum and maximum sizes.
  if (!(tmpl.frame & FCF_SIZEBORDER)) w->setFixedSize(width, height);
  rec->widget = w;
  const HWND hwnd = register_window(rec);
  w->hwnd = hwnd;
  tag_widget(w, hwnd);

  for (const ControlTemplate& ct : tmpl.controls) {
    QWidget* cw = create_control(w, ct);
    auto ctl = std::make_shared<WinRec>();
    ctl->kind = WinKind::Control;
    ctl->dialog = hwnd;
    ctl->owner = hwnd;
    ctl->control_id = ct.id;
    ctl->control_kind = ct.kind;
    ctl->widget = cw;
    const HWND ch = register_window(ctl);
    tag_widget(cw, ch);
    rec->controls.push_back(ch);
    add_control_id(hwnd, ct.id, ch);
    // Control positions are measured up from the dialog's lower edge, so the dialog's pixel height
    // is passed as that edge.
    place_control(ctl, height, u.x(ct.x), u.y(ct.y), u.x(ct.cx), u.y(ct.cy));
    // Sent to the bottom of the sibling stack, so controls inside the box stay drawn above it.
    if (ct.kind == ControlKind::GroupBox) cw->lower();
    if (!(ct.style & CS_VISIBLE)) cw->setVisible(false);
    if (ct.kind == ControlKind::Button) {
      if (ct.style & CS_DEFAULT) {
        rec->default_button_id = ct.id;
        // Relies on create_control building a QPushButton for ControlKind::Button.
        static_cast<QPushButton*>(cw)->setDefault(true);
      }
      const int id = ct.id;
      QObject::connect(static_cast<QPushButton*>(cw), &QPushButton::clicked,
                       [hwnd, id] { post(hwnd, WM_COMMAND, id, CMDSRC_PUSHBUTTON); });
    }
  }
  focus_first_control(rec);
  return rec;
}

// Does nothing once the widget is gone; the QPointer reads null after deletion.
void show_dialog(const RecPtr& rec) {
  if (rec->widget == nullptr) return;
  rec->widget->show();
  raise_window(rec->widget);
  rec->widget->activateWindow();
}

void apply_size(const RecPtr& rec, int cx, int cy) {
  QWidget* w = rec->widget;
  // A fixed-size window would clamp setGeometry to its old size, so its fixed size is replaced
  // first. Resizable windows are left alone.
  if (w->minimumSize() == w->maximumSize()) w->setFixedSize(cx, cy);
}

}  // namespace

namespace qtp {

// A control handle resolves to its dialog's widget. Object windows have no widget, so they yield
// nullptr, as unknown handles do.
QWidget* owner_widget(HWND owner) {
  RecPtr rec = find_window(owner);
  if (!rec) return nullptr;
  if (rec->kind == WinKind::Control) rec = find_window(rec->dialog);
  return rec ? rec->widget.data() : nullptr;
}

void dialog_resized(HWND dlg) {
  RecPtr rec = dialog_rec(dlg);
  if (!rec || !rec->widget) return;
  QWidget* w = rec->widget;
  // Example: laid out at 200, now 230 high, so dh is 30. Every control moves 30 pixels down in
  // Qt's coordinates and keeps its distance from the lower edge.
  const int dh = w->height() - rec->layout_height;
  if (dh != 0) {
    for (HWND c : rec->controls) {
      RecPtr ctl = find_window(c);
      if (ctl && ctl->widget) ctl->widget->move(ctl->widget->x(), ctl->widget->y() + dh);
    }
    rec->layout_height = w->height();
  }
  // The bar is stretched to the new width and raised again above the controls it overlaps.
  if (rec->menu_bar) {
    rec->menu_bar->setGeometry(0, 0, w->width(), rec->menu_bar->sizeHint().height());
    rec->menu_bar->raise();
  }
  // WM_SIZE goes out only when the size differs from the last one reported and the dialog has not
  // ended, so repeated resize events with one size give one message.
  if (w->size() != rec->reported_size && !rec->ended) {
    rec->reported_size = w->size();
    deliver(dlg, WM_SIZE, w->width(), w->height());
  }
}

void forget_dialog(const RecPtr& rec) {
  // A modal dialog is a child of its owner's window and would go down with
  // it while its loop still waited: end it first, with the result 0.
  for (const RecPtr& other : all_windows()) {
    // Recursion ends every modal dialog parented to this one first, each with the result 0, before
    // this dialog's widget can be deleted.
    if (other->kind == WinKind::Dialog && other->modal && other != rec && other->widget &&
        rec->widget && other->widget->parentWidget() == rec->widget) {
      other->result = 0;
      forget_dialog(other);
    }
  }
  // Unregistering the dialog also drops its control-id list in the handle table.
  for (HWND c : rec->controls) unregister_window(c);
  unregister_window(rec->hwnd);
  if (rec->modal) {
    // Marking it ended lets dialog_box skip the hook, the showing and the loop when the dialog
    // ends during WM_INITDLG.
    rec->ended = true;
    if (rec->loop != nullptr) rec->loop->exit(0);
    // Only hidden here: dialog_box deletes the modal widget after its loop returns.
    if (rec->widget) rec->widget->hide();
  } else {
    // dispose_widget deletes at once or later, depending on whether a procedure is still running.
    dispose_widget(rec->widget);
  }
  note_focus_change();
}

}  // namespace qtp

// Object windows have no widget; their title lives only in the record.
HWND create_object_window(WindowProc proc, std::string_view title) {
  auto rec = std::make_shared<WinRec>();
  rec->kind = WinKind::Object;
  rec->proc = proc;
  rec->title = std::string(title);
  return register_window(rec);
}

HWND load_dialog(HWND owner, WindowProc proc, const DialogTemplate& tmpl, MPARAM create_param) {
  if (!platform_ready_internal()) return 0;
  if (!on_main_thread()) {
    HWND hwnd = 0;
    // The lambda captures by reference, so the call must have finished on the main thread before
    // hwnd is read.
    run_on_main([&] { hwnd = load_dialog(owner, proc, tmpl, create_param); });
    return hwnd;
  }
  RecPtr rec = build_dialog(owner, proc, tmpl, false);
  const HWND hwnd = rec->hwnd;
  deliver(hwnd, WM_INITDLG, 0, create_param);
  // The procedure may destroy the dialog during WM_INITDLG. The handle is still returned but names
  // nothing, and the dialog is neither shown nor hooked.
  if (!window_alive(hwnd)) return hwnd;
  show_dialog(rec);
  if (window_alive(hwnd)) dialog_hook_call(hwnd, tmpl.id);
  return hwnd;
}

// Blocks in a nested event loop until forget_dialog exits it, then returns the result stored by
// dismiss_dialog, or 0 when the dialog was closed or destroyed otherwise.
MRESULT dialog_box(HWND owner, WindowProc proc, const DialogTemplate& tmpl, MPARAM create_param) {
  if (!platform_ready_internal()) return 0;
  if (!on_main_thread()) {
    MRESULT result = 0;
    run_on_main([&] { result = dialog_box(owner, proc, tmpl, create_param); });
    return result;
  }
  RecPtr rec = build_dialog(owner, proc, tmpl, true);
  const HWND hwnd = rec->hwnd;
  deliver(hwnd, WM_INITDLG, 0, create_param);
  if (!rec->ended) dialog_hook_call(hwnd, tmpl.id);
  if (!rec->ended && rec->widget) {
    // Window-modal blocking needs a parent window. A dialog without an owner widget is shown
    // without modality.
    if (rec->widget->parentWidget() != nullptr) rec->widget->setWindowModality(Qt::WindowModal);
    show_dialog(rec);
  }
  // A dialog dismissed during WM_INITDLG or the hook never enters the loop.
  if (!rec->ended) {
    QEventLoop loop;
    rec->loop = &loop;
    loop.exec();
    rec->loop = nullptr;
  }
  // The check keeps forget_dialog from running a second time when it already ended the dialog and
  // exited the loop.
  if (window_alive(hwnd)) forget_dialog(rec);
  // Deleting through the QPointer is a no-op if the widget has already been deleted.
  delete rec->widget.data();
  note_focus_change();
  return rec->result;
}

void dismiss_dialog(HWND dlg, MRESULT result) {
  RecPtr rec = dialog_rec(dlg);
  if (!rec) return;
  // Stored before forget_dialog so dialog_box finds it after its loop wakes.
  rec->result = result;
  forget_dialog(rec);
}

void destroy_window(HWND hwnd) {
  RecPtr rec = find_window(hwnd);
  if (!rec) return;
  switch (rec->kind) {
    case WinKind::Dialog:
      rec->result = 0;
      forget_dialog(rec);
      break;
    case WinKind::Control: {
      unregister_window(hwnd);
      // Removed from the dialog's list so resize and focus walks skip it. control_by_id also
      // checks the table, so its stale id entry matches nothing.
      if (RecPtr dlg = find_window(rec->dialog)) std::erase(dlg->controls, hwnd);
      dispose_widget(rec->widget);
      break;
    }
    case WinKind::Object:
      unregister_window(hwnd);
      break;
  }
}

bool is_window(HWND hwnd) {
  return window_alive(hwnd);
}

int dialog_template_id(HWND hwnd) {
  RecPtr rec = dialog_rec(hwnd);
  return rec ? rec->template_id : 0;
}

MRESULT default_proc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2) {
  RecPtr rec = find_window(hwnd);
  if (!rec) return 0;
  switch (rec->kind) {
    case WinKind::Control:
      return control_message(rec, msg, mp1, mp2);
    case WinKind::Dialog:
      // The close becomes a posted cancel command. When that arrives as WM_COMMAND, the dialog is
      // dismissed with short1(mp1) as its result.
      if (msg == WM_CLOSE) post(hwnd, WM_COMMAND, DID_CANCEL, CMDSRC_OTHER);
      if (msg == WM_COMMAND) dismiss_dialog(hwnd, short1(mp1));
      return 0;
    case WinKind::Object:
      // A plain window that is asked to close ends the message loop.
      if (msg == WM_CLOSE) post(hwnd, WM_QUIT);
      return 0;
  }
  return 0;
}

HWND window_from_id(HWND dlg, int id) {
  return control_by_id(dlg, id);
}

HWND query_window(HWND hwnd, int which) {
  RecPtr rec = find_window(hwnd);
  if (!rec) return 0;
  // A control reports its dialog whichever relation is asked.
  if (rec->kind == WinKind::Control) return rec->dialog;
  // An owner that has since been destroyed reads as 0. Every other request answers the desktop
  // handle.
  if (which == QW_OWNER) return window_alive(rec->owner) ? rec->owner : 0;
  return HWND_DESKTOP;
}

void set_window_text(HWND hwnd, std::string_view text) {
  RecPtr rec = find_window(hwnd);
  if (!rec) return;
  switch (rec->kind) {
    case WinKind::Dialog:
      if (rec->widget) rec->widget->setWindowTitle(to_qt(text));
      break;
    case WinKind::Control:
      set_control_text(rec, text);
      break;
    case WinKind::Object:
      rec->title = std::string(text);
      break;
  }
}

std::string query_window_text(HWND hwnd) {
  RecPtr rec = find_window(hwnd);
  if (!rec) return {};
  switch (rec->kind) {
    case WinKind::Dialog:
      return rec->widget ? from_qt(rec->widget->windowTitle()) : std::string();
    case WinKind::Control:
      return control_text(rec);
    case WinKind::Object:
      return rec->title;
  }
  return {};
}

bool set_window_pos(HWND hwnd, HWND behind, int x, int y, int cx, int cy, ULONG flags) {
  RecPtr rec = find_window(hwnd);
  if (!rec || !rec->widget) return false;
  QWidget* w = rec->widget;
  if (rec->kind == WinKind::Control) {
    RecPtr dlg = find_window(rec->dialog);
    // A control whose dialog record is gone is measured against a lower edge of 0.
    const int bottom = dlg ? dlg->layout_height : 0;
    if (flags & (SWP_MOVE | SWP_SIZE)) {
      const Swp now = control_position(rec, bottom);
      // Each coordinate pair not named by the flags keeps its current value, so SWP_MOVE alone
      // keeps the size.
      place_control(rec, bottom, (flags & SWP_MOVE) ? x : now.x, (flags & SWP_MOVE) ? y : now.y,
                    (flags & SWP_SIZE) ? cx : now.cx, (flags & SWP_SIZE) ? cy : now.cy);
    }
    if (flags & SWP_SHOW) w->show();
    if (flags & SWP_HIDE) w->hide();
    // Only HWND_TOP is honoured for z-order; other `behind` values are ignored.
    if ((flags & SWP_ZORDER) && behind == HWND_TOP) w->raise();
    return true;
  }
  // This runs before the restore step, so a call with both SWP_MINIMIZE and SWP_RESTORE ends
  // un-minimised.
  if (flags & SWP_MINIMIZE) w->setWindowState(w->windowState() | Qt::WindowMinimized);
  // Only a window that is minimised or maximised changes state: re-applying
  // the normal state makes some platforms move the window by its frame.
  if ((flags & SWP_RESTORE) && (w->windowState() & (Qt::WindowMinimized | Qt::WindowMaximized)))
    w->setWindowState(w->windowState() & ~(Qt::WindowMinimized | Qt::WindowMaximized));
  if (flags & (SWP_MOVE | SWP_SIZE)) {
    const Swp now = query_window_pos(hwnd);
    const int nx = (flags & SWP_MOVE) ? x : now.x;
    const int ny = (flags & SWP_MOVE) ? y : now.y;
    // Sizes below 1 are raised to 1, matching the floor used when building the dialog.
    const int ncx = (flags & SWP_SIZE) ? std::max(1, cx) : now.cx;
    const int ncy = (flags & SWP_SIZE) ? std::max(1, cy) : now.cy;
    apply_size(rec, ncx, ncy);
    // Positions are desktop-relative: desktop_left is added here and subtracted again in
    // query_window_pos.
    w->setGeometry(lower_left_to_qt(desktop_bottom(), desktop_left() + nx, ny, ncx, ncy));
  }
  if (flags & SWP_SHOW) w->show();
  if (flags & SWP_HIDE) w->hide();
  if ((flags & SWP_ZORDER) && behind == HWND_TOP) raise_window(w);
  // Only a visible window is raised and activated.
  if ((flags & SWP_ACTIVATE) && w->isVisible()) {
    raise_window(w);
    w->activateWindow();
  }
  return true;
}

Swp query_window_pos(HWND hwnd) {
  RecPtr rec = find_window(hwnd);
  if (!rec || !rec->widget) return {};
  if (rec->kind == WinKind::Control) {
    RecPtr dlg = find_window(rec->dialog);
    return control_position(rec, dlg ? dlg->layout_height : 0);
  }
  Swp swp = qt_to_lower_left(desktop_bottom(), rec->widget->geometry());
  swp.x -= desktop_left();
  swp.minimized = rec->widget->isMinimized();
  return swp;
}

int query_sys_value(int which) {
  switch (which) {
    case SV_CXSIZEBORDER:
    case SV_CYSIZEBORDER:
      return kSizeBorder;
    case SV_CXSCREEN:
    case SV_CYSCREEN: {
      const QScreen* screen =
          platform_ready_internal() ? QGuiApplication::primaryScreen() : nullptr;
      // Before the platform is ready, or without a primary screen, an 800 by 600 screen is
      // reported. Unknown queries give 0.
      const QSize size = screen != nullptr ? screen->geometry().size() : QSize(800, 600);
      return which == SV_CXSCREEN ? size.width() : size.height();
    }
  }
  return 0;
}

namespace {

// Recurses into submenus with the same checked list and callback. Items with id 0 are never
// reported and never shown checked.
void fill_menu(QMenu* menu, const std::vector<MenuItem>& items, const std::vector<int>& checked,
               const std::function<void(int)>& chosen) {
  for (const MenuItem& item : items) {
    if (item.separator) {
      menu->addSeparator();
    } else if (!item.submenu.empty()) {
      fill_menu(menu->addMenu(mnemonic_to_qt(item.text)), item.submenu, checked, chosen);
    } else {
      QAction* action = menu->addAction(mnemonic_to_qt(item.text));
      if (std::find(checked.begin(), checked.end(), item.id) != checked.end() && item.id != 0) {
        action->setCheckable(true);
        action->setChecked(true);
      }
      const int id = item.id;
      // chosen is captured by value because the lambda runs after this call returns, when the
      // reference parameter no longer exists.
      QObject::connect(action, &QAction::triggered, [chosen, id] {
        if (id != 0) chosen(id);
      });
    }
  }
}

}  // namespace

// Answers for any window kind and gives 0 when no bar has been set.
int query_menu_bar_height(HWND dlg) {
  RecPtr rec = find_window(dlg);
  if (!rec || !rec->menu_bar) return 0;
  return rec->menu_bar->sizeHint().height();
}

void set_menu_bar(HWND dlg, const MenuTemplate& menu) {
  RecPtr rec = dialog_rec(dlg);
  if (!rec || !rec->widget) return;
  // Any earlier bar is deleted; deleting a null QPointer does nothing.
  delete rec->menu_bar.data();
  auto* bar = new QMenuBar(rec->widget);
  const auto chosen = [dlg](int id) { post(dlg, WM_COMMAND, id, CMDSRC_MENU); };
  for (const MenuItem& item : menu.items) {
    if (item.separator) {
      bar->addSeparator();
    } else if (!item.submenu.empty()) {
      // Submenus of a menu bar get an empty checked list, so none of their items shows a check
      // mark.
      fill_menu(bar->addMenu(mnemonic_to_qt(item.text)), item.submenu, {}, chosen);
    } else {
      QAction* action = bar->addAction(mnemonic_to_qt(item.text));
      const int id = item.id;
      QObject::connect(action, &QAction::triggered, [chosen, id] { chosen(id); });
    }
  }
  rec->menu_bar = bar;
  // The bar covers the top of the client area. dialog_resized keeps its width equal to the
  // dialog's.
  bar->setGeometry(0, 0, rec->widget->width(), bar->sizeHint().height());
  bar->raise();
  bar->show();
}

void popup_menu(HWND owner, const MenuTemplate& menu, int x, int y,
                const std::vector<int>& checked) {
  if (!window_alive(owner)) return;
  bool hooked = false;
  // The hook is asked first. When it claims the menu, no Qt menu is built at all.
  const int hook_choice = popup_hook_call(menu.id, checked, &hooked);
  if (hooked) {
    if (hook_choice != 0) post(owner, WM_COMMAND, hook_choice, CMDSRC_MENU);
    return;
  }
  QWidget* w = owner_widget(owner);
  auto* popup = new QMenu(w);
  // Each popup deletes itself once it hides, whether or not an item was chosen.
  QObject::connect(popup, &QMenu::aboutToHide, popup, &QObject::deleteLater);
  fill_menu(popup, menu.items, checked,
            [owner](int id) { post(owner, WM_COMMAND, id, CMDSRC_MENU); });
  QPoint at(x, y);
  // x and y are read from the owner widget's lower-left corner and mapped to the screen. Without
  // an owner widget they are used as global coordinates unchanged.
  if (w != nullptr) at = w->mapToGlobal(lower_left_to_qt(w->height(), x, y, 1, 1).topLeft());
  // Like the original call, this returns at once; the choice arrives later.
  popup->popup(at);
}
