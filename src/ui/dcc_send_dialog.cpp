/*
 * Runs the dialog for sending a file. At WM_INITDLG it takes the nick from dccTempNick and presets
 * the file with the default DCC path. OK reads both fields and records them in dccTempNick and
 * dccTempFile. It then starts a send status dialog with a DccSendJob built from them and closes
 * itself. FileSelect is the file chooser that the send and receive dialogs both use.
 */
#include "ui/dcc_send_dialog.h"

#include "common/text.h"
#include "conversation/program_state.h"
#include "dcc/dcc_registry.h"
#include "dcc/dcc_send.h"
#include "irc/dcc_offer.h"
#include "resources/resources.h"
#include "ui/dcc_status_dialog.h"
#include "ui/dialog_helpers.h"

namespace {

// The file field holds up to 250 characters; what it holds is read whole.
constexpr std::size_t kFileFieldMax = 250;
// The longest path the file dialog is preset with.
constexpr std::size_t kFileDialogPathMax = 259;

void close_send_dialog(HWND hwnd) {
  delete_dcc_corr(hwnd);
  dismiss_dialog(hwnd, 0);
}

void start_send(HWND hwnd) {
  const std::string nick = query_item_text(hwnd, IDC_DCC_NICK, kFieldMax);
  // An empty nick or file leaves the dialog open and starts nothing.
  if (nick.empty()) return;
  dccTempNick.set(nick);
  const std::string file = query_item_text(hwnd, IDC_DCC_FILE, kFileFieldMax);
  if (file.empty()) return;
  dccTempFile.set(file);
  // The transfer gets its own copies: an offer arriving now may fill the
  // slots with another nickname and path.
  DccSendJob job;
  job.nick = nick;
  job.path = file;
  load_dialog(hwndFrame, DccStatProc, dialog_template(DLG_DCC_STATUS),
              reinterpret_cast<MPARAM>(&job));
  close_send_dialog(hwnd);
}

}  // namespace

void FileSelect(HWND dlg, std::string_view preset) {
  // The preset is cut to 259 bytes. A cancelled file dialog leaves the field unchanged.
  const auto chosen = file_dialog(dlg, "Select File Name", cut_utf8(preset, kFileDialogPathMax));
  if (chosen) set_item_text(dlg, IDC_DCC_FILE, *chosen);
}

HWND open_dcc_send_dialog() {
  const HWND dlg = load_dialog(hwndFrame, DccSendProc, dialog_template(DLG_DCC));
  // hwndDccDlg follows the most recently opened DCC dialog.
  hwndDccDlg = dlg;
  return dlg;
}

MRESULT DccSendProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2) {
  switch (msg) {
    case WM_INITDLG: {
      SetSysMenu(hwnd);
      const std::string nick = dccTempNick.get();
      set_item_text(hwnd, IDC_DCC_NICK, nick);
      // dccTempFile is reset to the default path, so Select starts there until a send records
      // another file.
      dccTempFile.set(dccdefaultpath.get());
      set_item_text(hwnd, IDC_DCC_FILE, dccdefaultpath.get());
      add_dcc_corr(strfmt("DCC - %s", nick.c_str()), hwnd);
      return 0;
    }
    case WM_COMMAND:
      switch (short1(mp1)) {
        case IDC_DCC_SELECT_FILE:
          FileSelect(hwnd, dccTempFile.get());
          return 0;
        case CMD_OK:
          start_send(hwnd);
          return 0;
        case CMD_CANCEL:
          close_send_dialog(hwnd);
          return 0;
        default:
          return default_proc(hwnd, msg, mp1, mp2);
      }
    case WM_CLOSE:
      close_send_dialog(hwnd);
      return 0;
    default:
      return default_proc(hwnd, msg, mp1, mp2);
  }
}
