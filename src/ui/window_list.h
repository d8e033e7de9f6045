// The window list and stepping through the open conversation windows.
#pragma once

#include "platform/platform.h"

// Stored position of the window list.
extern Swp taskswp;

// Brings the conversation window after `current` (in registry order,
// wrapping around) to the front.
void display_next_window(HWND current);
void add_to_tasklist(HWND hwnd, const char* title);
void remove_from_tasklist(HWND hwnd);
