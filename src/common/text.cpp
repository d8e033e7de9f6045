#include "common/text.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <limits>

#include "platform/utf8.h"

bool iequals_ascii(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (lower_ascii(a[i]) != lower_ascii(b[i])) return false;
  return true;
}

bool istarts_with_ascii(std::string_view text, std::string_view prefix) {
  return text.size() >= prefix.size() && iequals_ascii(text.substr(0, prefix.size()), prefix);
}

std::string_view cut_field(std::string_view text) {
  return cut_utf8(text, kFieldMax);
}

DigitRun leading_digits(std::string_view text) {
  DigitRun run;
  constexpr std::uint64_t kMax = std::numeric_limits<std::uint64_t>::max();
  for (char c : text) {
    if (c < '0' || c > '9') break;
    const auto digit = static_cast<std::uint64_t>(c - '0');
    run.value = run.value > (kMax - digit) / 10 ? kMax : run.value * 10 + digit;
    run.low32 = run.low32 * 10u + static_cast<std::uint32_t>(digit);
    ++run.length;
  }
  return run;
}

long long leading_decimal(std::string_view text) {
  std::size_t i = 0;
  while (i < text.size() && (text[i] == ' ' || text[i] == '\t')) ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == '-' || text[i] == '+')) negative = text[i++] == '-';
  constexpr auto kLimit = static_cast<std::uint64_t>(std::numeric_limits<long long>::max());
  const std::uint64_t magnitude = std::min(leading_digits(text.substr(i)).value, kLimit);
  const auto value = static_cast<long long>(magnitude);
  return negative ? -value : value;
}

// Bytes of the character at i as the screen shows it: a well-formed UTF-8
// sequence is one character; any other byte is one of its own.
static std::size_t sequence_length(std::string_view text, std::size_t i) {
  // Most text is ASCII, a character a byte.
  if (static_cast<unsigned char>(text[i]) < 0x80) return 1;
  const std::size_t len = utf8_sequence(text, i);
  return len == 0 ? 1 : len;
}

std::string_view cut_utf8(std::string_view text, std::size_t max_bytes) {
  if (text.size() <= max_bytes) return text;
  std::size_t end = max_bytes;
  // Only a well-formed sequence the cut falls inside is dropped whole. Its
  // lead byte is the nearest byte before the cut that is no continuation
  // byte, at most three back; continuation bytes outside a sequence are
  // characters of their own (Latin-1), and stepping back over a run of them
  // would cut such a text down to nothing.
  for (std::size_t back = 1; back <= 3 && back <= end; ++back) {
    const std::size_t at = end - back;
    if ((static_cast<unsigned char>(text[at]) & 0xC0) == 0x80) continue;
    if (sequence_length(text, at) > back) end = at;
    break;
  }
  return text.substr(0, end);
}

std::size_t utf8_length(std::string_view text) {
  std::size_t count = 0;
  for (std::size_t i = 0; i < text.size(); i += sequence_length(text, i)) ++count;
  return count;
}

std::size_t utf8_offset(std::string_view text, std::size_t chars) {
  std::size_t i = 0;
  while (chars > 0 && i < text.size()) {
    i += sequence_length(text, i);
    --chars;
  }
  return i;
}

std::string strfmt(const char* format, ...) {
  // Nearly every text fits the first try; only longer ones are formatted
  // again at their full length.
  char first_try[512];
  va_list args;
  va_start(args, format);
  va_list copy;
  va_copy(copy, args);
  const int needed = std::vsnprintf(first_try, sizeof first_try, format, args);
  va_end(args);
  std::string out;
  if (needed > 0 && static_cast<std::size_t>(needed) < sizeof first_try) {
    out.assign(first_try, static_cast<std::size_t>(needed));
  } else if (needed > 0) {
    out.resize(static_cast<std::size_t>(needed) + 1);
    std::vsnprintf(out.data(), out.size(), format, copy);
    out.resize(static_cast<std::size_t>(needed));
  }
  va_end(copy);
  return out;
}

std::string_view next_word(std::string_view text, std::size_t& pos) {
  while (pos < text.size() && text[pos] == ' ') ++pos;
  const std::size_t start = pos;
  while (pos < text.size() && text[pos] != ' ') ++pos;
  std::string_view word = text.substr(start, pos - start);
  if (pos < text.size()) ++pos;  // the blank after the word
  return word;
}
