// The channel options dialog (dialog 600): a channel's modes, user limit,
// topic and bans, filled from the server's replies.
#pragma once

#include "platform/platform.h"

struct nick_corr;

MRESULT ChanOptProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2);

// Opens the options dialog of a channel's record, or raises and clears the
// open one, then asks the server for the modes, bans and topic.
void open_channel_options(nick_corr* rec);
