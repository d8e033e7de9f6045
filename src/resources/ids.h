// Every number the program's windows, menus and messages are known by:
// dialog templates, menus, menu and button commands, control ids and
// strings. The numbers are the ones the resources were always built with.
#pragma once

// Dialog templates.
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
  DLG_DCC_STATUS = 900,
  DLG_COLORS = 1000,
};

// Menus and popup menus.
enum : int {
  MENU_GENERAL = 256,
  MENU_PRIVATE_POPUP = 205,
  MENU_CHANNEL_POPUP = 291,
  MENU_CHANNEL_LIST_POPUP = 282,
  MENU_WHO_POPUP = 285,
};

// Commands: menu items, buttons and accelerators. One id means the same
// action in every menu that carries it.
enum : int {
  CMD_OK = 1,      // Enter, through the default button
  CMD_CANCEL = 2,  // Esc
  CMD_CLOSE_WINDOW = 201,
  CMD_WHO_IS_HERE = 202,
  CMD_CHANNEL_OPTIONS = 203,
  CMD_QUIT = 261,
  CMD_OP = 267,
  CMD_DEOP = 268,
  CMD_KICK = 269,
  CMD_BAN = 270,
  CMD_PRIVATE = 277,  // "~Join" in the channel list window
  CMD_WHOIS = 278,
  CMD_PING = 283,
  CMD_VERSION = 284,
  CMD_REPLAY = 287,
  CMD_SAVE_POSITIONS = 288,
  CMD_PREFERRED_CHANNELS = 290,
  CMD_CONNECT = 305,
  CMD_LIST_CHANNELS = 402,
  CMD_DISCONNECT = 607,
  CMD_CASCADE = 610,
  CMD_FONT = 620,
  CMD_SETUP = 713,
  CMD_DCC_SEND = 721,
  CMD_STOP_SCROLL = 723,
  CMD_DCC_CHAT = 725,
  CMD_COPY = 739,
  CMD_PASTE = 740,
  CMD_ENTER_PRIVATE = 744,
  CMD_ENTER_DCC_CHAT = 745,
  CMD_ENTER_JOIN = 746,
  CMD_ENTER_DCC_SEND = 747,
  CMD_WINDOW_LIST = 752,
  CMD_COLORS = 1000,
  CMD_BACK = 1005,
  CMD_AWAY = 1006,
  CMD_LOGGING = 1007,
};

// Submenus of the action bar and the nick options.
enum : int {
  SUBMENU_CHANNELS = 259,
  SUBMENU_OPTIONS = 289,
  SUBMENU_NICK_OPTIONS = 289,  // shares its id with the Options submenu
  SUBMENU_SERVER = 608,
  SUBMENU_USERS = 726,
};

// Controls of the conversation windows (dialogs 200 and 272).
enum : int {
  kChatList = 273,
  kChatEntry = 274,
};

// The entry dialog (100).
enum : int {
  IDC_ENTRY_TEXT = 258,
};

// The connection dialog (300).
enum : int {
  IDC_CONNECT_SERVER = 301,
  IDC_CONNECT_PORT = 302,
  IDC_CONNECT_NICK = 303,
  IDC_CONNECT_REALNAME = 304,
  IDC_CONNECT_USERID = 309,
};

// The channel list and who-is-here windows (500, 616): their list box.
enum : int {
  kListWindowList = 617,
};

// The channel list and who-is-here windows (500, 616) share one layout:
// the list fills the window.

// The channel options dialog (600).
enum : int {
  IDC_CHANOPT_BANS = 601,
  IDC_CHANOPT_MODERATED = 602,
  IDC_CHANOPT_LIMITED = 603,
  IDC_CHANOPT_UNBAN = 604,
  IDC_CHANOPT_LIMIT = 605,
  IDC_CHANOPT_CHANGE_OPTIONS = 608,
  IDC_CHANOPT_BANS_LABEL = 609,
  IDC_CHANOPT_SECRET = 611,
  IDC_CHANOPT_INVITE_ONLY = 612,
  IDC_CHANOPT_TOPIC_BY_OPS = 613,
  IDC_CHANOPT_NO_OUTSIDE = 614,
  IDC_CHANOPT_PRIVATE = 615,
  IDC_CHANOPT_TOPIC = 618,
  IDC_CHANOPT_CHANGE_TITLE = 619,
};

// The product information box (265).
enum : int {
  BMP_PRODINFO = 264,
};

// The DCC send/receive dialog (800).
enum : int {
  IDC_DCC_NICK = 303,
  IDC_DCC_FILE = 390,
  IDC_DCC_SELECT_FILE = 801,
  IDC_DCC_FILE_LABEL = 803,
  IDC_DCC_NICK_LABEL = 805,
};

// The DCC status dialog (900); its button (DID_CANCEL) reads "Complete" at
// the end of a transfer.
enum : int {
  IDC_DCCSTAT_NICK = 303,
  IDC_DCCSTAT_FILE = 390,
  IDC_DCCSTAT_FILE_LABEL = 901,
  IDC_DCCSTAT_SIZE_LABEL = 902,
  IDC_DCCSTAT_BYTES_LABEL = 903,
  IDC_DCCSTAT_SIZE = 904,
  IDC_DCCSTAT_STATE = 905,
  IDC_DCCSTAT_NICK_LABEL = 906,
};

// String resources.
enum : int {
  STR_COLOR_FIRST = 50,  // 50..65 the colour names, 66 "Default"
  STR_EXIT_CAPTION = 206,
  STR_OVERWRITE_QUESTION = 207,
  STR_FILE_EXISTS = 208,
  STR_ARE_YOU_SURE = 606,
  STR_DISCONNECT_CAPTION = 609,
};
