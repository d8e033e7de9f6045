// The "DCC Send/Receive" dialog (800) opened for sending, and the file
// chooser both modes of it use.
#pragma once

#include <string_view>

#include "platform/platform.h"

MRESULT DccSendProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2);
// Offers the standard file dialog preset with `preset`; a chosen path goes
// into the dialog's file field.
void FileSelect(HWND dlg, std::string_view preset);
// Opens the send dialog for the nickname now in dccTempNick. Main thread.
HWND open_dcc_send_dialog();
