// Program-wide state set up at start-up and read by every subsystem. Values
// written on one thread and read on another are atomics or SharedText.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>

#include "common/shared_text.h"
#include "platform/platform.h"

// The invisible main window: owner of the dialogs and target of the
// messages that concern the program as a whole.
extern std::atomic<HWND> hwndFrame;
// The general window (dialog 272).
extern std::atomic<HWND> hwndChatDlg;
// The DCC dialog opened last.
extern std::atomic<HWND> hwndDccDlg;

// Behaviour switches (1 on, 0 off), read at start-up and by the setup dialog.
extern std::atomic<int> default_to_top;
extern std::atomic<int> default_priv_to_top;
extern std::atomic<int> default_notice_to_top;
extern std::atomic<int> autolaunch_private_window;
extern std::atomic<int> beep_on_private_msg;
extern std::atomic<int> dcc_receive;
extern std::atomic<int> dcc_chat;
extern std::atomic<int> auto_connect;
// Seconds between two notify polls.
extern std::atomic<int> interval;

// Configured texts, at most 127 characters each.
extern SharedText discservmsg;
extern SharedText kickmsg;
extern SharedText awaymsg;
extern SharedText dccdefaultpath;

// The conversation font: whole points, face name (empty: the default
// family) and its average character width in pixels, the divisor of every
// wrap-width computation.
extern std::atomic<int> font_points;
extern SharedText font_face;
extern std::atomic<int> avg_char_width;
// Colour indices; 0 means none chosen.
extern std::atomic<int> ulForeColor;
extern std::atomic<int> ulBackColor;
extern std::atomic<int> ulFrameColor;

// Stored position of the window list.
extern Swp taskswp;

// The CTCP markers: byte 1 followed by the request word.
extern std::string PING, ACTION, VERSION, VERSIONL, DCCSEND, DCCCHAT;

// The interval default and the other start-up values, for tests that need a
// clean program state.
void reset_globals_for_tests();
