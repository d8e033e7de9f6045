// How bytes read as screen text: each well-formed UTF-8 sequence is one
// character, every other byte one Latin-1 character. Both window backends
// decode with this, and the wrap count and the cuts above count with it.
#pragma once

#include <cstddef>
#include <string_view>

// Length of the well-formed UTF-8 sequence at s[i] (1 to 4), or 0 when the
// bytes there are no such sequence. Overlong forms, surrogates and values
// past Unicode are not UTF-8. The code point goes to *code_point when given.
std::size_t utf8_sequence(std::string_view s, std::size_t i, char32_t* code_point = nullptr);
