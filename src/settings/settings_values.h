// Typed values of quorvi.ini: integers and window positions, read the way
// the Setup dialog writes them.
#pragma once

#include <string>
#include <string_view>

#include "platform/platform.h"

// An integer setting in plain decimal with an optional sign ("010" is ten,
// "0x10" is zero): false when the text starts with no digits, and `out` is
// then left alone. Values beyond int saturate.
bool parse_decimal_int(std::string_view text, int& out);

// A stored window position "x y cx cy" (lower-left origin); false when the
// key is absent or does not hold four numbers.
bool read_window_position(std::string_view key, Swp& pos);

// True for a value of blanks only, which is how the settings file reads an
// empty value (" ") and what older Setup dialogs stored for an empty field.
bool is_blank_value(std::string_view value);

// The directory for received files; "" for none, also when the stored value
// is blanks only: such a path would put every received file under a name
// beginning with a blank.
std::string read_dcc_default_path();
