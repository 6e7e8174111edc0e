#pragma once
// The rules of the settings dialog's number fields. Plain C++.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace kestrix {

// What a number field accepts, and what replaces text that is not a whole number.
struct TFieldBounds {
  int Min;
  int Max;
  int NotANumber;
};

inline constexpr TFieldBounds FontSizeBounds{8, 128, 8};
inline constexpr TFieldBounds DescriptionLengthBounds{0, 250, 60};
inline constexpr TFieldBounds LauncherClipCountBounds{5, 10, 10};
// The largest copy the History bank keeps, in megabytes.
inline constexpr TFieldBounds HistoryLimitBounds{1, 4096, 16};

// The number a field's text holds: digits with an optional sign, spaces around allowed. Any
// number of digits counts, clamped to the int64 range, so a very long number is still above a
// maximum rather than no number at all.
std::optional<std::int64_t> WholeNumber(std::string_view text);

// The field's text once its bounds are applied: the text itself when it is a whole number
// within them (also one that is not among the field's items), else the bound it passed, else
// `NotANumber`.
std::string BoundedFieldText(std::string_view text, const TFieldBounds& bounds);

}  // namespace kestrix
