/*
 * Turns raw quorvi.ini values, as read_ini returns them, into typed results. parse_decimal_int is
 * the saturating number reader that read_window_position applies to each of four blank-separated
 * words. is_blank_value lets read_dcc_default_path treat a stored value of blanks as no path at
 * all.
 */
#include "settings/settings_values.h"

#include <climits>
#include <string>

#include "common/text.h"
#include "settings/settings_file.h"

bool parse_decimal_int(std::string_view text, int& out) {
  std::size_t i = 0;
  while (i < text.size() && (text[i] == ' ' || text[i] == '\t')) ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == '-' || text[i] == '+')) negative = text[i++] == '-';
  const DigitRun run = leading_digits(text.substr(i));
  if (run.length == 0) return false;
  constexpr auto kIntMax = static_cast<std::uint64_t>(INT_MAX);
  // The magnitude is clamped to INT_MAX before the sign is applied, so "-99999999999" gives
  // -INT_MAX rather than INT_MIN, and the cast to int cannot overflow.
  const auto magnitude = static_cast<long long>(run.value < kIntMax ? run.value : kIntMax);
  out = static_cast<int>(negative ? -magnitude : magnitude);
  return true;
}

bool read_window_position(std::string_view key, Swp& pos) {
  std::string value;
  if (read_ini(key, value) != 1) return false;
  int fields[4] = {};
  std::size_t at = 0;
  for (int& field : fields) {
    const std::string_view word = next_word(value, at);
    if (!parse_decimal_int(word, field)) return false;
  }
  // pos is reset and filled only after all four words have parsed, so a failed read leaves the
  // caller's position untouched.
  pos = Swp{};
  pos.x = fields[0];
  pos.y = fields[1];
  pos.cx = fields[2];
  pos.cy = fields[3];
  return true;
}

bool is_blank_value(std::string_view value) {
  return value.find_first_not_of(' ') == std::string_view::npos;
}

std::string read_dcc_default_path() {
  std::string value;
  if (read_ini("dcc_default_path", value) != 1 || is_blank_value(value)) return {};
  return value;
}
