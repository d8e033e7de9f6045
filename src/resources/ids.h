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
  MENU_WHO_POPUP = 282,
  MENU_CHANNEL_LIST_POPUP = 285,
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
  IDC_CONNECT_TLS = 311,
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

// The setup dialog (700).
enum : int {
  IDC_SETUP_SERVER_LABEL = 701,
  IDC_SETUP_PORT_LABEL = 702,
  IDC_SETUP_NICK_LABEL = 703,
  IDC_SETUP_REALNAME_LABEL = 704,
  IDC_SETUP_USERID_LABEL = 705,
  IDC_SETUP_NOTIFY_LABEL = 706,
  IDC_SETUP_PREFERRED_LABEL = 707,
  IDC_SETUP_TO_TOP = 708,
  IDC_SETUP_PRIVATE_TO_TOP = 709,
  IDC_SETUP_NOTICE_TO_TOP = 710,
  IDC_SETUP_AUTOLAUNCH = 711,
  IDC_SETUP_SERVER = 712,
  IDC_SETUP_PORT = 714,
  IDC_SETUP_NICK = 715,
  IDC_SETUP_REALNAME = 716,
  IDC_SETUP_USERID = 717,
  IDC_SETUP_NOTIFY = 718,
  IDC_SETUP_PREFERRED = 719,
  IDC_SETUP_BEEP = 720,
  IDC_SETUP_DCC_RECEIVE = 722,
  IDC_SETUP_DCC_CHAT = 727,
  IDC_SETUP_DCC_ENABLE_LABEL = 728,
  IDC_SETUP_INTERVAL_LABEL = 729,
  IDC_SETUP_INTERVAL = 730,
  IDC_SETUP_SECS_LABEL = 731,
  IDC_SETUP_MESSAGES_GROUP = 732,
  IDC_SETUP_NOTIFY_ADD = 733,
  IDC_SETUP_NOTIFY_DELETE = 734,
  IDC_SETUP_PREFERRED_ADD = 735,
  IDC_SETUP_PREFERRED_DELETE = 736,
  IDC_SETUP_SERVER_ADD = 737,
  IDC_SETUP_SERVER_DELETE = 738,
  IDC_SETUP_SEND_SIZE = 741,
  IDC_SETUP_DCC_PATH_LABEL = 742,
  IDC_SETUP_DCC_PATH = 743,
  IDC_SETUP_DCC_GROUP = 744,
  IDC_SETUP_SEND_SIZE_LABEL = 748,
  IDC_SETUP_SEND_SIZE_NOTE = 749,
  IDC_SETUP_LANG_FILTER = 750,
  IDC_SETUP_TLS = 751,
  IDC_SETUP_DISC_LABEL = 1001,
  IDC_SETUP_KICK_LABEL = 1003,
  IDC_SETUP_AUTO_CONNECT = 1004,
  IDC_SETUP_AWAY_LABEL = 1005,
  IDC_SETUP_AWAY = 1006,
  IDC_SETUP_KICK = 269,
  IDC_SETUP_DISC = 913,
};

// The colour dialog (1000).
enum : int {
  IDC_COLOR_FOREGROUND = 1001,
  IDC_COLOR_BACKGROUND = 1002,
  IDC_COLOR_FOREGROUND_LABEL = 1003,
  IDC_COLOR_BACKGROUND_LABEL = 1008,
  IDC_COLOR_FRAME = 1009,
  IDC_COLOR_FRAME_LABEL = 1010,
};

// String resources.
enum : int {
  STR_COLOR_FIRST = 50,  // 50..65 the colour names, 66 "Default"
  STR_EXIT_CAPTION = 206,
  STR_OVERWRITE_QUESTION = 207,
  STR_FILE_EXISTS = 208,
  STR_ARE_YOU_SURE = 606,
  STR_DISCONNECT_CAPTION = 609,
  STR_COLOR_LAST = 66,
};
