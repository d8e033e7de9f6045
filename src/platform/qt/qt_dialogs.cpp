// Dialogs: their windows, positions, modal loops and menus.
#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QEventLoop>
#include <QFontMetrics>
#include <QMenu>
#include <QMenuBar>
#include <QResizeEvent>
#include <QScreen>

#include "platform/qt/qt_internal.h"

namespace {

using namespace qtp;

// Border size returned for both the horizontal and the vertical sizing-border query in
// query_sys_value.
constexpr int kSizeBorder = 4;

// Top-level widget of a dialog; make_dialog_view sets hwnd before the widget can get events, so
// close and resize requests reach the dialog's procedure and dialog_resized by handle.
class DialogWidget : public QWidget {
 public:
  DialogWidget(QWidget* parent, Qt::WindowFlags flags) : QWidget(parent, flags) {}
  HWND hwnd = 0;

 protected:
  // The window's procedure decides what a close request means.
  void closeEvent(QCloseEvent* e) override {
    // Ignoring the event stops Qt from hiding the window itself; it disappears only if the
    // procedure ends the dialog and release_window hides or disposes of it.
    e->ignore();
    deliver(hwnd, WM_CLOSE, 0, 0);
  }
  void resizeEvent(QResizeEvent* e) override {
    QWidget::resizeEvent(e);
    // Runs after the base handler so the widget's new height is in place when controls are shifted
    // and WM_SIZE is reported.
    dialog_resized(hwnd);
  }
};

// CustomizeWindowHint drops Qt's default decorations, so only the parts the frame asks for appear:
// FCF_TITLEBAR | FCF_SYSMENU gives a title and a close button but no minimise or maximise button.
Qt::WindowFlags frame_flags(std::uint32_t frame) {
  Qt::WindowFlags flags = Qt::Window | Qt::CustomizeWindowHint;
  if (frame & FCF_TITLEBAR) flags |= Qt::WindowTitleHint;
  if (frame & FCF_SYSMENU) flags |= Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint;
  if (frame & FCF_MINBUTTON) flags |= Qt::WindowMinimizeButtonHint;
  if (frame & FCF_MAXBUTTON) flags |= Qt::WindowMaximizeButtonHint;
  return flags;
}

// A window that cannot be resized by the user keeps every size the program
// gives it.
void apply_size(QWidget* w, int cx, int cy) {
  // A resizable widget's limits are left alone and the following setGeometry alone sets its size;
  // a fixed one must have its limits moved first, or setGeometry would be clamped to the old size.
  if (w->minimumSize() == w->maximumSize()) w->setFixedSize(cx, cy);
}

}  // namespace

namespace qtp {

// Modeless dialog widgets are disposed of in release_window instead; QPointer yields null if the
// widget is already gone, and deleting null does nothing.
DialogView::~DialogView() {
  // A modal dialog's window waits, hidden, until its loop has returned.
  if (modal) delete widget.data();
}

void DialogView::show_text(std::string_view text) {
  // The title's bytes become Qt text as UTF-8 where valid, Latin-1 otherwise.
  if (widget) widget->setWindowTitle(to_qt(text));
}

void DialogView::place(const Swp& swp) {
  if (!widget) return;
  // Set before setGeometry so the resize event it raises finds a height difference of zero and
  // dialog_resized does not shift the controls a second time.
  layout_height = swp.cy;
  // Fixing the size first keeps the old fixed size from clamping the geometry set next.
  if (!resizable) widget->setFixedSize(swp.cx, swp.cy);
  widget->setGeometry(
      lower_left_to_qt(desktop_bottom(), desktop_left() + swp.x, swp.y, swp.cx, swp.cy));
}

// A control's handle resolves to its dialog's widget, so popups and modal dialogs get a window as
// parent; an unknown handle gives null.
QWidget* owner_widget(HWND owner) {
  RecPtr rec = find_window(owner);
  if (!rec) return nullptr;
  if (rec->kind == WinKind::Control) rec = find_window(rec->dialog);
  return rec ? widget_of(*rec) : nullptr;
}

void dialog_resized(HWND dlg) {
  RecPtr rec = pcore::dialog_rec(dlg);
  DialogView* view = rec ? dialog_view(*rec) : nullptr;
  if (view == nullptr || !view->widget) return;
  QWidget* w = view->widget;
  // Controls are kept at their distance from the lower edge: with layout_height 200 and a new
  // height of 260, dh is 60 and each control moves 60 pixels down in Qt's top-down coordinates.
  const int dh = w->height() - view->layout_height;
  if (dh != 0) {
    for (HWND c : rec->controls) {
      RecPtr ctl = find_window(c);
      if (QWidget* cw = ctl ? widget_of(*ctl) : nullptr) cw->move(cw->x(), cw->y() + dh);
    }
    view->layout_height = w->height();
  }
  if (view->menu_bar) {
    // The menu bar is a plain child with no layout, so its width is kept equal to the dialog's
    // here and it is raised above the controls.
    view->menu_bar->setGeometry(0, 0, w->width(), view->menu_bar->sizeHint().height());
    view->menu_bar->raise();
  }
  // Only a size differing from the last one reported produces WM_SIZE, so repeated resize events
  // to the same size send one message, and an ended dialog gets none.
  if (w->size() != view->reported_size && !rec->ended) {
    view->reported_size = w->size();
    deliver(dlg, WM_SIZE, w->width(), w->height());
  }
}

}  // namespace qtp

