/*
 * Builds and runs the window list, a dialog whose list box names each conversation window and each
 * DCC window. Each entry stores its window's handle as the item handle, so choosing an entry
 * raises that window. TaskLstDlg names the list that the stepping shortcut works on. Each path
 * that dismisses a list clears it, either before dismissing or only while it still names that
 * list, so a list opened meanwhile keeps its place. display_next_window walks the conversation
 * registry from the given window to the next record that has a window.
 */
#include "ui/window_list.h"

#include "conversation/filters.h"
#include "conversation/program_state.h"
#include "conversation/registry.h"
#include "resources/ids.h"
#include "resources/resources.h"
#include "ui/dialog_helpers.h"

HWND TaskLstDlg = 0;
Swp taskswp;

namespace {

// Null until the DCC side installs one; the list then shows conversations only.
TaskListSource dcc_source = nullptr;

// A zero size in either direction (cx 300, cy 0, say) counts as nothing remembered.
bool position_remembered(const Swp& swp) {
  return swp.cx > 0 && swp.cy > 0;
}

// The name is filtered before it is shown. The handle is attached only when the insert returned an
// index.
void add_entry(HWND list, std::string text, HWND window) {
  filter_incoming(text);
  const auto index = static_cast<int>(send(list, LM_INSERTITEM, LIT_END, text_param(text.c_str())));
  if (index >= 0) send(list, LM_SETITEMHANDLE, index, static_cast<MPARAM>(window));
}

// The global is cleared before the dismissal, so nothing run while the dialog goes away finds it
// still named as open.
void close_list() {
  const HWND list = TaskLstDlg;
  TaskLstDlg = 0;
  dismiss_dialog(list, 0);
}

// Raises the window of the chosen entry (without taking the focus from
// where the user goes next) and closes the list.
void choose_selected(HWND dlg) {
  const HWND list = window_from_id(dlg, kListWindowList);
  const auto index = static_cast<int>(send(list, LM_QUERYSELECTION, LIT_FIRST));
  if (index != LIT_NONE) {
    const auto window = static_cast<HWND>(send(list, LM_QUERYITEMHANDLE, index));
    set_window_pos(window, HWND_TOP, 0, 0, 0, 0, SWP_RESTORE | SWP_ZORDER);
  }
  // Choosing from an older list leaves TaskLstDlg alone when it names a newer one.
  if (TaskLstDlg == dlg) TaskLstDlg = 0;
  dismiss_dialog(dlg, 0);
}

// The list fills the window inside the sizing border. The frame here is
// the area inside the window manager's decorations, so no room is kept
// for a title bar.
void fit_list(HWND dlg, int cx, int cy) {
  // With a border of 4 and a 300 by 200 frame, the list sits at (4, 4) and is 292 by 192.
  const int bx = query_sys_value(SV_CXSIZEBORDER);
  const int by = query_sys_value(SV_CYSIZEBORDER);
  set_window_pos(window_from_id(dlg, kListWindowList), 0, bx, by, cx - 2 * bx, cy - 2 * by,
                 SWP_MOVE | SWP_SIZE);
}

HWND load_window_list() {
  // TaskLstDlg is set here as well as in WM_INITDLG; the items are added only after the dialog
  // exists.
  const HWND dlg = load_dialog(hwndFrame, TaskLstProc, dialog_template(DLG_WHO));
  TaskLstDlg = dlg;
  add_tasklst_items(dlg);
  return dlg;
}

// Unlike choose_selected, this also activates the window, because stepping keeps the keyboard on
// the window brought forward.
void bring_forward(HWND window) {
  set_window_pos(window, HWND_TOP, 0, 0, 0, 0, SWP_RESTORE | SWP_ACTIVATE | SWP_ZORDER);
}

}  // namespace

void set_tasklist_dcc_source(TaskListSource source) {
  dcc_source = source;
}

