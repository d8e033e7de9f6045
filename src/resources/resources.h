// The program's resources by number: dialog templates, menus, strings.
#pragma once

#include <string>

#include "platform/templates.h"

// Dialog template by id; an empty template (id 0) when unknown.
const DialogTemplate& dialog_template(int id);
// Menu by id; an empty menu (id 0) when unknown.
const MenuTemplate& menu_template(int id);
// String resource by id; "" when unknown.
std::string load_string(int id);

// Ids used by more than one unit.
enum : int {
  DLG_ENTRY = 100,
  DLG_CHAT = 200,
  DLG_PRODINFO = 265,
  DLG_GENERAL = 272,
  DLG_CONNECT = 300,
  DLG_CHANLIST = 500,
  DLG_CHANOPT = 600,
  DLG_WHO = 616,
  DLG_SETUP = 700,
  DLG_DCC = 800,
  DLG_COLORS = 1000,

  MENU_GENERAL = 256,
  MENU_PRIVATE_POPUP = 205,
  MENU_CHANNEL_POPUP = 291,

  BMP_PRODINFO = 264,

  STR_EXIT_CAPTION = 206,
  STR_ARE_YOU_SURE = 606,
  STR_DISCONNECT_CAPTION = 609,
};
