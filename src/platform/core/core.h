// The platform core: everything the window backends share. It keeps the
// handle table and the records behind the handles, the queue that hands
// messages to the main thread, the default handling of every control
// message, default_proc, the building of dialogs from templates and the
// keys every dialog understands. A backend draws, keeps what the user can
// change (typed text, a check mark, a picked row, the scroll position) and
// delivers input; it decides nothing. The core sees no window system:
// only this header and platform.h.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/platform.h"

namespace pcore {

enum class WinKind { Object, Dialog, Control };

// What a backend shows for one dialog or control. Texts reach it as screen
// text (valid UTF-8, see core_text.h); those of buttons, check boxes and
// group boxes keep "~" before their mnemonic letter. Every index it gets is
// in range: the core has checked it.
class View {
 public:
  virtual ~View() = default;

  // Dialogs: the title; controls: the text they show.
  virtual void show_text(std::string_view) {}
  // Entry fields and combination boxes: the text as the user left it.
  virtual std::string typed_text() const { return {}; }
  virtual void set_text_limit(int) {}
  virtual void set_read_only(bool) {}
  virtual void set_checked(bool) {}
  virtual bool checked() const { return false; }

  // The list of a list box or of a combination box.
  virtual bool has_list() const { return false; }
  virtual int count() const { return 0; }
  virtual void insert_item(int, std::string_view) {}
  virtual void remove_item(int) {}
  virtual void clear_items() {}
  virtual std::string item_text(int) const { return {}; }
  virtual void set_item_text(int, std::string_view) {}
  virtual MPARAM item_handle(int) const { return 0; }
  virtual void set_item_handle(int, MPARAM) {}
  virtual bool item_marked(int) const { return false; }
  // Marks or unmarks one row; selection rules are the core's.
  virtual void mark_item(int, bool) {}
  virtual void unmark_all() {}
  virtual int top_index() const { return 0; }
  virtual void set_top_index(int) {}

  // Where a dialog (desktop, lower-left origin) or a control (its dialog's
  // lower-left corner) goes, in pixels.
  virtual void place(const Swp&) {}
  virtual void set_visible(bool) {}
  virtual void take_focus() {}
  virtual void apply_font(std::string_view) {}
  // False when the backend has no such colour.
  virtual bool apply_colour(int, int) { return true; }
};

// What a handle names. Records are written on the main thread only; other
// threads read only the fields fixed before the handle is registered (kind,
// owner, dialog, template and control ids).
struct WinRec {
  HWND hwnd = 0;
  WinKind kind = WinKind::Object;
  WindowProc proc = nullptr;
  HWND owner = 0;
  std::string text;  // a title, or what a control shows that the user cannot change

  // Dialogs.
  int template_id = 0;
  std::vector<HWND> controls;
  int default_button_id = 0;
  bool modal = false;
  bool ended = false;
  MRESULT result = 0;

  // Controls.
  HWND dialog = 0;
  int control_id = 0;
  ControlKind control_kind = ControlKind::Static;
  std::uint32_t style = 0;
  int text_limit = 32;  // entry fields and combination boxes, in characters

  std::string font_text;
  int colour[3] = {0, 0, 0};  // indexed by PP_*COLORINDEX

  std::unique_ptr<View> view;  // null for object windows
};
using RecPtr = std::shared_ptr<WinRec>;

// --- handle table (core_handles.cpp) ---------------------------------------
HWND register_window(const RecPtr& rec);
void unregister_window(HWND hwnd);
RecPtr find_window(HWND hwnd);
bool window_alive(HWND hwnd);  // any thread
void add_control_id(HWND dlg, int id, HWND control);
std::vector<RecPtr> all_windows();
RecPtr dialog_rec(HWND hwnd);
RecPtr control_rec(HWND hwnd);

// Procedures and control handling run with this depth raised, so that a
// window dismissed from inside one is released later, not under its caller.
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

// The dialog that holds the keyboard focus, as the backend last saw it.
void note_focus(HWND dlg);

// --- controls (core_controls.cpp) ------------------------------------------
MRESULT control_message(WinRec& rec, ULONG msg, MPARAM mp1, MPARAM mp2);
void set_control_text(WinRec& rec, std::string_view bytes);
std::string control_text(const WinRec& rec);

// --- dialogs (core_dialogs.cpp) --------------------------------------------
// Unregisters a dialog and its controls, ending first every modal dialog it
// owns; a modal one's loop ends, a modeless one goes.
void forget_dialog(const RecPtr& rec);
// Keys every dialog understands, left over by its procedure: Enter chooses
// the focused button, or reports the focused list box's line and chooses
// the default button; Esc is Cancel.
void enter_pressed(HWND dlg, HWND focused_control);
void escape_pressed(HWND dlg);
// The dialog's procedure sees a key first; true when it consumed it.
bool offer_key(HWND dlg, ULONG kc_flags, int key);
// Dialog units: a quarter of the average character width across, an
// eighth of the font height up.
struct DialogUnits {
  int avg_width = 6;
  int height = 16;
  int x(int units) const;
  int y(int units) const;
};

// --- the queue (core_queue.cpp) --------------------------------------------
void set_main_thread();
// Opens the queue for posts (the backend can wake the main thread), or
// closes it and drops what waits, finishing blocked senders with 0.
void open_queue();
void close_queue();
// Handles what was waiting when it started, one message at a time.
void drain_pending();
// Handles the oldest waiting message; false when none waits.
bool handle_one_pending();
// Waits (main thread) until a message waits or `ms` milliseconds have passed.
void wait_for_pending(int ms);
// Hook results are answered on the main thread.
int call_message_box_hook(const MessageBoxRequest& request, bool* hooked);
void call_dialog_hook(HWND dlg, int template_id);
int call_popup_hook(int menu_id, const std::vector<int>& checked, bool* hooked);

}  // namespace pcore

// --- what each backend provides to the core -----------------------------------
namespace pback {

// Wakes the main thread for the waiting messages: at once, or after `ms`
// milliseconds that gather a batch. Called with the queue's lock held.
void wake_now();
void wake_soon(int ms);
// Ends the innermost run_message_loop (WM_QUIT).
void request_quit();

// A dialog's view, made before its controls; the dialog units of its font.
std::unique_ptr<pcore::View> make_dialog_view(pcore::WinRec& dlg, const DialogTemplate& tmpl,
                                              bool resizable);
pcore::DialogUnits dialog_units(const pcore::WinRec& dlg);
std::unique_ptr<pcore::View> make_control_view(pcore::WinRec& dlg, pcore::WinRec& ctl,
                                               const ControlTemplate& tmpl);
void show_dialog(pcore::WinRec& dlg);
// Runs a modal dialog's loop until the core ends it. A backend without a
// user may give up waiting: it sets the dialog's result and returns.
void run_modal(pcore::WinRec& dlg);
void end_modal(pcore::WinRec& dlg);
// The window is gone from the table: a modeless dialog or a control goes
// from the screen now (or once nothing of it is on the stack), a modal
// dialog is hidden until its loop has returned.
void release_window(pcore::WinRec& rec);

int show_message_box(HWND owner, std::string_view text, std::string_view caption, ULONG style);
int show_font_dialog(HWND owner, std::string& font_text, int* avg_char_width);
std::optional<std::string> show_file_dialog(HWND owner, std::string_view title,
                                            std::string_view initial_path);
void show_popup_menu(HWND owner, const MenuTemplate& menu, int x, int y,
                     const std::vector<int>& checked);
void put_clipboard(std::string_view utf8);
std::string read_clipboard();

}  // namespace pback