void add_tasklst_items(HWND dlg) {
  const HWND list = window_from_id(dlg, kListWindowList);
  nick_corr* head = nick_corr_head.load();
  // The registry head is the general window and is listed as "Quorvi"; records without a window
  // are skipped.
  for (nick_corr* rec = head; rec != nullptr; rec = rec->next.load()) {
    const HWND window = rec->hwnd;
    if (window != 0) add_entry(list, rec == head ? "Quorvi" : rec->name, window);
  }
  if (dcc_source == nullptr) return;
  // The source returns its list by value, so the names can be moved out.
  for (TaskListEntry& entry : dcc_source())
    if (entry.hwnd != 0) add_entry(list, std::move(entry.name), entry.hwnd);
}

MRESULT TaskLstProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2) {
  switch (msg) {
    case WM_INITDLG:
      TaskLstDlg = hwnd;
      SetSysMenu(hwnd);
      SetFontnColor(window_from_id(hwnd, kListWindowList));
      // Without a remembered size, the template's place and size stay.
      if (position_remembered(taskswp)) {
        set_window_pos(hwnd, HWND_TOP, taskswp.x, taskswp.y, taskswp.cx, taskswp.cy,
                       SWP_ACTIVATE | SWP_SHOW | SWP_MOVE | SWP_SIZE);
      }
      return 0;
    case WM_SIZE:
      // mp1 and mp2 carry the new width and height; the message still reaches the default
      // handling.
      fit_list(hwnd, static_cast<int>(mp1), static_cast<int>(mp2));
      return default_proc(hwnd, msg, mp1, mp2);
    case WM_COMMAND:
    // Enter and a double click both choose; with nothing selected, the list just closes.
    case WM_BUTTON1DBLCLK:
      choose_selected(hwnd);
      return 0;
    case WM_CLOSE:
      if (TaskLstDlg == hwnd) TaskLstDlg = 0;
      dismiss_dialog(hwnd, 0);
      return 0;
    case WM_TRANSLATEACCEL: {
      const auto flags = static_cast<ULONG>(mp1);
      const auto key = static_cast<int>(mp2);
      // Key-up is ignored, so one press steps once.
      if (!(flags & KC_KEYUP) && (flags & KC_CTRL) &&
          (key == 'x' || key == 'X' || key == KEY_TAB)) {
        nick_corr* head = nick_corr_head.load();
        // Stepping starts from the general window, which takes the first conversation after it.
        display_next_window(head != nullptr ? head->hwnd.load() : hwndChatDlg.load());
        return MRESULT_TRUE;
      }
      return MRESULT_FALSE;
    }
    default:
      return default_proc(hwnd, msg, mp1, mp2);
  }
}

void open_window_list() {
  if (TaskLstDlg != 0) close_list();
  load_window_list();
}

void display_next_window(HWND hwnd) {
  // The handle may name a list that has already gone.
  if (TaskLstDlg == 0 || !is_window(TaskLstDlg)) {
    const HWND dlg = load_window_list();
    // Focus goes to the list box so that the keyboard can choose at once.
    set_focus(window_from_id(dlg, kListWindowList));
    return;
  }
  nick_corr* head = nick_corr_head.load();
  // A window that is no conversation (a DCC window, say) steps as the
  // general window does: to the first conversation after it.
  nick_corr* from = find_hwnd_corr(hwnd);
  if (from == nullptr) from = head;
  for (nick_corr* rec = from != nullptr ? from->next.load() : nullptr; rec != nullptr;
       rec = rec->next.load()) {
    if (const HWND window = rec->hwnd; window != 0) {
      bring_forward(window);
      return;
    }
  }
  // Past the last conversation with a window, the cycle ends back at the general window.
  close_list();
  if (head != nullptr && head->hwnd != 0) bring_forward(head->hwnd);
}

// The handle is unused: the entry is the program's own, not one per window.
void add_to_tasklist(HWND, const char* title) {
  set_program_entry(title, "quorvi");
}

void remove_from_tasklist(HWND) {
  set_program_entry("", "");
}
