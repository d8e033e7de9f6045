#include "ui/entry_dialog.h"

#include "common/text.h"
#include "conversation/program_state.h"
#include "resources/ids.h"
#include "resources/resources.h"
#include "ui/dialog_helpers.h"

std::string itext;
std::string szNick;
int list_channels = 0;

MRESULT EntPrivProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2) {
  switch (msg) {
    case WM_INITDLG:
      SetSysMenu(hwnd);
      set_window_text(hwnd, itext);
      return 0;
    case WM_COMMAND:
      switch (short1(mp1)) {
        case DID_OK:
          szNick = std::string(cut_utf8(query_item_text(hwnd, IDC_ENTRY_TEXT, 512), 31));
          list_channels = 1;
          dismiss_dialog(hwnd, 1);
          break;
        case DID_CANCEL:
          dismiss_dialog(hwnd, 1);
          break;
        default:
          break;
      }
      return 0;
    default:
      return default_proc(hwnd, msg, mp1, mp2);
  }
}

bool ask_entry(const std::string& prompt) {
  itext = prompt;
  list_channels = 0;
  dialog_box(hwndFrame, EntPrivProc, dialog_template(DLG_ENTRY));
  return list_channels == 1;
}
