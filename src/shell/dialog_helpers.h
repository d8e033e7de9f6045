// Helpers every dialog uses.
#pragma once

#include <string_view>

#include "platform/platform.h"

// An error message box with the program's caption and one OK button.
int DisplayMessage(std::string_view text);
// Leaves only the window-menu entries that apply to the dialog.
void SetSysMenu(HWND dlg);
// Gives a list box or entry field the conversation font and colours.
void SetFontnColor(HWND control);
// The font text "%i.%s" of the conversation font.
std::string conversation_font_text();
