// The menu commands of a conversation window (action bar and popups).
#pragma once

#include "platform/platform.h"

// Carries out command `id` for the conversation window `hwnd`; false when
// the id is not one of its commands.
bool chat_command(HWND hwnd, int id);
