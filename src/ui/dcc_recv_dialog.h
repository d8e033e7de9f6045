// The "DCC Send/Receive" dialog (800) opened for an incoming file offer.
#pragma once

#include "irc/dcc_offer.h"
#include "platform/platform.h"

// The create parameter points to the offer (a DccOffer); the dialog keeps
// its own copy, so a newer offer cannot redirect it.
MRESULT DccRecvProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2);
// Opens the receive dialog for `offer`. Main thread.
HWND open_dcc_recv_dialog(const DccOffer& offer);
