// Dialogs built from templates, their lifetimes, and the keys every dialog
// understands.
#include <cmath>

#include "platform/core/core.h"
#include "platform/core/core_text.h"

namespace pcore {
namespace {

// Used when a template's text limit is zero or negative.
constexpr int kDefaultTextLimit = 32;

// Only visible controls of the five listed kinds can take the first focus; a hidden button or any
// other kind is passed over.
bool takes_focus(const ControlTemplate& ct) {
  switch (ct.kind) {
    case ControlKind::Entry:
    case ControlKind::ListBox:
    case ControlKind::Button:
    case ControlKind::CheckBox:
    case ControlKind::Combo:
      return (ct.style & CS_VISIBLE) != 0;
    default:
      return false;
  }
}

// The control is registered before its view is made, so the view is created with a real handle;
// until ctl->view is set, control_rec() still returns null for it.
void add_control(const RecPtr& dlg, const ControlTemplate& ct, const DialogUnits& u) {
  auto ctl = std::make_shared<WinRec>();
  ctl->kind = WinKind::Control;
  ctl->dialog = dlg->hwnd;
  ctl->owner = dlg->hwnd;
  ctl->control_id = ct.id;
  ctl->control_kind = ct.kind;
  ctl->style = ct.style;
  // For example, a template limit of 0 or -5 gives 32, and 80 stays 80.
  ctl->text_limit = ct.text_limit > 0 ? ct.text_limit : kDefaultTextLimit;
  const HWND hwnd = register_window(ctl);
  ctl->view = pback::make_control_view(*dlg, *ctl, ct);
  // Only entries and combination boxes get the limit; other kinds keep text_limit in the record
  // alone.
  if (ct.kind == ControlKind::Entry || ct.kind == ControlKind::Combo)
    ctl->view->set_text_limit(ctl->text_limit);
  // A read-only combination box offers only the items of its list.
  if ((ct.kind == ControlKind::Entry || ct.kind == ControlKind::Combo) && (ct.style & CS_READONLY))
    ctl->view->set_read_only(true);
  set_control_text(*ctl, ct.text);
  dlg->controls.push_back(hwnd);
  // This list is what window_from_id() searches, including from worker threads.
  add_control_id(dlg->hwnd, ct.id, hwnd);
  // Template coordinates are dialog units; see DialogUnits::x and ::y for the rounding.
  ctl->view->place(Swp{u.x(ct.x), u.y(ct.y), u.x(ct.cx), u.y(ct.cy), false});
  if (!(ct.style & CS_VISIBLE)) ctl->view->set_visible(false);
  // If several buttons carry CS_DEFAULT, the last one in template order wins.
  if (ct.kind == ControlKind::Button && (ct.style & CS_DEFAULT)) dlg->default_button_id = ct.id;
}

// The dialog is registered, given a view and titled before any control is added, so each control
// can be placed in the dialog's view and measured with its dialog units.
RecPtr build_dialog(HWND owner, WindowProc proc, const DialogTemplate& tmpl, bool modal) {
  auto rec = std::make_shared<WinRec>();
  rec->kind = WinKind::Dialog;
  rec->proc = proc;
  rec->owner = owner;
  rec->template_id = tmpl.id;
  rec->modal = modal;
  rec->text = screen_copy(tmpl.title);
  register_window(rec);
  rec->view = pback::make_dialog_view(*rec, tmpl, (tmpl.frame & FCF_SIZEBORDER) != 0);
  rec->view->show_text(rec->text);
  const DialogUnits u = pback::dialog_units(*rec);
  // A template width or height that rounds to 0 pixels is raised to 1.
  rec->view->place(
      Swp{u.x(tmpl.x), u.y(tmpl.y), std::max(1, u.x(tmpl.cx)), std::max(1, u.y(tmpl.cy)), false});
  for (const ControlTemplate& ct : tmpl.controls) add_control(rec, ct, u);
  // Index i of tmpl.controls matches rec->controls[i] because add_control appends exactly one
  // handle per template entry, in order. The loop stops at the first focusable control even if its
  // record is gone, so at most one control is asked to take focus.
  for (std::size_t i = 0; i < tmpl.controls.size(); ++i) {
    if (!takes_focus(tmpl.controls[i])) continue;
    if (RecPtr first = find_window(rec->controls[i])) first->view->take_focus();
    break;
  }
  return rec;
}

// The dialog a window belongs to: itself, or a control's dialog.
HWND dialog_of(HWND hwnd) {
  // A handle that names nothing, or names a dialog or object window, comes back unchanged.
  RecPtr rec = find_window(hwnd);
  if (rec && rec->kind == WinKind::Control) return rec->dialog;
  return hwnd;
}

}  // namespace

// Horizontal units are quarters of the average character width. For example, 10 units with
// avg_width 7 gives 17.5, rounded to 18 pixels.
int DialogUnits::x(int units) const {
  return static_cast<int>(std::lround(units * avg_width / 4.0));
}
// Vertical units are eighths of the character height. For example, 12 units with height 16 gives
// exactly 24 pixels.
int DialogUnits::y(int units) const {
  return static_cast<int>(std::lround(units * height / 8.0));
}

// Works on a snapshot from all_windows(), so unregistering windows inside the loop, including in
// the recursive calls, cannot disturb the iteration. Modal dialogs owned by this dialog or by one
// of its controls are forgotten first, depth first. rec->result is left as the caller set it.
void forget_dialog(const RecPtr& rec) {
  // A modal dialog stays in front of its owner and would go down with it
  // while its loop still waited: end it first, with the result 0.
  for (const RecPtr& other : all_windows()) {
    // dialog_of() maps an owner that is a control to its dialog, so a modal dialog opened from one
    // of rec's controls also counts as rec's child.
    if (other->kind == WinKind::Dialog && other->modal && other != rec &&
        dialog_of(other->owner) == rec->hwnd) {
      other->result = 0;
      forget_dialog(other);
    }
  }
  for (HWND c : rec->controls) unregister_window(c);
  unregister_window(rec->hwnd);
  if (rec->modal) {
    // dialog_box() checks this flag to skip showing and looping a dialog that its WM_INITDLG
    // handler already ended.
    rec->ended = true;
    pback::end_modal(*rec);
  }
  pback::release_window(*rec);
}

// A focused button posts its own command, and nothing else happens. A focused list box first gets
// LN_ENTER delivered synchronously and then falls through to the default button. Any other
// control, or one from another dialog, goes straight to the default button.
void enter_pressed(HWND dlg, HWND focused_control) {
  if (RecPtr ctl = control_rec(focused_control); ctl && ctl->dialog == dlg) {
    if (ctl->control_kind == ControlKind::Button) {
      post(dlg, WM_COMMAND, ctl->control_id, CMDSRC_PUSHBUTTON);
      return;
    }
    if (ctl->control_kind == ControlKind::ListBox)
      deliver(dlg, WM_CONTROL, make_long(ctl->control_id, LN_ENTER), ctl->hwnd);
  }
  // Looked up again because the LN_ENTER handler may have dismissed the dialog.
  RecPtr still = dialog_rec(dlg);
  if (still && still->default_button_id != 0)
    post(dlg, WM_COMMAND, still->default_button_id, CMDSRC_PUSHBUTTON);
}

void escape_pressed(HWND dlg) {
  post(dlg, WM_COMMAND, DID_CANCEL, CMDSRC_ACCELERATOR);
}

bool offer_key(HWND dlg, ULONG kc_flags, int key) {
  // Any result other than MRESULT_FALSE, including 0 for an unknown dialog, counts as taken.
  return deliver(dlg, WM_TRANSLATEACCEL, static_cast<MPARAM>(kc_flags), key) != MRESULT_FALSE;
}

}  // namespace pcore

