// One line of plain text to and from the system clipboard.
#pragma once

#include <string>
#include <string_view>

int copy_to_clip(std::string_view text);
// Plain text from the clipboard, at most 512 bytes, control codes removed
// and line breaks turned into blanks.
std::string copy_from_clip();
