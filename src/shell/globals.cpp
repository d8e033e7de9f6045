/*
 * Defines the program-wide state declared in shell/globals.h, each variable with its start-up
 * value, and a reset that puts that state back for tests.
 */
#include "shell/globals.h"

std::atomic<HWND> hwndFrame{0};
std::atomic<HWND> hwndChatDlg{0};
std::atomic<HWND> hwndDccDlg{0};

std::atomic<int> default_to_top{0};
std::atomic<int> default_priv_to_top{0};
std::atomic<int> default_notice_to_top{0};
std::atomic<int> autolaunch_private_window{0};
std::atomic<int> beep_on_private_msg{0};
std::atomic<int> dcc_receive{0};
std::atomic<int> dcc_chat{0};
std::atomic<int> auto_connect{0};
// 400 is also the value read_int in startup.cpp stores when the interval key is absent.
std::atomic<int> interval{400};

// The message texts start as a single blank, the same value read_ini hands back for an empty
// stored value.
SharedText discservmsg{" "};
SharedText kickmsg{" "};
SharedText awaymsg{" "};
SharedText dccdefaultpath;

std::atomic<int> font_points{10};
SharedText font_face;
// read_font replaces this at start-up: it stores 0 when the AvgCharWidth key is missing, and keeps
// 6 when the stored value has no digits.
std::atomic<int> avg_char_width{6};
std::atomic<int> ulForeColor{0};
std::atomic<int> ulBackColor{0};
std::atomic<int> ulFrameColor{0};

Swp taskswp;

std::string PING = "\001PING";
std::string ACTION = "\001ACTION";
std::string VERSION = "\001VERSION";
std::string VERSIONL = "\001version";
std::string DCCSEND = "\001DCC SEND";
std::string DCCCHAT = "\001DCC CHAT";

// Every variable above except the CTCP marker strings is set back to its start-up value; those
// strings are left as they are.
void reset_globals_for_tests() {
  hwndFrame = 0;
  hwndChatDlg = 0;
  hwndDccDlg = 0;
  default_to_top = 0;
  default_priv_to_top = 0;
  default_notice_to_top = 0;
  autolaunch_private_window = 0;
  beep_on_private_msg = 0;
  dcc_receive = 0;
  dcc_chat = 0;
  auto_connect = 0;
  interval = 400;
  discservmsg.set(" ");
  kickmsg.set(" ");
  awaymsg.set(" ");
  dccdefaultpath.set("");
  font_points = 10;
  font_face.set("");
  avg_char_width = 6;
  ulForeColor = 0;
  ulBackColor = 0;
  ulFrameColor = 0;
  taskswp = Swp{};
}
