// The one-line prompt for a nickname, a channel name or a search text.
#pragma once

#include <optional>
#include <string>

#include "platform/platform.h"

// The prompt, shown as the dialog's title; set by ask_entry.
extern std::string itext;
// The last answer given with OK, at most 31 characters; a cancelled prompt
// leaves it. The channel search takes it also when its prompt is cancelled.
extern std::string szNick;

MRESULT EntPrivProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2);
// Runs the prompt modally with `prompt` as its title. The answer (at most
// 31 characters, possibly empty) when the user pressed OK; nullopt on
// Cancel, Esc or the close button.
std::optional<std::string> ask_entry(const std::string& prompt);
