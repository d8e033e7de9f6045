// The channel list window (dialog 500) and the who-is-here windows
// (dialog 616) share one procedure.
#pragma once

#include "platform/platform.h"

struct nick_corr;

MRESULT ChLstProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2);

// Opens the channel list window, or raises the open one, and empties it
// for new replies. Returns its handle.
HWND open_channel_list();
// Opens the who-is-here window of a channel's record, or raises and
// empties the open one, then asks the server who is on the channel.
void open_who_window(nick_corr* rec);
