// The "DCC Send Status" dialog (900): one per transfer, showing what its
// transfer thread posts. Closing it does not stop the transfer; its Cancel
// button (and Esc) ends the transfer, or the wait for the peer.
#pragma once

#include "platform/platform.h"

// For a send: the create parameter points to the send's nickname and path
// (a DccSendJob), which the send thread copies.
MRESULT DccStatProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2);
// For a receive: the create parameter points to the dialog's own offer
// (a DccOffer), which the receive thread copies.
MRESULT DccRecvStatProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2);
