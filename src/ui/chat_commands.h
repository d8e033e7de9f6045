// The menu commands of a conversation window (action bar and popups).
#pragma once

#include <string>

#include "platform/platform.h"

// Carries out command `id` for the conversation window `hwnd`; false when
// the id is not one of its commands.
bool chat_command(HWND hwnd, int id);

// DCC with a nick picked in any window: a chat opens or raises the private
// window and offers the chat unless one already runs; a send opens the DCC
// send dialog for the nick.
void offer_dcc_chat(const std::string& nick);
void offer_dcc_send(const std::string& nick);