using namespace pcore;

// Creates a modeless dialog and returns its handle even when the WM_INITDLG handler destroyed it.
// In that case the dialog is neither shown nor passed to the hook. Called off the main thread, it
// runs on the main thread and returns 0 if the queue refuses the call.
HWND load_dialog(HWND owner, WindowProc proc, const DialogTemplate& tmpl, MPARAM create_param) {
  if (!platform_ready()) return 0;
  if (!on_main_thread()) {
    HWND hwnd = 0;
    run_on_main([&] { hwnd = load_dialog(owner, proc, tmpl, create_param); });
    return hwnd;
  }
  RecPtr rec = build_dialog(owner, proc, tmpl, false);
  const HWND hwnd = rec->hwnd;
  deliver(hwnd, WM_INITDLG, 0, create_param);
  if (!window_alive(hwnd)) return hwnd;
  pback::show_dialog(*rec);
  if (window_alive(hwnd)) call_dialog_hook(hwnd, tmpl.id);
  return hwnd;
}

// rec is held for the whole call, so rec->result can still be read after forget_dialog has
// unregistered the dialog. Each step is skipped once rec->ended is set, for example when
// WM_INITDLG dismissed the dialog.
MRESULT dialog_box(HWND owner, WindowProc proc, const DialogTemplate& tmpl, MPARAM create_param) {
  if (!platform_ready()) return 0;
  if (!on_main_thread()) {
    MRESULT result = 0;
    run_on_main([&] { result = dialog_box(owner, proc, tmpl, create_param); });
    return result;
  }
  RecPtr rec = build_dialog(owner, proc, tmpl, true);
  const HWND hwnd = rec->hwnd;
  deliver(hwnd, WM_INITDLG, 0, create_param);
  if (!rec->ended) call_dialog_hook(hwnd, tmpl.id);
  if (!rec->ended) pback::show_dialog(*rec);
  // Blocks in a nested loop until forget_dialog() calls pback::end_modal on this dialog.
  if (!rec->ended) pback::run_modal(*rec);
  // Cleans up when the loop ended without the dialog being forgotten; the result then stays as it
  // was.
  if (window_alive(hwnd)) forget_dialog(rec);
  rec->view.reset();
  return rec->result;
}

// A handle that is not a live dialog is ignored and no result is stored.
void dismiss_dialog(HWND dlg, MRESULT result) {
  RecPtr rec = dialog_rec(dlg);
  if (!rec) return;
  rec->result = result;
  forget_dialog(rec);
}

void destroy_window(HWND hwnd) {
  RecPtr rec = find_window(hwnd);
  if (!rec) return;
  switch (rec->kind) {
    case WinKind::Dialog:
      // A dialog destroyed this way reports the result 0 to a waiting dialog_box().
      rec->result = 0;
      forget_dialog(rec);
      break;
    case WinKind::Control:
      unregister_window(hwnd);
      // The control's entry in control_ids stays behind, but window_from_id() skips handles no
      // longer in the table.
      if (RecPtr dlg = find_window(rec->dialog)) std::erase(dlg->controls, hwnd);
      pback::release_window(*rec);
      break;
    case WinKind::Object:
      // Object windows have no view, so nothing is released from the backend.
      unregister_window(hwnd);
      break;
  }
}
