// Where the windows are: one stored position per kind of window, saved on
// request and applied when a window of that kind opens.
#pragma once

#include "platform/platform.h"

// Stores the place and size of the main window, the general window, the
// window list and the channel list window when open, and of the first open
// channel, private and who-is-here windows after the general window.
void save_win_pos();

// Puts a window at the position stored under `key`, shown and active; false
// (and the window as it was) when the key holds none.
bool apply_stored_position(HWND hwnd, const char* key);
