#include "ui/chat_commands.h"

bool chat_command(HWND, int) { return false; }
