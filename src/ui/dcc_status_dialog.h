// The "DCC Send Status" dialog (900): one per transfer, showing what its
// transfer thread posts. Closing it does not stop the transfer.
#pragma once

#include "platform/platform.h"

// For a send: starts dcc_send_thread for the hand-over slots.
MRESULT DccStatProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2);
// For a receive: the create parameter points to the dialog's own offer
// (a DccOffer), which the receive thread copies.
MRESULT DccRecvStatProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2);
