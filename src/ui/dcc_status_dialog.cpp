#include "ui/dcc_status_dialog.h"

#include <map>
#include <memory>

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

// Each open status dialog's way to end its transfer. Main thread only: the
// dialogs are its windows.
std::map<HWND, std::shared_ptr<DccCancel>>& transfers() {
  static std::map<HWND, std::shared_ptr<DccCancel>> by_dialog;
  return by_dialog;
}

void close_status(HWND hwnd) {
  transfers().erase(hwnd);
  delete_dcc_corr(hwnd);
  dismiss_dialog(hwnd, 0);
}

// What both status dialogs do once their transfer has started.
MRESULT status_proc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2) {
  switch (msg) {
    case UM_SETITEMTEXT:
      set_item_text(hwnd, short1(mp1), param_text(mp2) != nullptr ? param_text(mp2) : "");
      return 0;
    case WM_COMMAND:
      if (short1(mp1) == CMD_CANCEL) {
        // Cancel ends the transfer, or the wait for its peer, too; closing
        // the window only hides it. The worker leaves on its own: it may be
        // waiting for this thread, so nothing here waits for it.
        const auto it = transfers().find(hwnd);
        if (it != transfers().end()) it->second->cancel();
        close_status(hwnd);
      }
      return 0;
    case WM_CLOSE:
      close_status(hwnd);
      return 0;
    default:
      return default_proc(hwnd, msg, mp1, mp2);
  }
}

std::shared_ptr<DccCancel> register_status(HWND hwnd, const std::string& nick) {
  SetSysMenu(hwnd);
  add_dcc_corr(strfmt("DCC - %s", nick.c_str()), hwnd);
  auto cancel = std::make_shared<DccCancel>();
  transfers()[hwnd] = cancel;
  return cancel;
}

}  // namespace

MRESULT DccStatProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2) {
  if (msg == WM_INITDLG) {
    const auto* asked = reinterpret_cast<const DccSendJob*>(mp2);
    if (asked == nullptr) return 0;
    DccSendJob job = *asked;
    job.nick.assign(cut_field(job.nick));
    job.stat = hwnd;
    job.cancel = register_status(hwnd, job.nick);
    start_dcc_send(std::move(job));
    return 0;
  }
  return status_proc(hwnd, msg, mp1, mp2);
}

MRESULT DccRecvStatProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2) {
  if (msg == WM_INITDLG) {
    const auto* offer = reinterpret_cast<const DccOffer*>(mp2);
    if (offer == nullptr) return 0;
    start_dcc_recv(*offer, hwnd, register_status(hwnd, offer->nick));
    return 0;
  }
  return status_proc(hwnd, msg, mp1, mp2);
}
