// The conversation window: the general window (dialog 272) and every
// channel and private window (dialog 200).
#pragma once

#include "platform/platform.h"

MRESULT MainChatProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2);
