// Shared state of the Qt backend: the handle table, the records behind the
// handles, message delivery and the conversions every part needs. Only the
// qt_*.cpp files include this.
#pragma once

#include <QPointer>
#include <QRect>
#include <QString>
#include <QWidget>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/platform.h"

class QEventLoop;
class QMenuBar;

namespace qtp {

enum class WinKind { Object, Dialog, Control };

// What a handle names. Records are only written on the main thread; other
// threads read only the fields fixed before the handle is registered (kind,
// owner, dialog, template and control ids).
struct WinRec {
  HWND hwnd = 0;
  WinKind kind = WinKind::Object;
  WindowProc proc = nullptr;
  HWND owner = 0;
  std::string title;  // object windows keep their title here

  // Dialogs.
  int template_id = 0;
  std::vector<HWND> controls;
  int default_button_id = 0;
  bool modal = false;
  bool ended = false;
  MRESULT result = 0;
  QEventLoop* loop = nullptr;
  // Height the controls are currently placed against: controls keep their
  // distance from the lower edge when the dialog is resized.
  int layout_height = 0;
  QSize reported_size;  // last size delivered as WM_SIZE
  QPointer<QMenuBar> menu_bar;

  // Controls.
  HWND dialog = 0;
  int control_id = 0;
  ControlKind control_kind = ControlKind::Static;
  int full_height = 0;  // a combination box's rectangle includes its list

  QPointer<QWidget> widget;
  std::string font_text;
  int colour[3] = {0, 0, 0};  // indexed by PP_*COLORINDEX
};
using RecPtr = std::shared_ptr<WinRec>;

// --- handle table (qt_handles.cpp) ---------------------------------------
HWND register_window(const RecPtr& rec);
void unregister_window(HWND hwnd);
RecPtr find_window(HWND hwnd);  // main thread
bool window_alive(HWND hwnd);   // any thread
void add_control_id(HWND dlg, int id, HWND control);
HWND control_by_id(HWND dlg, int id);  // any thread
std::vector<RecPtr> all_windows();
HWND handle_of(const QObject* object);  // dialog or control widget -> handle
void tag_widget(QWidget* widget, HWND hwnd);

// Procedures and control handling run with this depth raised, so that a
// widget dismissed from inside one is deleted later, not under its caller.
struct CallDepth {
  CallDepth();
  ~CallDepth();
  CallDepth(const CallDepth&) = delete;
  CallDepth& operator=(const CallDepth&) = delete;
};
int call_depth();

// Calls the procedure of a dialog or object window, or the default handling
// of a control. Never lets an exception out.
MRESULT deliver(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2);
// Hides a widget and deletes it, at once when nothing of it can be on the
// stack, else once control is back in the event loop.
void dispose_widget(QWidget* widget);
void flush_deferred_deletes();
// Brings a top-level window to the front (where the window system can).
void raise_window(QWidget* window);

// --- messages (qt_app.cpp) -------------------------------------------------
void request_quit();
void note_focus_change();
bool platform_ready_internal();

// --- end-to-end test probe (qt_probe.cpp) -----------------------------------
void prepare_probe();  // before the application object
void install_probe();  // after it

// --- dialogs (qt_dialogs.cpp) -----------------------------------------------
void dialog_resized(HWND dlg);
void forget_dialog(const RecPtr& rec);  // unregisters a dialog and its controls
QWidget* owner_widget(HWND owner);

// --- controls (qt_controls.cpp) ----------------------------------------------
MRESULT control_message(const RecPtr& rec, ULONG msg, MPARAM mp1, MPARAM mp2);
void set_control_text(const RecPtr& rec, std::string_view text);
std::string control_text(const RecPtr& rec);
QWidget* create_control(QWidget* dialog, const ControlTemplate& ct);
void place_control(const RecPtr& rec, int parent_height, int x, int y, int cx, int cy);
Swp control_position(const RecPtr& rec, int parent_height);

// --- text and geometry (qt_text.cpp) --------------------------------------------
// Bytes become screen text as UTF-8 wherever they form valid UTF-8
// sequences; every other byte stands for its Latin-1 character. Screen text
// always goes back as UTF-8.
QString to_qt(std::string_view bytes);
// One line of text: CR LF, LF and CR each become one blank.
QString join_lines(QString text);
std::string from_qt(const QString& text);
std::string cut_utf8(std::string text, std::size_t max_bytes);
bool valid_utf8(std::string_view bytes);
// "~" marks a mnemonic in the program's texts, "&" in Qt's.
QString mnemonic_to_qt(std::string_view bytes);
std::string mnemonic_from_qt(const QString& text);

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
