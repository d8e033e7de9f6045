#include "ui/setup_dialog.h"

#include <atomic>
#include <string>
#include <vector>

#include "common/text.h"
#include "conversation/program_state.h"
#include "resources/ids.h"
#include "resources/resources.h"
#include "script/event_scripts.h"
#include "script/filter.h"
#include "settings/settings_file.h"
#include "settings/settings_values.h"
#include "ui/dialog_helpers.h"
#include "ui/list_items.h"
#include "ui/login_dialog.h"
#include "ui/settings_privacy.h"

namespace {

// List items and the texts an Add button takes are at most this long.
constexpr std::size_t kListItemChars = 49;
constexpr std::size_t kMessageTextMax = 127;

// Text limits of the fields, set when the dialog opens. The server box, the
// user id and the DCC path get their fields' own sizes: a list item, a
// user id, a message text.
struct TextLimit {
  int id;
  int limit;
};
constexpr TextLimit kTextLimits[] = {
    {IDC_SETUP_SERVER, 49},     {IDC_SETUP_PORT, 4},     {IDC_SETUP_NICK, 32},
    {IDC_SETUP_REALNAME, 250},  {IDC_SETUP_USERID, 31},  {IDC_SETUP_NOTIFY, 250},
    {IDC_SETUP_PREFERRED, 250}, {IDC_SETUP_INTERVAL, 4}, {IDC_SETUP_DISC, 128},
    {IDC_SETUP_KICK, 128},      {IDC_SETUP_AWAY, 128},   {IDC_SETUP_DCC_PATH, 127},
    {IDC_SETUP_SEND_SIZE, 4},
};

// The combination boxes holding lists, with their Add and Delete buttons.
struct ListBox {
  int box;
  int add;
  int del;
  const char* key;
};
constexpr ListBox kLists[] = {
    {IDC_SETUP_SERVER, IDC_SETUP_SERVER_ADD, IDC_SETUP_SERVER_DELETE, "server"},
    {IDC_SETUP_NOTIFY, IDC_SETUP_NOTIFY_ADD, IDC_SETUP_NOTIFY_DELETE, "notify"},
    {IDC_SETUP_PREFERRED, IDC_SETUP_PREFERRED_ADD, IDC_SETUP_PREFERRED_DELETE,
     "preferred_channels"},
};

// Fields shown whatever the file says (a missing key shows empty) and
// written back as read, empty or not.
// A name field also keeps to the program's name size in bytes.
struct IdentityField {
  int id;
  const char* key;
  std::size_t max_chars;
  bool name_field;
};
constexpr IdentityField kIdentity[] = {
    {IDC_SETUP_PORT, "port", 4, false},
    {IDC_SETUP_NICK, "nickname", kFieldMax, true},
    {IDC_SETUP_REALNAME, "realname", 249, false},
    {IDC_SETUP_USERID, "userid", kFieldMax, true},
};

// Numbers written only when at least two characters are typed.
struct NumberField {
  int id;
  const char* key;
  std::size_t chars_read;
  std::atomic<int>* global;  // null: only the file holds it
};

// Texts written only when not empty; an emptied field keeps what was stored.
// A path of blanks only counts as empty: stored, it would name no folder.
struct MessageField {
  int id;
  const char* key;
  SharedText* global;
  bool blanks_are_empty;
};

struct Switch {
  int id;
  const char* key;
  std::atomic<int>* global;  // null: read from the file where it is used
};

// The switches in the order OK writes them.
const Switch* switches(std::size_t* count) {
  static const Switch table[] = {
      {IDC_SETUP_TO_TOP, "default_to_top_window", &default_to_top},
      {IDC_SETUP_PRIVATE_TO_TOP, "default_private_to_top_window", &default_priv_to_top},
      {IDC_SETUP_NOTICE_TO_TOP, "default_notice_to_top_window", &default_notice_to_top},
      {IDC_SETUP_AUTOLAUNCH, "autolaunch_private_window", &autolaunch_private_window},
      {IDC_SETUP_BEEP, "beep_on_private_msg", &beep_on_private_msg},
      {IDC_SETUP_DCC_RECEIVE, "dcc_receive_enable", &dcc_receive},
      {IDC_SETUP_DCC_CHAT, "dcc_chat_enable", &dcc_chat},
      {IDC_SETUP_AUTO_CONNECT, "auto_connect", &auto_connect},
      {IDC_SETUP_LANG_FILTER, "lang_filter", &filter},
      // Taken by the next automatic connection, as the port is.
      {IDC_SETUP_TLS, "tls", nullptr},
  };
  *count = std::size(table);
  return table;
}

const NumberField* numbers(std::size_t* count) {
  static const NumberField table[] = {
      {IDC_SETUP_INTERVAL, "interval", 3, &interval},
      {IDC_SETUP_SEND_SIZE, "dcc_send_size", 4, nullptr},
  };
  *count = std::size(table);
  return table;
}

const MessageField* messages(std::size_t* count) {
  static const MessageField table[] = {
      {IDC_SETUP_DISC, "disc_server_msg", &discservmsg, false},
      {IDC_SETUP_KICK, "kick_msg", &kickmsg, false},
      {IDC_SETUP_AWAY, "away_msg", &awaymsg, false},
      {IDC_SETUP_DCC_PATH, "dcc_default_path", &dccdefaultpath, true},
  };
  *count = std::size(table);
  return table;
}

std::string field_text(HWND dlg, int id, std::size_t max_chars) {
  const std::string text = query_item_text(dlg, id);
  return text.substr(0, utf8_offset(text, max_chars));
}

// The settings file reads an empty or missing value as a blank; the field
// shows it empty, so that OK stores an empty value and not the blank.
std::string shown(const std::string& value) {
  return is_blank_value(value) ? std::string() : value;
}

void show_settings(HWND dlg) {
  // One buffer for every read: when the file cannot be opened, read_ini
  // leaves it as it was.
  std::string value;
  for (const ListBox& list : kLists) {
    read_ini(list.key, value);
    insert_list_items(dlg, list.box, value);
  }
  for (const IdentityField& field : kIdentity) {
    read_ini(field.key, value);
    set_item_text(dlg, field.id, shown(value));
  }
  std::size_t count = 0;
  for (const NumberField* f = numbers(&count); count > 0; ++f, --count)
    if (read_ini(f->key, value) == 1) set_item_text(dlg, f->id, shown(value));
  for (const MessageField* f = messages(&count); count > 0; ++f, --count)
    if (read_ini(f->key, value) == 1) set_item_text(dlg, f->id, shown(value));
  // Only the program's own spelling ticks a box; "Yes" reads as not ticked.
  for (const Switch* s = switches(&count); count > 0; ++s, --count) {
    const bool on = read_ini(s->key, value) == 1 && value == "yes";
    send_item(dlg, s->id, BM_SETCHECK, on ? 1 : 0);
  }
}

void add_to_list(HWND dlg, int box) {
  const std::string text = field_text(dlg, box, kListItemChars);
  if (text.empty()) return;
  send_item(dlg, box, LM_INSERTITEM, 0, text_param(text.c_str()));
  // The typed text stays in the field for the next addition.
  set_item_text(dlg, box, text);
}

void delete_from_list(HWND dlg, int box) {
  const auto selected = static_cast<int>(send_item(dlg, box, LM_QUERYSELECTION, LIT_FIRST));
  if (selected == LIT_NONE) return;
  // The list would show its next item in the field; the field keeps its
  // text instead.
  const std::string text = query_item_text(dlg, box);
  send_item(dlg, box, LM_DELETEITEM, selected);
  set_item_text(dlg, box, text);
}

// The settings in the order OK writes them, with the program's copies
// updated on the way.
std::vector<IniSetting> collect_settings(HWND dlg) {
  std::vector<IniSetting> out;
  out.push_back({"server", string_list_items(dlg, IDC_SETUP_SERVER)});
  for (const IdentityField& field : kIdentity) {
    const std::string text = field_text(dlg, field.id, field.max_chars);
    out.push_back({field.key, field.name_field ? std::string(cut_field(text)) : text});
  }
  out.push_back({"notify", string_list_items(dlg, IDC_SETUP_NOTIFY)});
  out.push_back({"preferred_channels", string_list_items(dlg, IDC_SETUP_PREFERRED)});
  std::size_t count = 0;
  for (const NumberField* f = numbers(&count); count > 0; ++f, --count) {
    const std::string text = field_text(dlg, f->id, f->chars_read);
    if (utf8_length(text) < 2) continue;
    out.push_back({f->key, text});
    if (f->global != nullptr) {
      int value = 0;
      parse_decimal_int(text, value);
      *f->global = value;
    }
  }
  for (const MessageField* f = messages(&count); count > 0; ++f, --count) {
    const std::string text(cut_utf8(query_item_text(dlg, f->id), kMessageTextMax));
    if (text.empty() || (f->blanks_are_empty && is_blank_value(text))) continue;
    out.push_back({f->key, text});
    f->global->set(text);
  }
  for (const Switch* s = switches(&count); count > 0; ++s, --count) {
    const bool on = send_item(dlg, s->id, BM_QUERYCHECK) == 1;
    out.push_back({s->key, on ? "yes" : "no"});
    if (s->global != nullptr) *s->global = on ? 1 : 0;
  }
  return out;
}

bool list_command(HWND dlg, int id) {
  for (const ListBox& list : kLists) {
    if (id == list.add) {
      add_to_list(dlg, list.box);
      return true;
    }
    if (id == list.del) {
      delete_from_list(dlg, list.box);
      return true;
    }
  }
  return false;
}

}  // namespace

