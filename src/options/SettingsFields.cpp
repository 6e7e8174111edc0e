#include "options/SettingsFields.h"

#include <limits>

namespace kestrix {

std::optional<std::int64_t> WholeNumber(std::string_view text) {
  while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
  while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
  bool negative = false;
  if (!text.empty() && (text.front() == '+' || text.front() == '-')) {
    negative = text.front() == '-';
    text.remove_prefix(1);
  }
  if (text.empty()) return std::nullopt;
  constexpr std::int64_t Limit = std::numeric_limits<std::int64_t>::max();
  std::int64_t value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    const int digit = c - '0';
    value = value > (Limit - digit) / 10 ? Limit : value * 10 + digit;
  }
  return negative ? -value : value;
}

std::string BoundedFieldText(std::string_view text, const TFieldBounds& bounds) {
  const std::optional<std::int64_t> value = WholeNumber(text);
  if (!value) return std::to_string(bounds.NotANumber);
  if (*value < bounds.Min) return std::to_string(bounds.Min);
  if (*value > bounds.Max) return std::to_string(bounds.Max);
  return std::string(text);
}

}  // namespace kestrix
