// The program's error message box.
#pragma once

#include <string_view>

// An error message box with the program's caption and one OK button.
int DisplayMessage(std::string_view text);
