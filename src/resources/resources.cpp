#include "resources/resources.h"

#include <map>

namespace {

// A conversation window: the list of lines above the input line, and the
// invisible default button that turns Enter into command 1.
std::vector<ControlTemplate> conversation_controls(int cx, int cy) {
  return {
      {ControlKind::ListBox, 273, "", 4, 20, cx - 8, cy - 24, CS_VISIBLE | CS_HSCROLL},
      {ControlKind::Entry, 274, "", 4, 4, cx - 8, 12, CS_VISIBLE | CS_TABSTOP, 250},
      {ControlKind::Button, 1, "~Send", 0, 0, 1, 1, CS_DEFAULT},
  };
}

const std::map<int, DialogTemplate>& dialogs() {
  static const std::map<int, DialogTemplate> table = [] {
    std::map<int, DialogTemplate> t;
    const std::uint32_t sizable = FCF_TITLEBAR | FCF_SYSMENU | FCF_MINBUTTON | FCF_SIZEBORDER;
    t[200] = {200, "Quorvi Private", 40, 40, 382, 150, sizable, conversation_controls(382, 150)};
    t[272] = {272,     "Quorvi General window",       20, 20, 341, 79,
              sizable, conversation_controls(341, 79)};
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
            {ControlKind::Static, 307, "Nickname", 4, 68, 56, 8},
            {ControlKind::Entry, 303, "", 64, 68, 130, 10, CS_VISIBLE | CS_TABSTOP, 32},
            {ControlKind::Static, 308, "Real Name", 4, 54, 56, 8},
            {ControlKind::Entry, 304, "", 64, 54, 130, 10, CS_VISIBLE | CS_TABSTOP, 250},
            {ControlKind::Static, 310, "Userid", 4, 40, 56, 8},
            {ControlKind::Entry, 309, "", 64, 40, 130, 10, CS_VISIBLE | CS_TABSTOP},
            {ControlKind::Button, 1, "~OK", 80, 6, 40, 14, CS_VISIBLE | CS_DEFAULT | CS_TABSTOP},
        }};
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
    return t;
  }();
  return table;
}

MenuItem item(int id, const char* text) {
  return MenuItem{id, text, {}, false};
}
MenuItem separator() {
  return MenuItem{0, "", {}, true};
}
MenuItem submenu(int id, const char* text, std::vector<MenuItem> items) {
  return MenuItem{id, text, std::move(items), false};
}

MenuItem nick_options() {
  return submenu(SUBMENU_NICK_OPTIONS, "~Nick Options",
                 {item(CMD_PRIVATE, "~Private"), item(CMD_DCC_CHAT, "DCC ~Chat"),
                  item(CMD_DCC_SEND, "DCC ~Send"), item(CMD_WHOIS, "~Whois"),
                  item(CMD_PING, "P~ing"), item(CMD_VERSION, "~Version"), item(CMD_OP, "~Op"),
                  item(CMD_DEOP, "~Deop"), item(CMD_KICK, "~Kick")});
}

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
    t[MENU_CHANNEL_LIST_POPUP] = {
        MENU_CHANNEL_LIST_POPUP,
        {item(CMD_PRIVATE, "~Join"), item(CMD_WHO_IS_HERE, "~Who is here")}};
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
  static const DialogTemplate none{0, "", 0, 0, 0, 0, 0, {}};
  const auto& table = dialogs();
  auto it = table.find(id);
  return it == table.end() ? none : it->second;
}

const MenuTemplate& menu_template(int id) {
  static const MenuTemplate none{0, {}};
  const auto& table = menus();
  auto it = table.find(id);
  return it == table.end() ? none : it->second;
}

std::string load_string(int id) {
  const auto& table = strings();
  auto it = table.find(id);
  return it == table.end() ? std::string() : it->second;
}