namespace pback {

std::unique_ptr<pcore::View> make_dialog_view(WinRec& dlg, const DialogTemplate& tmpl,
                                              bool resizable) {
  // A modal dialog stays in front of its owner; modeless ones stand alone.
  QWidget* parent = dlg.modal ? owner_widget(dlg.owner) : nullptr;
  auto* w = new DialogWidget(parent, frame_flags(tmpl.frame));
  w->hwnd = dlg.hwnd;
  // Lets handle_of map this widget, and through window() any of its children, back to the dialog's
  // handle.
  tag_widget(w, dlg.hwnd);
  return std::make_unique<DialogView>(w, dlg.modal, resizable);
}

pcore::DialogUnits dialog_units(const WinRec& dlg) {
  const QWidget* w = widget_of(dlg);
  const QFontMetrics fm(w != nullptr ? w->font() : QApplication::font());
  pcore::DialogUnits u{fm.averageCharWidth(), fm.height()};
  // Fallback units when the font reports nonpositive metrics.
  if (u.avg_width <= 0) u.avg_width = 6;
  if (u.height <= 0) u.height = 16;
  return u;
}

void show_dialog(WinRec& dlg) {
  QWidget* w = widget_of(dlg);
  if (w == nullptr) return;
  // Qt modality is set only when there is an owner window; a parentless modal dialog relies on
  // run_modal's loop alone.
  if (dlg.modal && w->parentWidget() != nullptr) w->setWindowModality(Qt::WindowModal);
  w->show();
  raise_window(w);
  w->activateWindow();
}

void run_modal(WinRec& dlg) {
  DialogView* view = dialog_view(dlg);
  if (view == nullptr) return;
  // A nested loop: exec returns only once end_modal calls exit; the pointer to this stack object
  // is cleared before it goes out of scope.
  QEventLoop loop;
  view->loop = &loop;
  loop.exec();
  view->loop = nullptr;
}

void end_modal(WinRec& dlg) {
  DialogView* view = dialog_view(dlg);
  // Does nothing when no modal loop is running for the dialog.
  if (view != nullptr && view->loop != nullptr) view->loop->exit(0);
}

void release_window(WinRec& rec) {
  QWidget* w = widget_of(rec);
  // A modal dialog is only hidden here, because its loop may still be on the stack; DialogView's
  // destructor deletes the widget later.
  if (rec.kind == WinKind::Dialog && rec.modal) {
    if (w != nullptr) w->hide();
  } else {
    dispose_widget(w);
  }
  if (rec.kind == WinKind::Dialog) note_focus_change();
}

}  // namespace pback

bool set_window_pos(HWND hwnd, HWND behind, int x, int y, int cx, int cy, ULONG flags) {
  RecPtr rec = find_window(hwnd);
  QWidget* w = rec ? widget_of(*rec) : nullptr;
  if (w == nullptr) return false;
  // Control coordinates are lower-left within the dialog, measured against layout_height, or 0 if
  // the dialog view is gone.
  if (rec->kind == WinKind::Control) {
    RecPtr dlg = find_window(rec->dialog);
    DialogView* dv = dlg ? dialog_view(*dlg) : nullptr;
    const int bottom = dv != nullptr ? dv->layout_height : 0;
    if (flags & (SWP_MOVE | SWP_SIZE)) {
      const Swp now = control_position(*rec, bottom);
      // Coordinates whose flag is absent keep their current value: SWP_MOVE alone with x 10, y 20
      // keeps the control's present width and height.
      place_control(*rec, bottom,
                    Swp{(flags & SWP_MOVE) ? x : now.x, (flags & SWP_MOVE) ? y : now.y,
                        (flags & SWP_SIZE) ? cx : now.cx, (flags & SWP_SIZE) ? cy : now.cy,
                        false});
    }
    if (flags & SWP_SHOW) w->show();
    if (flags & SWP_HIDE) w->hide();
    if ((flags & SWP_ZORDER) && behind == HWND_TOP) w->raise();
    return true;
  }
  if (flags & SWP_MINIMIZE) w->setWindowState(w->windowState() | Qt::WindowMinimized);
  // Only a window that is minimised or maximised changes state: re-applying
  // the normal state makes some platforms move the window by its frame.
  if ((flags & SWP_RESTORE) && (w->windowState() & (Qt::WindowMinimized | Qt::WindowMaximized)))
    w->setWindowState(w->windowState() & ~(Qt::WindowMinimized | Qt::WindowMaximized));
  if (flags & (SWP_MOVE | SWP_SIZE)) {
    const Swp now = query_window_pos(hwnd);
    const int nx = (flags & SWP_MOVE) ? x : now.x;
    const int ny = (flags & SWP_MOVE) ? y : now.y;
    // A requested size below 1 becomes 1, so a size of 0 by 0 gives a 1 by 1 window.
    const int ncx = (flags & SWP_SIZE) ? std::max(1, cx) : now.cx;
    const int ncy = (flags & SWP_SIZE) ? std::max(1, cy) : now.cy;
    apply_size(w, ncx, ncy);
    w->setGeometry(lower_left_to_qt(desktop_bottom(), desktop_left() + nx, ny, ncx, ncy));
  }
  if (flags & SWP_SHOW) w->show();
  if (flags & SWP_HIDE) w->hide();
  if ((flags & SWP_ZORDER) && behind == HWND_TOP) raise_window(w);
  // Activation is skipped for a hidden window.
  if ((flags & SWP_ACTIVATE) && w->isVisible()) {
    raise_window(w);
    w->activateWindow();
  }
  return true;
}