MRESULT ChIniProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2) {
  switch (msg) {
    case WM_INITDLG:
      SetSysMenu(hwnd);
      read_scr();
      for (const TextLimit& limit : kTextLimits)
        send_item(hwnd, limit.id, EM_SETTEXTLIMIT, limit.limit);
      show_settings(hwnd);
      return 0;
    case WM_COMMAND: {
      const int id = short1(mp1);
      if (id == CMD_OK) {
        // Some twenty-five keys: one rewrite of the file, not one each. A
        // password typed into the file by hand since start-up is made
        // private on the way.
        SettingsPrivacy privacy = SettingsPrivacy::Unchanged;
        write_ini_batch(collect_settings(hwnd), &privacy);
        report_settings_privacy(privacy);
        dismiss_dialog(hwnd, 1);
      } else if (id == CMD_CANCEL) {
        dismiss_dialog(hwnd, 0);
      } else if (id == IDC_SETUP_LOGIN) {
        // Writes its own keys on its OK; Setup's OK and Esc leave them be.
        run_login_dialog(hwnd);
      } else {
        list_command(hwnd, id);
      }
      return 0;
    }
    default:
      return default_proc(hwnd, msg, mp1, mp2);
  }
}

HWND open_setup_dialog() {
  return load_dialog(hwndFrame, ChIniProc, dialog_template(DLG_SETUP));
}
