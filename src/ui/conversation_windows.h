// The window side of the conversation registry: opening, dismissing and
// arranging conversation windows. Main thread only.
#pragma once

#include <string_view>

#include "platform/platform.h"

struct nick_corr;

// What opening a conversation's window found or made: the conversation's
// record (never null) and whether a window was opened for it (1) or the
// open one only raised (0).
struct ChatWin {
  nick_corr* rec;
  int created;
};
ChatWin create_chat_win(std::string_view name);
nick_corr* win_dismissed(HWND hwnd);
void cascade_win();

// Characters per list line of a conversation window as its list is now
// placed: the list's text area divided by the average character width
// (AvgCharWidth when set, else the list font's own). -1 when the window is
// 70 pixels wide or less (the wrap width then keeps its value).
int wrap_width_for(HWND hwnd);
