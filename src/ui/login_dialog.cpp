#include "ui/login_dialog.h"

#include <optional>
#include <string>
#include <vector>

#include "common/text.h"
#include "resources/ids.h"
#include "resources/resources.h"
#include "settings/settings_file.h"
#include "settings/settings_values.h"
#include "ui/dialog_helpers.h"
#include "ui/settings_privacy.h"

namespace {

// The mechanism list; its first item stands for no SASL, stored as empty.
constexpr const char* kNoMechanism = "None";
constexpr const char* kMechanisms[] = {kNoMechanism, "PLAIN", "EXTERNAL", "SCRAM-SHA-256"};

// The keys in the order OK writes them. None of them exists in an older
// settings file: a key still absent that the user left as an absent key
// shows it (empty, not ticked) is not written, so such a file stays as it
// was. A key the file holds is written back, emptied or not.
struct LoginKey {
  int id;
  const char* key;
  bool is_switch;
};
constexpr LoginKey kKeys[] = {
    {IDC_LOGIN_PASSWORD, "server_password", false},
    {IDC_LOGIN_MECHANISM, "sasl_mechanism", false},
    {IDC_LOGIN_USER, "sasl_user", false},
    {IDC_LOGIN_SASL_PASSWORD, "sasl_password", false},
    {IDC_LOGIN_SASL_REQUIRED, "sasl_required", true},
    {IDC_LOGIN_CERT, "tls_client_cert", false},
    {IDC_LOGIN_BACKOFF, "reconnect_backoff", true},
};

// What an absent key shows, and so what the dialog writes for it only when
// the file holds the key.
std::string absent_value(const LoginKey& k) {
  return k.is_switch ? "no" : "";
}

// The stored value as the field shows it; nullopt when the key is absent.
std::optional<std::string> stored(const char* key) {
  std::string value;
  if (read_ini(key, value) != 1) return std::nullopt;
  return is_blank_value(value) ? std::string() : value;
}

// A known mechanism is picked from the list, in any letter case as the
// connection reads it; another stays as stored until the user picks one.
void show_mechanism(HWND dlg, const std::string& value) {
  for (int i = 0; i < static_cast<int>(std::size(kMechanisms)); ++i) {
    if (value.empty() ? i == 0 : iequals_ascii(value, kMechanisms[i])) {
      send_item(dlg, IDC_LOGIN_MECHANISM, LM_SELECTITEM, i, 1);
      return;
    }
  }
  set_item_text(dlg, IDC_LOGIN_MECHANISM, value);
}

void show_keys(HWND dlg) {
  for (const char* item : kMechanisms)
    send_item(dlg, IDC_LOGIN_MECHANISM, LM_INSERTITEM, LIT_END, text_param(item));
  for (const LoginKey& k : kKeys) {
    const std::string value = stored(k.key).value_or(absent_value(k));
    if (k.is_switch) {
      // The same test the connection makes: "yes" in any letter case.
      send_item(dlg, k.id, BM_SETCHECK, iequals_ascii(value, "yes") ? 1 : 0);
    } else if (k.id == IDC_LOGIN_MECHANISM) {
      show_mechanism(dlg, value);
    } else {
      set_item_text(dlg, k.id, value);
    }
  }
}

std::string field_value(HWND dlg, const LoginKey& k) {
  if (k.is_switch) return send_item(dlg, k.id, BM_QUERYCHECK) == 1 ? "yes" : "no";
  const std::string text = query_item_text(dlg, k.id);
  if (k.id == IDC_LOGIN_MECHANISM && text == kNoMechanism) return {};
  return text;
}

std::vector<IniSetting> collect_keys(HWND dlg) {
  std::vector<IniSetting> out;
  for (const LoginKey& k : kKeys) {
    std::string value = field_value(dlg, k);
    if (!stored(k.key).has_value() && value == absent_value(k)) continue;
    out.push_back({k.key, std::move(value)});
  }
  return out;
}

void browse_certificate(HWND dlg) {
  const std::optional<std::string> chosen =
      file_dialog(dlg, "Client certificate", query_item_text(dlg, IDC_LOGIN_CERT));
  if (chosen) set_item_text(dlg, IDC_LOGIN_CERT, *chosen);
}

}  // namespace

MRESULT LoginDlgProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2) {
  switch (msg) {
    case WM_INITDLG:
      SetSysMenu(hwnd);
      show_keys(hwnd);
      return 0;
    case WM_COMMAND:
      switch (short1(mp1)) {
        case CMD_OK: {
          SettingsPrivacy privacy = SettingsPrivacy::Unchanged;
          const std::vector<IniSetting> keys = collect_keys(hwnd);
          if (!keys.empty()) write_ini_batch(keys, &privacy);
          report_settings_privacy(privacy);
          dismiss_dialog(hwnd, 1);
          return 0;
        }
        case CMD_CANCEL:
          dismiss_dialog(hwnd, 0);
          return 0;
        case IDC_LOGIN_CERT_BROWSE:
          browse_certificate(hwnd);
          return 0;
      }
      return 0;
    default:
      return default_proc(hwnd, msg, mp1, mp2);
  }
}

MRESULT run_login_dialog(HWND owner) {
  return dialog_box(owner, LoginDlgProc, dialog_template(DLG_LOGIN));
}
