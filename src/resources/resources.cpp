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
    t[272] = {272, "Quorvi General window", 20, 20, 341, 79, sizable,
              conversation_controls(341, 79)};
    t[265] = {265,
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
                  {ControlKind::Button, 1, "~OK", 60, 6, 40, 14,
                   CS_VISIBLE | CS_DEFAULT | CS_TABSTOP},
              }};
    t[100] = {100,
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
    t[300] = {300,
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
    return t;
  }();
  return table;
}

MenuItem item(int id, const char* text) { return MenuItem{id, text, {}, false}; }
MenuItem separator() { return MenuItem{0, "", {}, true}; }
MenuItem submenu(int id, const char* text, std::vector<MenuItem> items) {
  return MenuItem{id, text, std::move(items), false};
}

MenuItem nick_options() {
  return submenu(289, "~Nick Options",
                 {item(277, "~Private"), item(725, "DCC ~Chat"), item(721, "DCC ~Send"),
                  item(278, "~Whois"), item(283, "P~ing"), item(284, "~Version"), item(267, "~Op"),
                  item(268, "~Deop"), item(269, "~Kick")});
}

const std::map<int, MenuTemplate>& menus() {
  static const std::map<int, MenuTemplate> table = [] {
    std::map<int, MenuTemplate> t;
    t[256] = {256,
              {
                  submenu(608, "~Server Options",
                          {item(305, "~Connect to server"), item(607, "Disconnect from server")}),
                  submenu(259, "~Channels",
                          {item(402, "~List channels"), item(290, "~Preferred channels"),
                           item(746, "~Join Channel")}),
                  submenu(726, "~Users",
                          {item(744, "Private Chat"), item(747, "DCC Send"),
                           item(745, "DCC Chat"), item(1006, "I'm Away"),
                           item(1005, "I'm Back")}),
                  submenu(289, "~Options",
                          {item(713, "Setup"), item(620, "Font"), item(1000, "Colors"),
                           item(288, "Save Window Positions"), item(610, "Cascade Windows"),
                           item(1007, "Logging")}),
                  item(752, "Windows"),
              }};
    t[205] = {205,
              {nick_options(), separator(), item(752, "Windows"), separator(),
               item(739, "~Copy"), item(740, "~Paste"), item(723, "S~top Scroll"), separator(),
               item(201, "~Quit")}};
    t[291] = {291,
              {nick_options(), separator(), item(203, "Channel ~Options"),
               item(202, "Who is here"), item(752, "Windows"), separator(), item(739, "~Copy"),
               item(740, "~Paste"), item(723, "S~top Scroll"), separator(), item(201, "~Quit")}};
    return t;
  }();
  return table;
}

const std::map<int, std::string>& strings() {
  static const std::map<int, std::string> table = {
      {50, "Black"},       {51, "Blue"},        {52, "Red"},
      {53, "Pink"},        {54, "Green"},       {55, "Cyan"},
      {56, "Yellow"},      {57, "Dark Gray"},   {58, "Dark Blue"},
      {59, "Dark Red"},    {60, "Dark Pink"},   {61, "Dark Green"},
      {62, "Dark Cyan"},   {63, "Brown"},       {64, "Pale Gray"},
      {65, "White"},       {66, "Default"},     {206, "Exit Quorvi Program"},
      {207, "Do you wish to overwrite?"}, {208, "File already exists"},
      {606, "Are you sure?"}, {609, "Disconnect from Server"},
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