// The reverse of set_window_pos: an unknown handle gives a default Swp, and a top-level window's x
// is made relative to desktop_left.
Swp query_window_pos(HWND hwnd) {
  RecPtr rec = find_window(hwnd);
  QWidget* w = rec ? widget_of(*rec) : nullptr;
  if (w == nullptr) return {};
  if (rec->kind == WinKind::Control) {
    RecPtr dlg = find_window(rec->dialog);
    DialogView* dv = dlg ? dialog_view(*dlg) : nullptr;
    return control_position(*rec, dv != nullptr ? dv->layout_height : 0);
  }
  Swp swp = qt_to_lower_left(desktop_bottom(), w->geometry());
  swp.x -= desktop_left();
  swp.minimized = w->isMinimized();
  return swp;
}

int query_sys_value(int which) {
  switch (which) {
    case SV_CXSIZEBORDER:
    case SV_CYSIZEBORDER:
      return kSizeBorder;
    case SV_CXSCREEN:
    case SV_CYSCREEN: {
      const QScreen* screen = platform_ready() ? QGuiApplication::primaryScreen() : nullptr;
      // Without a ready platform or a primary screen, 800 by 600 is reported.
      const QSize size = screen != nullptr ? screen->geometry().size() : QSize(800, 600);
      return which == SV_CXSCREEN ? size.width() : size.height();
    }
  }
  // Any other value asked for gives 0.
  return 0;
}

namespace {

// Recursive for submenus; an item whose id is in checked gets a check mark, and id 0 is never
// checked or reported.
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
      // The lambda holds its own copies of chosen and id, so it stays usable after this call
      // returns.
      QObject::connect(action, &QAction::triggered, [chosen, id] {
        if (id != 0) chosen(id);
      });
    }
  }
}

}  // namespace

int query_menu_bar_height(HWND dlg) {
  RecPtr rec = pcore::dialog_rec(dlg);
  DialogView* view = rec ? dialog_view(*rec) : nullptr;
  // A dialog without a menu bar reports height 0.
  if (view == nullptr || !view->menu_bar) return 0;
  return view->menu_bar->sizeHint().height();
}

void set_menu_bar(HWND dlg, const MenuTemplate& menu) {
  RecPtr rec = pcore::dialog_rec(dlg);
  DialogView* view = rec ? dialog_view(*rec) : nullptr;
  if (view == nullptr || !view->widget) return;
  // The previous bar, if any, is deleted before the new one replaces it; a null QPointer makes
  // this a no-op.
  delete view->menu_bar.data();
  auto* bar = new QMenuBar(view->widget);
  // Menu choices are posted, so the command arrives after the menu has closed rather than inside
  // its signal.
  const auto chosen = [dlg](int id) { post(dlg, WM_COMMAND, id, CMDSRC_MENU); };
  for (const MenuItem& item : menu.items) {
    if (item.separator) {
      bar->addSeparator();
    } else if (!item.submenu.empty()) {
      fill_menu(bar->addMenu(mnemonic_to_qt(item.text)), item.submenu, {}, chosen);
    } else {
      QAction* action = bar->addAction(mnemonic_to_qt(item.text));
      const int id = item.id;
      QObject::connect(action, &QAction::triggered, [chosen, id] { chosen(id); });
    }
  }
  view->menu_bar = bar;
  // The bar is given its geometry by hand; dialog_resized keeps it in step afterwards.
  bar->setGeometry(0, 0, view->widget->width(), bar->sizeHint().height());
  bar->raise();
  bar->show();
}

namespace pback {

void show_popup_menu(HWND owner, const MenuTemplate& menu, int x, int y,
                     const std::vector<int>& checked) {
  QWidget* w = owner_widget(owner);
  auto* popup = new QMenu(w);
  // The popup deletes itself once it hides, whether an item was chosen or not.
  QObject::connect(popup, &QMenu::aboutToHide, popup, &QObject::deleteLater);
  fill_menu(popup, menu.items, checked,
            [owner](int id) { post(owner, WM_COMMAND, id, CMDSRC_MENU); });
  QPoint at(x, y);
  // x and y are measured from the owner widget's lower-left corner; without an owner widget they
  // are used as global Qt coordinates unchanged.
  if (w != nullptr) at = w->mapToGlobal(lower_left_to_qt(w->height(), x, y, 1, 1).topLeft());
  popup->popup(at);
}

}  // namespace pback
