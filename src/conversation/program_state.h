// Program-wide state set up at start-up and read by every layer above this
// one, in groups with their start-up values as member defaults: assigning a
// default-built group restores it. Values written on one thread and read on
// another are SharedValue (atomic) or SharedText.
#pragma once

#include <cstdint>
#include <string>

#include "common/shared_text.h"
#include "common/shared_value.h"
#include "platform/platform.h"

// The windows the whole program addresses; 0 while one does not exist.
struct WindowHandles {
  // The invisible main window: owner of the dialogs and target of the
  // messages that concern the program as a whole.
  SharedValue<HWND> hwndFrame{0};
  // The general window (dialog 272).
  SharedValue<HWND> hwndChatDlg{0};
  // The DCC dialog opened last.
  SharedValue<HWND> hwndDccDlg{0};
  // The channel list window (list box 617).
  SharedValue<HWND> hwndListDlg{0};
};

// Behaviour read from the settings at start-up and changed by the Setup
// dialog. Switches are 1 on, 0 off.
struct BehaviourSettings {
  SharedValue<int> default_to_top{0};
  SharedValue<int> default_priv_to_top{0};
  SharedValue<int> default_notice_to_top{0};
  SharedValue<int> autolaunch_private_window{0};
  SharedValue<int> beep_on_private_msg{0};
  SharedValue<int> dcc_receive{0};
  SharedValue<int> dcc_chat{0};
  SharedValue<int> auto_connect{0};
  // Seconds between two notify polls.
  SharedValue<int> interval{400};
  // Configured texts, at most 127 characters each.
  SharedText discservmsg{" "};
  SharedText kickmsg{" "};
  SharedText awaymsg{" "};
  SharedText dccdefaultpath;
};

// The conversation font and colours.
struct Appearance {
  // Whole points and face name (empty: the default family).
  SharedValue<int> font_points{10};
  SharedText font_face;
  // Average character width in pixels from the settings (AvgCharWidth),
  // the divisor of every wrap width; 0: the list font's own.
  SharedValue<int> avg_char_width{0};
  // Colour indices; 0 means none chosen.
  SharedValue<int> ulForeColor{0};
  SharedValue<int> ulBackColor{0};
  SharedValue<int> ulFrameColor{0};
};

extern WindowHandles window_handles;
extern BehaviourSettings behaviour;
extern Appearance appearance;

// Every layer uses the values by the names they have always had.
inline auto& hwndFrame = window_handles.hwndFrame;
inline auto& hwndChatDlg = window_handles.hwndChatDlg;
inline auto& hwndDccDlg = window_handles.hwndDccDlg;
inline auto& hwndListDlg = window_handles.hwndListDlg;

inline auto& default_to_top = behaviour.default_to_top;
inline auto& default_priv_to_top = behaviour.default_priv_to_top;
inline auto& default_notice_to_top = behaviour.default_notice_to_top;
inline auto& autolaunch_private_window = behaviour.autolaunch_private_window;
inline auto& beep_on_private_msg = behaviour.beep_on_private_msg;
inline auto& dcc_receive = behaviour.dcc_receive;
inline auto& dcc_chat = behaviour.dcc_chat;
inline auto& auto_connect = behaviour.auto_connect;
inline auto& interval = behaviour.interval;
inline auto& discservmsg = behaviour.discservmsg;
inline auto& kickmsg = behaviour.kickmsg;
inline auto& awaymsg = behaviour.awaymsg;
inline auto& dccdefaultpath = behaviour.dccdefaultpath;

inline auto& font_points = appearance.font_points;
inline auto& font_face = appearance.font_face;
inline auto& avg_char_width = appearance.avg_char_width;
inline auto& ulForeColor = appearance.ulForeColor;
inline auto& ulBackColor = appearance.ulBackColor;
inline auto& ulFrameColor = appearance.ulFrameColor;
