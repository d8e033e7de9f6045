/*
 * Turns arbitrary bytes into displayable UTF-8 ("screen text") and offers helpers over such text.
 * screen_text() keeps valid input as it is and otherwise rebuilds it, reading stray bytes as
 * Latin-1. Other helpers join lines, cut text to a byte or character budget without splitting a
 * character, and drop '~' marks. compare_folded() and starts_with_folded() decode one character at
 * a time with utf8_sequence() and compare the results of a small case-folding table, fold().
 */
#include "platform/core/core_text.h"

#include "platform/utf8.h"

namespace pcore {
namespace {

// An empty string counts as valid.
bool valid_utf8(std::string_view s) {
  for (std::size_t i = 0; i < s.size();) {
    // Plain ASCII runs are most of every line.
    if (static_cast<unsigned char>(s[i]) < 0x80) {
      ++i;
      continue;
    }
    // utf8_sequence() returning 0 marks an invalid sequence at i.
    const std::size_t len = utf8_sequence(s, i);
    if (len == 0) return false;
    i += len;
  }
  return true;
}

// Encodes in 1 to 4 bytes by range. For example, 0xE9 is below 0x800, so it becomes 0xC0|3 = 0xC3
// followed by 0x80|0x29 = 0xA9.
void append_utf8(std::string& out, char32_t cp) {
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xC0 | (cp >> 6));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    out += static_cast<char>(0xE0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (cp >> 18));
    out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
}

// Maps upper case to lower case in a few fixed code point ranges and returns everything else
// unchanged. In the 0x100 to 0x17F range, pairs are even/odd except in two runs where they are
// odd/even. For example, 0x100 gives 0x101, 0x101 stays, and 0x139 gives 0x13A.
char32_t fold(char32_t c) {
  if (c < 0x80) return (c >= 'A' && c <= 'Z') ? c + 32 : c;
  if (c >= 0xC0 && c <= 0xDE && c != 0xD7) return c + 32;
  if (c >= 0x100 && c <= 0x17F) {
    // These four code points are left unfolded.
    if (c == 0x130 || c == 0x131 || c == 0x138 || c == 0x149) return c;
    if (c == 0x178) return 0xFF;
    if (c == 0x17F) return 's';
    const bool odd_upper = (c >= 0x139 && c <= 0x148) || (c >= 0x179 && c <= 0x17E);
    if (odd_upper) return (c & 1) ? c + 1 : c;
    return (c & 1) ? c : c + 1;
  }
  if (c >= 0x391 && c <= 0x3A9 && c != 0x3A2) return c + 32;
  if (c == 0x3C2) return 0x3C3;
  if (c >= 0x410 && c <= 0x42F) return c + 32;
  // The 0x400 to 0x40F block folds 80 (0x50) places up, for example 0x401 to 0x451.
  if (c >= 0x400 && c <= 0x40F) return c + 80;
  return c;
}

// The next character of screen text (valid UTF-8) at s[i], folded.
char32_t next_folded(std::string_view s, std::size_t& i) {
  char32_t cp = static_cast<unsigned char>(s[i]);
  // An invalid sequence advances by a single byte, so a loop over malformed input still moves
  // forward.
  const std::size_t len = cp < 0x80 ? 1 : utf8_sequence(s, i, &cp);
  i += len == 0 ? 1 : len;
  return fold(cp);
}

}  // namespace

// The result views either `bytes` itself, when valid, or `buffer`, so the caller must keep
// whichever one it refers to alive while the view is used.
std::string_view screen_text(std::string_view bytes, std::string& buffer) {
  if (valid_utf8(bytes)) return bytes;
  // A line may mix senders' habits: each valid sequence keeps its UTF-8
  // reading, and a stray byte outside one is read as Latin-1.
  buffer.clear();
  // A stray byte becomes two bytes of UTF-8, so half again the input size covers the common case.
  buffer.reserve(bytes.size() + bytes.size() / 2);
  for (std::size_t i = 0; i < bytes.size();) {
    const std::size_t len = utf8_sequence(bytes, i);
    if (len == 0) {
      append_utf8(buffer, static_cast<unsigned char>(bytes[i]));
      ++i;
    } else {
      buffer.append(bytes.substr(i, len));
      i += len;
    }
  }
  return buffer;
}

std::string screen_copy(std::string_view bytes) {
  std::string buffer;
  return std::string(screen_text(bytes, buffer));
}

std::string join_lines(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    // CR LF gives a single space, and a lone CR or LF also gives one. For example, "a\r\nb\nc"
    // becomes "a b c".
    if (text[i] == '\r') {
      out += ' ';
      if (i + 1 < text.size() && text[i + 1] == '\n') ++i;
    } else if (text[i] == '\n') {
      out += ' ';
    } else {
      out += text[i];
    }
  }
  return out;
}

std::string cut_utf8(std::string text, std::size_t max_bytes) {
  // text[max_bytes] below is in range only because the text is longer than max_bytes.
  if (text.size() <= max_bytes) return text;
  std::size_t end = max_bytes;
  // Step back over continuation bytes to the start of the cut character.
  while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) --end;
  text.resize(end);
  return text;
}

std::string cut_chars(std::string text, int max_chars) {
  std::size_t chars = 0;
  // A max_chars of zero or less cuts the text to nothing at its first lead byte.
  const std::size_t limit = max_chars > 0 ? static_cast<std::size_t>(max_chars) : 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    // Only lead bytes are counted, so the cut lands just before the first character past the
    // limit. For example, "héllo" with limit 2 keeps "hé".
    if ((static_cast<unsigned char>(text[i]) & 0xC0) != 0x80 && ++chars > limit) {
      text.resize(i);
      break;
    }
  }
  return text;
}

std::string without_mnemonic(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (const char c : text) {
    // Every '~' is removed, so "~~" vanishes entirely.
    if (c != '~') out += c;
  }
  return out;
}

int compare_folded(std::string_view a, std::string_view b) {
  std::size_t i = 0;
  std::size_t j = 0;
  while (i < a.size() && j < b.size()) {
    const char32_t x = next_folded(a, i);
    const char32_t y = next_folded(b, j);
    if (x != y) return x < y ? -1 : 1;
  }
  // When one text is a folded prefix of the other, the shorter one sorts first; for example, "ab"
  // against "ABC" gives -1.
  if (i < a.size()) return 1;
  return j < b.size() ? -1 : 0;
}

bool starts_with_folded(std::string_view text, std::string_view prefix) {
  std::size_t i = 0;
  std::size_t j = 0;
  // An empty prefix matches any text.
  while (j < prefix.size()) {
    if (i >= text.size()) return false;
    if (next_folded(text, i) != next_folded(prefix, j)) return false;
  }
  return true;
}

}  // namespace pcore
