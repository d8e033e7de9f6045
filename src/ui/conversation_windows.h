// The window side of the conversation registry: opening, dismissing and
// arranging conversation windows. Main thread only.
#pragma once

#include <string_view>

#include "platform/platform.h"

struct nick_corr;

// 1 when a new conversation window was opened, 0 when the open one was only
// raised.
int create_chat_win(std::string_view name);
nick_corr* win_dismissed(HWND hwnd);
void cascade_win();

// Characters per list line of a conversation window as its list is now
// placed: the list's text area divided by the average character width
// (AvgCharWidth when set, else the list font's own). -1 when the window is
// 70 pixels wide or less (the wrap width then keeps its value).
int wrap_width_for(HWND hwnd);
