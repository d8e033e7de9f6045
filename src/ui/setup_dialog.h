// The "Setup Options" dialog: edits the settings file in one place.
#pragma once

#include "platform/platform.h"

// Dialog procedure of the setup dialog: WM_INITDLG shows the stored
// settings, OK writes them back and updates the running program, Esc
// closes without writing.
MRESULT ChIniProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2);
// Opens a new setup dialog (modeless, owned by the main window), also when
// one is open.
HWND open_setup_dialog();
