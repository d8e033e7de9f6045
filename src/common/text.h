// Small text helpers shared by every subsystem. Protocol and file text is
// bytes; where a fixed field cuts it, the cut never splits a UTF-8 sequence.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

// The first max_bytes bytes of text, moved back to a character boundary
// when the cut would fall inside a UTF-8 sequence.
std::string_view cut_utf8(std::string_view text, std::size_t max_bytes);

// An ASCII capital as its small letter; every other byte as it is.
constexpr char lower_ascii(char c) {
  return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}
constexpr char upper_ascii(char c) {
  return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}

// ASCII letter case ignored, nothing else folded ('[' and '{' differ).
bool iequals_ascii(std::string_view a, std::string_view b);
// Case-insensitive (ASCII) prefix test.
bool istarts_with_ascii(std::string_view text, std::string_view prefix);

// Longest nickname, channel name, server, port or user id, in bytes.
inline constexpr std::size_t kFieldMax = 31;
// A name as its field keeps it: at most kFieldMax bytes, cut on a character
// boundary.
std::string_view cut_field(std::string_view text);

// The run of decimal digits at the start of a text.
struct DigitRun {
  std::size_t length = 0;   // digits read; 0 when the text starts with none
  std::uint64_t value = 0;  // their value, saturated at the largest uint64
  std::uint32_t low32 = 0;  // their value modulo 2^32
};
DigitRun leading_digits(std::string_view text);

// atoi-like: optional blanks, optional sign, digits up to the first
// non-digit; 0 when there are none. Saturates instead of overflowing.
long long leading_decimal(std::string_view text);

// Number of characters as the user sees them (UTF-8 sequences count once;
// invalid bytes count one each).
std::size_t utf8_length(std::string_view text);
// Byte offset of character number `chars` (clamped to the end).
std::size_t utf8_offset(std::string_view text, std::size_t chars);

// printf into a std::string, never truncated.
std::string strfmt(const char* format, ...) __attribute__((format(printf, 1, 2)));

// Next blank-delimited word starting at pos (leading blanks skipped); pos
// moves past the word and the blank after it. Empty when there is none.
std::string_view next_word(std::string_view text, std::size_t& pos);
