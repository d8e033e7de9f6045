// Saving where the windows are: one stored position per kind of window.
#pragma once

// Stores the place and size of the main window, the general window, the
// window list and the channel list window when open, and of the first open
// channel, private and who-is-here windows after the general window.
void save_win_pos();
