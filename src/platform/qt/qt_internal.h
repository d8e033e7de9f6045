// Shared parts of the Qt backend: its views over the core's records, and
// the conversions every part needs. Only the qt_*.cpp files include this.
#pragma once

#include <QPointer>
#include <QRect>
#include <QSize>
#include <QString>
#include <QWidget>
#include <string>
#include <string_view>

#include "platform/core/core.h"
#include "platform/platform.h"

class QEventLoop;
class QMenuBar;

namespace qtp {

using pcore::RecPtr;
using pcore::WinKind;
using pcore::WinRec;
using pcore::deliver;
using pcore::find_window;
using pcore::window_alive;

// Every Qt view draws with one widget.
class QtView : public pcore::View {
 public:
  explicit QtView(QWidget* widget) : widget(widget) {}
  QPointer<QWidget> widget;

  void set_visible(bool on) override;
  void take_focus() override;
  void apply_font(std::string_view font_text) override;
  bool apply_colour(int which, int colour_index) override;
};

// A dialog's window and what the backend keeps about it.
class DialogView : public QtView {
 public:
  DialogView(QWidget* widget, bool modal, bool resizable)
      : QtView(widget), modal(modal), resizable(resizable) {}
  ~DialogView() override;
  void show_text(std::string_view text) override;
  void place(const Swp& swp) override;

  bool modal;
  bool resizable;
  QEventLoop* loop = nullptr;
  // Height the controls are currently placed against: controls keep their
  // distance from the lower edge when the dialog is resized.
  int layout_height = 0;
  QSize reported_size;  // last size delivered as WM_SIZE
  QPointer<QMenuBar> menu_bar;
};

QWidget* widget_of(const WinRec& rec);
DialogView* dialog_view(const WinRec& rec);

void tag_widget(QWidget* widget, HWND hwnd);
HWND handle_of(const QObject* object);  // dialog or control widget -> handle
// Hides a widget and deletes it, at once when nothing of it can be on the
// stack, else once control is back in the event loop.
void dispose_widget(QWidget* widget);
void flush_deferred_deletes();
// Brings a top-level window to the front (where the window system can).
void raise_window(QWidget* window);

// --- messages (qt_app.cpp) -------------------------------------------------
void note_focus_change();

// --- end-to-end test probe (qt_probe.cpp) -----------------------------------
void prepare_probe();  // before the application object
void install_probe();  // after it

// --- dialogs (qt_dialogs.cpp) -----------------------------------------------
void dialog_resized(HWND dlg);
QWidget* owner_widget(HWND owner);

// --- controls (qt_controls.cpp) ----------------------------------------------
QtView* create_control_view(QWidget* dialog, const ControlTemplate& ct);
// Where a control sits, lower-left origin in its dialog of height `bottom`.
void place_control(const WinRec& rec, int bottom, const Swp& swp);
Swp control_position(const WinRec& rec, int bottom);

// --- text and geometry (qt_text.cpp) --------------------------------------------
// Bytes become screen text as UTF-8 wherever they form valid UTF-8
// sequences; every other byte stands for its Latin-1 character. Screen text
// always goes back as UTF-8.
QString to_qt(std::string_view bytes);
// One line of text: CR LF, LF and CR each become one blank.
QString join_lines(QString text);
std::string from_qt(const QString& text);
// "~" marks a mnemonic in the program's texts, "&" in Qt's.
QString mnemonic_to_qt(std::string_view bytes);

// The one place where the lower-left convention meets Qt's top-left one: a
// rectangle x, y, cx, cy measured from the lower-left corner of a parent
// whose lower edge is at `bottom` (its height, or the desktop's lower edge).
QRect lower_left_to_qt(int bottom, int x, int y, int cx, int cy);
Swp qt_to_lower_left(int bottom, const QRect& rect);
int desktop_bottom();
int desktop_left();

QFont font_from_text(std::string_view font_text);
std::string font_to_text(const QFont& font);

}  // namespace qtp
