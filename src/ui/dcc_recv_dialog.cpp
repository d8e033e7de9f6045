/*
 * Runs the dialog for an incoming file offer. Each dialog keeps its own copy of the offer in
 * offers(), keyed by its handle. OK takes the path from the file field and asks before overwriting
 * an existing file. It then opens a receive status dialog with a copy of the offer and closes
 * itself. Cancel and close remove the DCC registry entry and the stored offer.
 */
#include "ui/dcc_recv_dialog.h"

#include <cerrno>
#include <cstdio>
#include <map>

#include "common/text.h"
#include "conversation/program_state.h"
#include "dcc/dcc_registry.h"
#include "resources/resources.h"
#include "ui/dcc_send_dialog.h"
#include "ui/dcc_status_dialog.h"
#include "ui/dialog_helpers.h"

namespace {

constexpr std::size_t kFileFieldMax = 250;

// Each open receive dialog's own offer. Main thread only: the dialogs are
// its windows.
std::map<HWND, DccOffer>& offers() {
  static std::map<HWND, DccOffer> by_dialog;
  return by_dialog;
}

void close_recv_dialog(HWND hwnd) {
  delete_dcc_corr(hwnd);
  offers().erase(hwnd);
  dismiss_dialog(hwnd, 0);
}

// Creates the file when it is new; false when it exists already.
bool probe_new_file(const std::string& path) {
  // Mode "wx" creates the file exclusively and fails when it exists, so a new file is created
  // empty as a side effect.
  std::FILE* f = std::fopen(path.c_str(), "wx");
  if (f != nullptr) {
    std::fclose(f);
    return true;
  }
  // Failures other than EEXIST count as a new file, so no overwrite question is asked.
  return errno != EEXIST;
}

void accept_offer(HWND hwnd) {
  auto it = offers().find(hwnd);
  if (it == offers().end()) return;
  const std::string file = query_item_text(hwnd, IDC_DCC_FILE, kFileFieldMax);
  if (file.empty()) return;
  // The typed path is stored in the dialog's offer before the question, so a later Select starts
  // from it even after a "no".
  it->second.file = file;
  dccTempFile.set(file);
  if (!probe_new_file(file)) {
    const int answer = message_box(hwndFrame, load_string(STR_OVERWRITE_QUESTION),
                                   load_string(STR_FILE_EXISTS), MB_YESNO | MB_QUERY);
    if (answer != MBID_YES) return;
  }
  // The status dialog gets a pointer to this local copy, which is taken before close_recv_dialog
  // erases the map entry.
  const DccOffer offer = it->second;
  load_dialog(hwndFrame, DccRecvStatProc, dialog_template(DLG_DCC_STATUS),
              reinterpret_cast<MPARAM>(&offer));
  close_recv_dialog(hwnd);
}

}  // namespace

HWND open_dcc_recv_dialog(const DccOffer& offer) {
  const HWND dlg = load_dialog(hwndFrame, DccRecvProc, dialog_template(DLG_DCC),
                               reinterpret_cast<MPARAM>(&offer));
  // hwndDccDlg follows the most recently opened DCC dialog.
  hwndDccDlg = dlg;
  return dlg;
}

MRESULT DccRecvProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2) {
  switch (msg) {
    case WM_INITDLG: {
      const auto* offer = reinterpret_cast<const DccOffer*>(mp2);
      if (offer == nullptr) return 0;
      // The offer is copied, so the caller's offer need not outlive this message.
      offers()[hwnd] = *offer;
      SetSysMenu(hwnd);
      set_item_text(hwnd, IDC_DCC_NICK, offer->nick);
      set_item_text(hwnd, IDC_DCC_FILE, offer->file);
      set_item_text(hwnd, CMD_OK, "Receive");
      send_item(hwnd, IDC_DCC_NICK, EM_SETREADONLY, 1);
      add_dcc_corr(strfmt("DCC - %s", offer->nick.c_str()), hwnd);
      return 0;
    }
    case WM_COMMAND:
      switch (short1(mp1)) {
        case IDC_DCC_SELECT_FILE: {
          auto it = offers().find(hwnd);
          // The file chooser starts from this dialog's own offer, or from dccTempFile when the
          // dialog has none.
          FileSelect(hwnd, it != offers().end() ? it->second.file : dccTempFile.get());
          return 0;
        }
        case CMD_OK:
          accept_offer(hwnd);
          return 0;
        case CMD_CANCEL:
          close_recv_dialog(hwnd);
          return 0;
        default:
          return default_proc(hwnd, msg, mp1, mp2);
      }
    case WM_CLOSE:
      close_recv_dialog(hwnd);
      return 0;
    default:
      return default_proc(hwnd, msg, mp1, mp2);
  }
}
