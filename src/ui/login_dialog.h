// The "Server login" dialog, opened from Setup's Login button: the server
// password, the SASL account, the client certificate and the pace of
// reconnection. Its OK writes its keys at once, in one rewrite.
#pragma once

#include "platform/platform.h"

// Dialog procedure: WM_INITDLG shows the stored keys, OK writes them back
// and closes, Cancel (Esc, the close button) closes without writing.
MRESULT LoginDlgProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2);
// Runs the dialog modally over `owner`: 1 after OK, 0 otherwise.
MRESULT run_login_dialog(HWND owner);
