// Typed values of quorvi.ini: integers and window positions, read the way
// the Setup dialog writes them.
#pragma once

#include <string_view>

#include "platform/platform.h"

// An integer setting in plain decimal with an optional sign ("010" is ten,
// "0x10" is zero): false when the text starts with no digits, and `out` is
// then left alone. Values beyond int saturate.
bool parse_decimal_int(std::string_view text, int& out);

// A stored window position "x y cx cy" (lower-left origin); false when the
// key is absent or does not hold four numbers.
bool read_window_position(std::string_view key, Swp& pos);
