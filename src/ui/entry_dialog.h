// The one-line prompt for a nickname, a channel name or a search text.
#pragma once

#include <string>

#include "platform/platform.h"

// The prompt, shown as the dialog's title; set by the caller.
extern std::string itext;
// The answer, at most 31 characters; unchanged when the user cancels.
extern std::string szNick;
// Set to 1 when the dialog ends with OK; never reset by the dialog.
extern int list_channels;

MRESULT EntPrivProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2);
// Runs the prompt modally with `prompt` as its title; true when the user
// pressed OK (szNick then holds the answer).
bool ask_entry(const std::string& prompt);
