/*
 * Holds every dialog, menu and string table of the program as data and hands each out by its id.
 * dialogs(), menus() and strings() each build a std::map once, on their first call, into a
 * function-local static, so the maps live for the whole run and lookups return references into
 * them. Helper functions compute the controls of the larger dialogs from a row's top edge, turning
 * it into the lower-left y that the templates expect, so rows can be spaced by where they visibly
 * start. dialog_template, menu_template and load_string are the only ways out, and each answers an
 * unknown id with an empty value rather than failing.
 */
#include "resources/resources.h"

#include <map>

namespace {

// A conversation window: the list of lines above the input line, and the
// invisible default button that turns Enter into command 1.
std::vector<ControlTemplate> conversation_controls(int cx, int cy) {
  // The list's top edge is cy - 4 and its bottom is at 20, leaving 4 units above the 12-unit entry
  // at 4..16; for dialog 200 (382 by 150) the list is 374 wide and 126 tall. Ids 273 and 274 are
  // kChatList and kChatEntry, and the 1-by-1 button lacks CS_VISIBLE, so it is never seen yet
  // still acts as the default button.
  return {
      {ControlKind::ListBox, 273, "", 4, 20, cx - 8, cy - 24, CS_VISIBLE | CS_HSCROLL},
      {ControlKind::Entry, 274, "", 4, 4, cx - 8, 12, CS_VISIBLE | CS_TABSTOP, 250},
      {ControlKind::Button, 1, "~Send", 0, 0, 1, 1, CS_DEFAULT},
  };
}

// The setup dialog: identity on the left, watched lists on the right, the
// switches below them, then the message texts and the DCC options.
std::vector<ControlTemplate> setup_controls() {
  // Each helper below takes a row's top edge and subtracts the control's height to get its
  // lower-left y, so controls that share a `top` line up at the top whatever their heights.
  const std::uint32_t field = CS_VISIBLE | CS_TABSTOP;
  // An entry row whose top edge is at `top`; combination boxes keep their
  // drop-down list below that edge.
  auto label = [](int id, const char* text, int x, int top, int cx) {
    // A 10-unit label placed at top - 11 ends one unit below the row's top edge: for the Server
    // row (top 226) it spans 215..225.
    return ControlTemplate{ControlKind::Static, id, text, x, top - 11, cx, 10};
  };
  // Entries are 12 units tall with their top exactly at `top`; `limit` becomes text_limit, where 0
  // would mean the default of 32.
  auto entry = [&](int id, int x, int top, int cx, int limit) {
    return ControlTemplate{ControlKind::Entry, id, "", x, top - 12, cx, 12, field, limit};
  };
  // The 60-unit height includes the drop-down list, so the field itself starts at `top` and the
  // list hangs below it: the Server combo at top 226 gets y 166.
  auto combo = [&](int id, int x, int top, int cx, int limit) {
    return ControlTemplate{ControlKind::Combo, id, "", x, top - 60, cx, 60, field, limit};
  };
  auto button = [&](int id, const char* text, int x, int top, int cx) {
    return ControlTemplate{ControlKind::Button, id, text, x, top - 12, cx, 12, field};
  };
  // Check boxes fill the full 11 units under the top edge, one unit taller than a label on the
  // same row.
  auto check = [&](int id, const char* text, int x, int top, int cx) {
    return ControlTemplate{ControlKind::CheckBox, id, text, x, top - 11, cx, 11, field};
  };
  // The identity rows step down 15 units (226, 211, 196 and so on); the OK button at x 164, 44
  // wide, is centred in the 372-unit dialog, since 164 + 22 = 186.
  return {
      // Identity.
      label(IDC_SETUP_SERVER_LABEL, "Server", 6, 226, 44),
      combo(IDC_SETUP_SERVER, 52, 226, 62, 49),
      button(IDC_SETUP_SERVER_ADD, "Add", 116, 226, 30),
      button(IDC_SETUP_SERVER_DELETE, "Delete", 148, 226, 34),
      label(IDC_SETUP_PORT_LABEL, "Port", 6, 211, 44),
      entry(IDC_SETUP_PORT, 52, 211, 30, 4),
      check(IDC_SETUP_TLS, "Use TLS", 88, 211, 60),
      label(IDC_SETUP_NICK_LABEL, "Nickname", 6, 196, 44),
      entry(IDC_SETUP_NICK, 52, 196, 130, 32),
      label(IDC_SETUP_REALNAME_LABEL, "Real Name", 6, 181, 44),
      entry(IDC_SETUP_REALNAME, 52, 181, 130, 250),
      label(IDC_SETUP_USERID_LABEL, "Userid", 6, 166, 44),
      entry(IDC_SETUP_USERID, 52, 166, 130, 31),
      check(IDC_SETUP_AUTO_CONNECT, "Automatic server connect", 6, 151, 118),
      button(IDC_SETUP_LOGIN, "Login\u2026", 130, 151, 52),
      // Watched lists.
      label(IDC_SETUP_NOTIFY_LABEL, "Notify List", 190, 226, 106),
      combo(IDC_SETUP_NOTIFY, 190, 214, 106, 250),
      button(IDC_SETUP_NOTIFY_ADD, "Add", 298, 214, 30),
      button(IDC_SETUP_NOTIFY_DELETE, "Delete", 330, 214, 34),
      label(IDC_SETUP_PREFERRED_LABEL, "Preferred Chan List", 190, 199, 106),
      combo(IDC_SETUP_PREFERRED, 190, 187, 106, 250),
      button(IDC_SETUP_PREFERRED_ADD, "Add", 298, 187, 30),
      button(IDC_SETUP_PREFERRED_DELETE, "Delete", 330, 187, 34),
      label(IDC_SETUP_INTERVAL_LABEL, "Interval", 190, 169, 36),
      entry(IDC_SETUP_INTERVAL, 228, 169, 24, 4),
      label(IDC_SETUP_SECS_LABEL, "secs", 256, 169, 30),
      // Where messages go.
      check(IDC_SETUP_TO_TOP, "General messages to top window", 6, 134, 176),
      check(IDC_SETUP_PRIVATE_TO_TOP, "Private messages to top window", 6, 122, 176),
      check(IDC_SETUP_NOTICE_TO_TOP, "Notices to top window", 6, 110, 176),
      check(IDC_SETUP_AUTOLAUNCH, "Auto-Launch Private Windows", 190, 134, 176),
      check(IDC_SETUP_BEEP, "Beep on private message", 190, 122, 176),
      check(IDC_SETUP_LANG_FILTER, "Language Filter ", 190, 110, 176),
      // Message texts.
      {ControlKind::GroupBox, IDC_SETUP_MESSAGES_GROUP, "Messages", 6, 32, 176, 62},
      label(IDC_SETUP_DISC_LABEL, "Server Disc", 12, 80, 50),
      entry(IDC_SETUP_DISC, 64, 80, 112, 128),
      label(IDC_SETUP_KICK_LABEL, "Kick", 12, 65, 50),
      entry(IDC_SETUP_KICK, 64, 65, 112, 128),
      label(IDC_SETUP_AWAY_LABEL, "Away", 12, 50, 50),
      entry(IDC_SETUP_AWAY, 64, 50, 112, 128),
      // DCC.
      {ControlKind::GroupBox, IDC_SETUP_DCC_GROUP, "DCC Options", 190, 32, 176, 62},
      label(IDC_SETUP_DCC_ENABLE_LABEL, "Enable DCC", 196, 80, 48),
      check(IDC_SETUP_DCC_RECEIVE, "File Receive", 246, 80, 64),
      check(IDC_SETUP_DCC_CHAT, "Chat", 312, 80, 48),
      label(IDC_SETUP_DCC_PATH_LABEL, "Default DCC Path", 196, 65, 70),
      entry(IDC_SETUP_DCC_PATH, 268, 65, 92, 127),
      label(IDC_SETUP_SEND_SIZE_LABEL, "DCC Send Size", 196, 50, 62),
      entry(IDC_SETUP_SEND_SIZE, 260, 50, 26, 4),
      label(IDC_SETUP_SEND_SIZE_NOTE, "bytes (256--2048)", 290, 50, 72),
      {ControlKind::Button, CMD_OK, "OK", 164, 8, 44, 14, CS_VISIBLE | CS_DEFAULT | CS_TABSTOP},
  };
}

// The server login dialog: the server password, the SASL account in a
// frame of its own, the client certificate, and how reconnects are paced.
std::vector<ControlTemplate> login_controls() {
  // The helpers place controls by their top edge exactly as in setup_controls.
  const std::uint32_t field = CS_VISIBLE | CS_TABSTOP;
  auto label = [](int id, const char* text, int x, int top, int cx) {
    return ControlTemplate{ControlKind::Static, id, text, x, top - 11, cx, 10};
  };
  // The optional style is ORed onto the tab-stop field style, which is how the two password
  // entries get CS_PASSWORD while the others stay plain.
  auto entry = [&](int id, int x, int top, int cx, int limit, std::uint32_t style = 0) {
    return ControlTemplate{ControlKind::Entry, id, "", x, top - 12, cx, 12, field | style, limit};
  };
  auto check = [&](int id, const char* text, int x, int top, int cx) {
    return ControlTemplate{ControlKind::CheckBox, id, text, x, top - 11, cx, 11, field};
  };
  // The SASL group box spans y 70..150, so the rows at tops 136, 121, 106 and 90 fall inside it;
  // OK (78..126) and Cancel (134..182) together are centred on 130, half the 260-unit width. The
  // read-only mechanism combo only offers its list.
  return {
      label(IDC_LOGIN_PASSWORD_LABEL, "Server password", 6, 166, 74),
      entry(IDC_LOGIN_PASSWORD, 84, 166, 170, 120, CS_PASSWORD),
      {ControlKind::GroupBox, IDC_LOGIN_SASL_GROUP, "SASL login", 6, 70, 248, 80},
      label(IDC_LOGIN_MECHANISM_LABEL, "Mechanism", 12, 136, 68),
      {ControlKind::Combo, IDC_LOGIN_MECHANISM, "", 84, 136 - 60, 100, 60, field | CS_READONLY, 20},
      label(IDC_LOGIN_USER_LABEL, "User", 12, 121, 68),
      entry(IDC_LOGIN_USER, 84, 121, 164, 100),
      label(IDC_LOGIN_SASL_PASSWORD_LABEL, "Password", 12, 106, 68),
      entry(IDC_LOGIN_SASL_PASSWORD, 84, 106, 164, 120, CS_PASSWORD),
      check(IDC_LOGIN_SASL_REQUIRED, "End the connection when the SASL login fails", 12, 90, 236),
      label(IDC_LOGIN_CERT_LABEL, "Client certificate", 6, 58, 74),
      entry(IDC_LOGIN_CERT, 84, 58, 124, 200),
      {ControlKind::Button, IDC_LOGIN_CERT_BROWSE, "Browse\u2026", 212, 58 - 12, 42, 12, field},
      check(IDC_LOGIN_BACKOFF, "Wait longer between reconnects", 6, 40, 176),
      {ControlKind::Button, CMD_OK, "OK", 78, 8, 48, 14, CS_VISIBLE | CS_DEFAULT | CS_TABSTOP},
      {ControlKind::Button, CMD_CANCEL, "Cancel", 134, 8, 48, 14, field},
  };
}

// Three label-and-combo rows, one per colour slot, then the Apply button.
std::vector<ControlTemplate> color_controls() {
  const std::uint32_t field = CS_VISIBLE | CS_TABSTOP;
  // Each call returns one row: a 55-wide label ending one unit below `top` and a 50-unit combo
  // whose field starts at `top` with its list below; each combo takes at most 19 characters.
  auto row = [&](int label_id, const char* text, int box_id, int top) {
    return std::vector<ControlTemplate>{
        {ControlKind::Static, label_id, text, 5, top - 11, 55, 10},
        {ControlKind::Combo, box_id, "", 61, top - 50, 69, 50, field, 19},
    };
  };
  std::vector<ControlTemplate> controls;
  // Each row's vector is copied out of the initializer list and appended, so the controls run
  // label, box for foreground (top 80), then background (60), then frame (40).
  for (auto part : {row(IDC_COLOR_FOREGROUND_LABEL, "Foreground:", IDC_COLOR_FOREGROUND, 80),
                    row(IDC_COLOR_BACKGROUND_LABEL, "Background:", IDC_COLOR_BACKGROUND, 60),
                    row(IDC_COLOR_FRAME_LABEL, "Frame:", IDC_COLOR_FRAME, 40)})
    controls.insert(controls.end(), part.begin(), part.end());
  // Apply at x 47, 40 wide, has its middle at 67, about half of the 135-unit dialog.
  controls.push_back(
      {ControlKind::Button, CMD_OK, "Apply", 47, 6, 40, 14, CS_VISIBLE | CS_DEFAULT | CS_TABSTOP});
  return controls;
}

const std::map<int, DialogTemplate>& dialogs() {
  // The lambda runs only on the first call; C++ makes that initialisation happen once even when
  // several threads call together, and later calls only read the map.
  static const std::map<int, DialogTemplate> table = [] {
    std::map<int, DialogTemplate> t;
    // Conversation and list windows can be resized and minimised; they carry no dialog border and
    // no maximise button.
    const std::uint32_t sizable = FCF_TITLEBAR | FCF_SYSMENU | FCF_MINBUTTON | FCF_SIZEBORDER;
    // Each template's id repeats its map key; dialog_template finds templates by the key alone.
    t[200] = {200, "Quorvi Private", 40, 40, 382, 150, sizable, conversation_controls(382, 150)};
    t[272] = {272,     "Quorvi General window",       20, 20, 341, 79,
              sizable, conversation_controls(341, 79)};
    // The picture at x 64, 32 wide, and the OK button at 60, 40 wide, both centre on 80, half the
    // 160-unit width; the four texts span 4..156 and CS_CENTER centres them within that.
    t[265] = {
        265,
        "Product Information",
        100,
        100,
        160,
        110,
        FCF_TITLEBAR | FCF_SYSMENU | FCF_DLGBORDER,
        {
            {ControlKind::Bitmap, 264, "", 64, 74, 32, 32},
            {ControlKind::Static, 266, "Quorvi", 4, 60, 152, 10, CS_VISIBLE | CS_CENTER},
            {ControlKind::Static, 267, "A simple and fully functional", 4, 50, 152, 8,
             CS_VISIBLE | CS_CENTER},
            {ControlKind::Static, 268, "IRC client for OS/2", 4, 42, 152, 8,
             CS_VISIBLE | CS_CENTER},
            {ControlKind::Static, 269, "Version 1.2", 4, 32, 152, 8, CS_VISIBLE | CS_CENTER},
            {ControlKind::Button, 1, "~OK", 60, 6, 40, 14, CS_VISIBLE | CS_DEFAULT | CS_TABSTOP},
        }};
    // No text limit is given for the entry, so it keeps the default of 32 characters.
    t[100] = {
        100,
        "Entry window",
        120,
        120,
        227,
        29,
        FCF_TITLEBAR | FCF_SYSMENU | FCF_DLGBORDER,
        {
            {ControlKind::Entry, 258, "", 4, 14, 219, 10, CS_VISIBLE | CS_TABSTOP},
            {ControlKind::Button, 1, "~OK", 4, 2, 40, 11, CS_VISIBLE | CS_DEFAULT | CS_TABSTOP},
            {ControlKind::Button, 2, "Cancel", 48, 2, 40, 11, CS_VISIBLE | CS_TABSTOP},
        }};
    // The server combo's 54-unit height holds its drop-down list: y 52 puts its field's top at
    // 106, just above the label at 96..104. The Userid entry, given no limit, keeps the default of
    // 32.
    t[300] = {
        300,
        "Connection Information",
        100,
        80,
        200,
        112,
        FCF_TITLEBAR | FCF_SYSMENU | FCF_DLGBORDER,
        {
            {ControlKind::Static, 305, "IRC Server", 4, 96, 56, 8},
            {ControlKind::Combo, 301, "", 64, 52, 130, 54, CS_VISIBLE | CS_TABSTOP, 31},
            {ControlKind::Static, 306, "Port", 4, 82, 56, 8},
            {ControlKind::Entry, 302, "", 64, 82, 40, 10, CS_VISIBLE | CS_TABSTOP, 4},
            {ControlKind::CheckBox, 311, "Use TLS", 110, 82, 60, 10, CS_VISIBLE | CS_TABSTOP},
            {ControlKind::Static, 307, "Nickname", 4, 68, 56, 8},
            {ControlKind::Entry, 303, "", 64, 68, 130, 10, CS_VISIBLE | CS_TABSTOP, 32},
            {ControlKind::Static, 308, "Real Name", 4, 54, 56, 8},
            {ControlKind::Entry, 304, "", 64, 54, 130, 10, CS_VISIBLE | CS_TABSTOP, 250},
            {ControlKind::Static, 310, "Userid", 4, 40, 56, 8},
            {ControlKind::Entry, 309, "", 64, 40, 130, 10, CS_VISIBLE | CS_TABSTOP},
            {ControlKind::Button, 1, "~OK", 80, 6, 40, 14, CS_VISIBLE | CS_DEFAULT | CS_TABSTOP},
        }};
    // The list box covers the whole 92-by-127 area from 0,0; unlike DLG_WHO this window has no
    // default button.
    t[DLG_CHANLIST] = {
        DLG_CHANLIST,
        "Channel List",
        60,
        60,
        92,
        127,
        sizable,
        {
            {ControlKind::ListBox, kListWindowList, "", 0, 0, 92, 127, CS_VISIBLE | CS_HSCROLL},
        }};
    // Besides the list that fills 82 by 84, an invisible 1-by-1 default button takes Enter as
    // CMD_OK, as in the conversation windows.
    t[DLG_WHO] = {
        DLG_WHO,
        "Window List",
        80,
        80,
        82,
        84,
        sizable,
        {
            {ControlKind::ListBox, kListWindowList, "", 0, 0, 82, 84, CS_VISIBLE | CS_HSCROLL},
            {ControlKind::Button, CMD_OK, "", 0, 0, 1, 1, CS_DEFAULT},
        }};
    // The mode check boxes step down 12 units from 126 to 54; the user-limit entry sits on the
    // last of those rows, right of its 60-wide check box, and takes up to 4 characters. The ban
    // list spans 54..126, under its label at 128.
    t[DLG_CHANOPT] = {
        DLG_CHANOPT,
        "Channel Options",
        70,
        70,
        253,
        142,
        FCF_TITLEBAR | FCF_SYSMENU | FCF_DLGBORDER,
        {
            {ControlKind::CheckBox, IDC_CHANOPT_PRIVATE, "Private", 6, 126, 84, 10,
             CS_VISIBLE | CS_TABSTOP},
            {ControlKind::CheckBox, IDC_CHANOPT_SECRET, "Secret", 6, 114, 84, 10,
             CS_VISIBLE | CS_TABSTOP},
            {ControlKind::CheckBox, IDC_CHANOPT_INVITE_ONLY, "Invite only", 6, 102, 84, 10,
             CS_VISIBLE | CS_TABSTOP},
            {ControlKind::CheckBox, IDC_CHANOPT_TOPIC_BY_OPS, "Topic set by ops", 6, 90, 84, 10,
             CS_VISIBLE | CS_TABSTOP},
            {ControlKind::CheckBox, IDC_CHANOPT_NO_OUTSIDE, "No outside msgs", 6, 78, 84, 10,
             CS_VISIBLE | CS_TABSTOP},
            {ControlKind::CheckBox, IDC_CHANOPT_MODERATED, "Moderated", 6, 66, 84, 10,
             CS_VISIBLE | CS_TABSTOP},
            {ControlKind::CheckBox, IDC_CHANOPT_LIMITED, "User limit", 6, 54, 60, 10,
             CS_VISIBLE | CS_TABSTOP},
            {ControlKind::Entry, IDC_CHANOPT_LIMIT, "", 68, 54, 28, 10, CS_VISIBLE | CS_TABSTOP, 4},
            {ControlKind::Button, IDC_CHANOPT_CHANGE_OPTIONS, "Change Options", 6, 34, 90, 14,
             CS_VISIBLE | CS_TABSTOP},
            {ControlKind::Static, IDC_CHANOPT_BANS_LABEL, "List of channel Bans", 106, 128, 141, 8},
            {ControlKind::ListBox, IDC_CHANOPT_BANS, "", 106, 54, 141, 72,
             CS_VISIBLE | CS_HSCROLL | CS_TABSTOP},
            {ControlKind::Button, IDC_CHANOPT_UNBAN, "Unban entry", 146, 34, 62, 14,
             CS_VISIBLE | CS_TABSTOP},
            {ControlKind::Entry, IDC_CHANOPT_TOPIC, "", 6, 14, 184, 10, CS_VISIBLE | CS_TABSTOP,
             100},
            {ControlKind::Button, IDC_CHANOPT_CHANGE_TITLE, "Change Title", 194, 12, 53, 14,
             CS_VISIBLE | CS_TABSTOP},
        }};
    // Send is the default button, so Enter gives CMD_OK; the file entry takes up to 250 characters
    // and the nickname up to 31.
    t[DLG_DCC] = {
        DLG_DCC,
        "DCC Send/Receive",
        100,
        100,
        220,
        70,
        FCF_TITLEBAR | FCF_SYSMENU | FCF_MINBUTTON | FCF_DLGBORDER,
        {
            {ControlKind::Static, IDC_DCC_NICK_LABEL, "Nickname:", 4, 54, 50, 8},
            {ControlKind::Entry, IDC_DCC_NICK, "", 58, 54, 100, 10, CS_VISIBLE | CS_TABSTOP, 31},
            {ControlKind::Static, IDC_DCC_FILE_LABEL, "Enter File Name", 4, 40, 100, 8},
            {ControlKind::Entry, IDC_DCC_FILE, "", 4, 26, 212, 10, CS_VISIBLE | CS_TABSTOP, 250},
            {ControlKind::Button, IDC_DCC_SELECT_FILE, "Select File", 4, 6, 60, 14,
             CS_VISIBLE | CS_TABSTOP},
            {ControlKind::Button, CMD_OK, "Send", 156, 6, 60, 14,
             CS_VISIBLE | CS_DEFAULT | CS_TABSTOP},
        }};
    // The value statics at x 58 start with no text; Cancel is the only button and has no
    // CS_DEFAULT.
    t[DLG_DCC_STATUS] = {
        DLG_DCC_STATUS,
        "DCC Send Status",
        120,
        120,
        200,
        74,
        FCF_TITLEBAR | FCF_SYSMENU | FCF_MINBUTTON | FCF_DLGBORDER,
        {
            {ControlKind::Static, IDC_DCCSTAT_NICK_LABEL, "Nickname:", 4, 60, 50, 8},
            {ControlKind::Static, IDC_DCCSTAT_NICK, "", 58, 60, 138, 8},
            {ControlKind::Static, IDC_DCCSTAT_FILE_LABEL, "Filename:", 4, 50, 50, 8},
            {ControlKind::Static, IDC_DCCSTAT_FILE, "", 58, 50, 138, 8},
            {ControlKind::Static, IDC_DCCSTAT_SIZE_LABEL, "File Size:", 4, 40, 50, 8},
            {ControlKind::Static, IDC_DCCSTAT_SIZE, "", 58, 40, 138, 8},
            {ControlKind::Static, IDC_DCCSTAT_BYTES_LABEL, "Bytes Sent:", 4, 30, 50, 8},
            {ControlKind::Static, IDC_DCCSTAT_STATE, "", 58, 30, 138, 8},
            {ControlKind::Button, CMD_CANCEL, "Cancel", 70, 6, 60, 14, CS_VISIBLE | CS_TABSTOP},
        }};
    // The 372-by-232 frame fits the layout of setup_controls, whose topmost row starts at 226, 6
    // units below the top.
    t[DLG_SETUP] = {DLG_SETUP,
                    "Setup Options",
                    40,
                    40,
                    372,
                    232,
                    FCF_TITLEBAR | FCF_SYSMENU | FCF_DLGBORDER,
                    setup_controls()};
    // The 176-unit height leaves 10 units above the password row at top 166.
    t[DLG_LOGIN] = {DLG_LOGIN,
                    "Server login",
                    60,
                    60,
                    260,
                    176,
                    FCF_TITLEBAR | FCF_SYSMENU | FCF_DLGBORDER,
                    login_controls()};
    // The 87-unit height leaves 7 units above the foreground row at top 80.
    t[DLG_COLORS] = {DLG_COLORS,
                     "Select Colors",
                     140,
                     140,
                     135,
                     87,
                     FCF_TITLEBAR | FCF_SYSMENU | FCF_DLGBORDER,
                     color_controls()};
    return t;
  }();
  return table;
}

// Fills MenuItem in declaration order: id, text, an empty submenu, not a separator.
MenuItem item(int id, const char* text) {
  return MenuItem{id, text, {}, false};
}
// Separators carry id 0 and no text.
MenuItem separator() {
  return MenuItem{0, "", {}, true};
}
MenuItem submenu(int id, const char* text, std::vector<MenuItem> items) {
  return MenuItem{id, text, std::move(items), false};
}

// Called once per popup, so each popup holds its own copy of this submenu. Its id equals the
// Options submenu's, but no menu here carries both.
MenuItem nick_options() {
  return submenu(SUBMENU_NICK_OPTIONS, "~Nick Options",
                 {item(CMD_PRIVATE, "~Private"), item(CMD_DCC_CHAT, "DCC ~Chat"),
                  item(CMD_DCC_SEND, "DCC ~Send"), item(CMD_WHOIS, "~Whois"),
                  item(CMD_PING, "P~ing"), item(CMD_VERSION, "~Version"), item(CMD_OP, "~Op"),
                  item(CMD_DEOP, "~Deop"), item(CMD_KICK, "~Kick")});
}

// Built once like dialogs(); the action bar has four submenus and the Windows command at top
// level.
const std::map<int, MenuTemplate>& menus() {
  static const std::map<int, MenuTemplate> table = [] {
    std::map<int, MenuTemplate> t;
    t[MENU_GENERAL] = {
        MENU_GENERAL,
        {
            submenu(SUBMENU_SERVER, "~Server Options",
                    {item(CMD_CONNECT, "~Connect to server"),
                     item(CMD_DISCONNECT, "Disconnect from server")}),
            submenu(SUBMENU_CHANNELS, "~Channels",
                    {item(CMD_LIST_CHANNELS, "~List channels"),
                     item(CMD_PREFERRED_CHANNELS, "~Preferred channels"),
                     item(CMD_ENTER_JOIN, "~Join Channel")}),
            submenu(SUBMENU_USERS, "~Users",
                    {item(CMD_ENTER_PRIVATE, "Private Chat"), item(CMD_ENTER_DCC_SEND, "DCC Send"),
                     item(CMD_ENTER_DCC_CHAT, "DCC Chat"), item(CMD_AWAY, "I'm Away"),
                     item(CMD_BACK, "I'm Back")}),
            submenu(SUBMENU_OPTIONS, "~Options",
                    {item(CMD_SETUP, "Setup"), item(CMD_FONT, "Font"), item(CMD_COLORS, "Colors"),
                     item(CMD_SAVE_POSITIONS, "Save Window Positions"),
                     item(CMD_CASCADE, "Cascade Windows"), item(CMD_LOGGING, "Logging")}),
            item(CMD_WINDOW_LIST, "Windows"),
        }};
    // The private popup has the channel popup's items minus Channel Options and Who is here.
    t[MENU_PRIVATE_POPUP] = {
        MENU_PRIVATE_POPUP,
        {nick_options(), separator(), item(CMD_WINDOW_LIST, "Windows"), separator(),
         item(CMD_COPY, "~Copy"), item(CMD_PASTE, "~Paste"), item(CMD_STOP_SCROLL, "S~top Scroll"),
         separator(), item(CMD_CLOSE_WINDOW, "~Quit")}};
    t[MENU_CHANNEL_POPUP] = {
        MENU_CHANNEL_POPUP,
        {nick_options(), separator(), item(CMD_CHANNEL_OPTIONS, "Channel ~Options"),
         item(CMD_WHO_IS_HERE, "Who is here"), item(CMD_WINDOW_LIST, "Windows"), separator(),
         item(CMD_COPY, "~Copy"), item(CMD_PASTE, "~Paste"), item(CMD_STOP_SCROLL, "S~top Scroll"),
         separator(), item(CMD_CLOSE_WINDOW, "~Quit")}};
    // CMD_PRIVATE carries the text "~Join" in this menu.
    t[MENU_CHANNEL_LIST_POPUP] = {
        MENU_CHANNEL_LIST_POPUP,
        {item(CMD_PRIVATE, "~Join"), item(CMD_WHO_IS_HERE, "~Who is here")}};
    // A flat list of the nick options commands plus Ban, with no submenu.
    t[MENU_WHO_POPUP] = {
        MENU_WHO_POPUP,
        {item(CMD_PRIVATE, "~Private"), item(CMD_DCC_CHAT, "DCC ~Chat"),
         item(CMD_DCC_SEND, "DCC ~Send"), item(CMD_WHOIS, "~Whois"), item(CMD_PING, "P~ing"),
         item(CMD_VERSION, "~Version"), item(CMD_OP, "~Op"), item(CMD_DEOP, "~Deop"),
         item(CMD_KICK, "~Kick"), item(CMD_BAN, "~Ban")}};
    return t;
  }();
  return table;
}

// Entries 50..65 are the sixteen colour names and 66 is "Default", the range
// STR_COLOR_FIRST..STR_COLOR_LAST; the rest are captions and questions.
const std::map<int, std::string>& strings() {
  static const std::map<int, std::string> table = {
      {50, "Black"},
      {51, "Blue"},
      {52, "Red"},
      {53, "Pink"},
      {54, "Green"},
      {55, "Cyan"},
      {56, "Yellow"},
      {57, "Dark Gray"},
      {58, "Dark Blue"},
      {59, "Dark Red"},
      {60, "Dark Pink"},
      {61, "Dark Green"},
      {62, "Dark Cyan"},
      {63, "Brown"},
      {64, "Pale Gray"},
      {65, "White"},
      {66, "Default"},
      {206, "Exit Quorvi Program"},
      {207, "Do you wish to overwrite?"},
      {208, "File already exists"},
      {606, "Are you sure?"},
      {609, "Disconnect from Server"},
  };
  return table;
}

}  // namespace

const DialogTemplate& dialog_template(int id) {
  // Unknown ids get this template with id 0, no title and no controls; as a static it outlives
  // every caller, so the returned reference never dangles.
  static const DialogTemplate none{0, "", 0, 0, 0, 0, 0, {}};
  const auto& table = dialogs();
  auto it = table.find(id);
  return it == table.end() ? none : it->second;
}

const MenuTemplate& menu_template(int id) {
  // An unknown id gets this static menu with id 0 and no items, so callers always receive a valid
  // reference.
  static const MenuTemplate none{0, {}};
  const auto& table = menus();
  auto it = table.find(id);
  return it == table.end() ? none : it->second;
}

// Returns a copy; every string in the table is non-empty, so an empty result means the id is
// unknown.
std::string load_string(int id) {
  const auto& table = strings();
  auto it = table.find(id);
  return it == table.end() ? std::string() : it->second;
}
