#include "ui/dcc_status_dialog.h"

#include "common/text.h"
#include "conversation/messages.h"
#include "dcc/dcc_common.h"
#include "dcc/dcc_recv.h"
#include "dcc/dcc_registry.h"
#include "dcc/dcc_send.h"
#include "irc/dcc_offer.h"
#include "resources/ids.h"
#include "ui/dialog_helpers.h"

namespace {

// What both status dialogs do once their transfer has started.
MRESULT status_proc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2) {
  switch (msg) {
    case UM_SETITEMTEXT:
      set_item_text(hwnd, short1(mp1), param_text(mp2) != nullptr ? param_text(mp2) : "");
      return 0;
    case WM_COMMAND:
      if (short1(mp1) == CMD_CANCEL) {
        delete_dcc_corr(hwnd);
        dismiss_dialog(hwnd, 0);
      }
      return 0;
    case WM_CLOSE:
      delete_dcc_corr(hwnd);
      dismiss_dialog(hwnd, 0);
      return 0;
    default:
      return default_proc(hwnd, msg, mp1, mp2);
  }
}

void register_status(HWND hwnd, const std::string& nick) {
  SetSysMenu(hwnd);
  add_dcc_corr(strfmt("DCC - %s", nick.c_str()), hwnd);
  hwndTempStat = hwnd;
}

}  // namespace

MRESULT DccStatProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2) {
  if (msg == WM_INITDLG) {
    register_status(hwnd, dccTempNick.get());
    start_dcc_send();
    return 0;
  }
  return status_proc(hwnd, msg, mp1, mp2);
}

MRESULT DccRecvStatProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2) {
  if (msg == WM_INITDLG) {
    const auto* offer = reinterpret_cast<const DccOffer*>(mp2);
    if (offer == nullptr) return 0;
    register_status(hwnd, offer->nick);
    start_dcc_recv(*offer, hwnd);
    return 0;
  }
  return status_proc(hwnd, msg, mp1, mp2);
}
