// The speaker of a shown conversation line.
#pragma once

#include <string>
#include <string_view>

// The first word of `line` with '<', '>', '*' and blank as separators:
// "<alice> hi", "*bob* hi" and "* carol waves *" give the speaker. Empty
// when the line holds only separators.
std::string speaker_nick(std::string_view line);
