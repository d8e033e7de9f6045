// The connection dialog: pick a server and identity and connect by hand.
#pragma once

#include "platform/platform.h"

MRESULT EntSvrProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2);
