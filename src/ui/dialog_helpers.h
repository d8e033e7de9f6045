// Helpers every dialog uses.
#pragma once

#include <string>

#include "conversation/display_message.h"
#include "platform/platform.h"

// Leaves only the window-menu entries that apply to the dialog.
void SetSysMenu(HWND dlg);
// Gives a list box or entry field the conversation font and colours.
void SetFontnColor(HWND control);
// The font text "%i.%s" of the conversation font.
std::string conversation_font_text();
