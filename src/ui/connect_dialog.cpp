/*
 * Runs the manual connect dialog. At WM_INITDLG it fills the fields from the settings file and the
 * shared texts. OK copies every field back into the shared texts and use_tls, then calls
 * start_connection and dismisses the dialog. Cancel only dismisses it.
 */
#include "ui/connect_dialog.h"

#include "common/text.h"
#include "conversation/registry.h"
#include "irc/connection.h"
#include "irc/ident.h"
#include "resources/ids.h"
#include "settings/settings_file.h"
#include "ui/dialog_helpers.h"
#include "ui/list_items.h"

namespace {

void read_setting(const char* key, SharedText& target, std::size_t max) {
  std::string value;
  // The stored value is replaced only when read_ini reports non-zero or returns text. A zero
  // result with empty text keeps the current value.
  if (read_ini(key, value) != 0 || !value.empty()) target.set(cut_utf8(value, max));
}

void init_dialog(HWND hwnd) {
  SetSysMenu(hwnd);
  // The 4-character limit matches the 4 characters read back from this field on OK.
  send_item(hwnd, IDC_CONNECT_PORT, EM_SETTEXTLIMIT, 4);
  send_item(hwnd, IDC_CONNECT_NICK, EM_SETTEXTLIMIT, 32);
  send_item(hwnd, IDC_CONNECT_REALNAME, EM_SETTEXTLIMIT, 250);

  std::string servers;
  // The whole server setting goes to insert_list_items as a single string.
  read_ini("server", servers);
  read_setting("port", szPort, kFieldMax);
  read_setting("realname", szUser, 512);
  read_setting("userid", szUserid, kFieldMax);
  // A nickname the server gave during an earlier connection stays.
  if (MyCurNick.empty()) read_setting("nickname", MyCurNick, kFieldMax);

  insert_list_items(hwnd, IDC_CONNECT_SERVER, servers);
  set_item_text(hwnd, IDC_CONNECT_PORT, szPort.get());
  set_item_text(hwnd, IDC_CONNECT_NICK, MyCurNick.get());
  set_item_text(hwnd, IDC_CONNECT_REALNAME, szUser.get());
  set_item_text(hwnd, IDC_CONNECT_USERID, szUserid.get());
  send_item(hwnd, IDC_CONNECT_TLS, BM_SETCHECK, tls_wanted_by_settings() ? 1 : 0);
}

void connect_from_fields(HWND hwnd) {
  szServ.set(query_item_text(hwnd, IDC_CONNECT_SERVER, kFieldMax));
  szPort.set(query_item_text(hwnd, IDC_CONNECT_PORT, 4));
  MyCurNick.set(query_item_text(hwnd, IDC_CONNECT_NICK, kFieldMax));
  szUser.set(query_item_text(hwnd, IDC_CONNECT_REALNAME, 512));
  szUserid.set(query_item_text(hwnd, IDC_CONNECT_USERID, kFieldMax));
  // The typed user id is stored first and then replaced by the result of user_id_or_default.
  szUserid.set(user_id_or_default(szUserid.get()));
  // For this connection only, as every other field here.
  use_tls = send_item(hwnd, IDC_CONNECT_TLS, BM_QUERYCHECK) == 1 ? 1 : 0;
  // The connection starts only after every field has been stored in the shared texts.
  start_connection();
}

}  // namespace

MRESULT EntSvrProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2) {
  switch (msg) {
    case WM_INITDLG:
      init_dialog(hwnd);
      return 0;
    case WM_COMMAND:
      if (short1(mp1) == DID_OK) {
        connect_from_fields(hwnd);
        // The dialog is dismissed right after start_connection returns.
        dismiss_dialog(hwnd, 1);
      } else if (short1(mp1) == DID_CANCEL) {
        dismiss_dialog(hwnd, 1);
      }
      return 0;
    default:
      return default_proc(hwnd, msg, mp1, mp2);
  }
}
