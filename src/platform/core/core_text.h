// Text as the screen shows it. The program hands the platform bytes; each
// well-formed UTF-8 sequence in them is one character and every other byte
// one Latin-1 character. Backends get the result as valid UTF-8 and compare
// nothing themselves, so every backend shows, cuts and sorts alike.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace pcore {

// The bytes as screen text. Text that already is valid UTF-8 (nearly all)
// comes back as it is, without a copy: `buffer` holds the text only when a
// byte had to be read as Latin-1.
std::string_view screen_text(std::string_view bytes, std::string& buffer);
std::string screen_copy(std::string_view bytes);
// One line: CR LF, LF and CR each become one blank.
std::string join_lines(std::string_view text);
// At most max_bytes bytes, never splitting a character.
std::string cut_utf8(std::string text, std::size_t max_bytes);
// At most max_chars characters.
std::string cut_chars(std::string text, int max_chars);
std::string without_mnemonic(std::string_view text);
// Letter case ignored, by simple case folding (Latin, Greek, Cyrillic and
// the Latin supplements): < 0, 0 or > 0.
int compare_folded(std::string_view a, std::string_view b);
bool starts_with_folded(std::string_view text, std::string_view prefix);

}  // namespace pcore
