/*
 * Skips the leading separators, then takes characters up to the next separator or the end of the
 * line.
 */
#include "ui/speaker.h"

std::string speaker_nick(std::string_view line) {
  constexpr std::string_view kSeparators = "<>* ";
  const auto start = line.find_first_not_of(kSeparators);
  if (start == std::string_view::npos) return {};
  const auto end = line.find_first_of(kSeparators, start);
  return std::string(line.substr(start, end == std::string_view::npos ? end : end - start));
}
