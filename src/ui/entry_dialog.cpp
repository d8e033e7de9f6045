/*
 * Runs a one-line modal prompt: ask_entry puts the prompt in itext, and EntPrivProc shows it as
 * the title when the dialog starts. On OK it copies the typed answer into szNick, which ask_entry
 * then returns.
 */
#include "ui/entry_dialog.h"

#include "common/text.h"
#include "conversation/program_state.h"
#include "resources/ids.h"
#include "resources/resources.h"
#include "ui/dialog_helpers.h"

std::string itext;
std::string szNick;

MRESULT EntPrivProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2) {
  switch (msg) {
    case WM_INITDLG:
      SetSysMenu(hwnd);
      set_window_text(hwnd, itext);
      return 0;
    case WM_COMMAND:
      switch (short1(mp1)) {
        case DID_OK:
          // The field is read up to 512 bytes, then cut to 31 on a UTF-8 boundary.
          szNick = std::string(cut_utf8(query_item_text(hwnd, IDC_ENTRY_TEXT, 512), 31));
          dismiss_dialog(hwnd, DID_OK);
          break;
        case DID_CANCEL:
          dismiss_dialog(hwnd, DID_CANCEL);
          break;
        default:
          break;
      }
      return 0;
    default:
      return default_proc(hwnd, msg, mp1, mp2);
  }
}

// Not reentrant: itext and szNick are shared by every prompt.
std::optional<std::string> ask_entry(const std::string& prompt) {
  itext = prompt;
  // Only OK ends the dialog with DID_OK; a dialog that goes down with its
  // owner ends with 0.
  if (dialog_box(hwndFrame, EntPrivProc, dialog_template(DLG_ENTRY)) != DID_OK) return std::nullopt;
  return szNick;
}
