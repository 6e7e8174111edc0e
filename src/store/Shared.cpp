#include "store/Shared.h"

#include <cmath>
#include <cstdio>
#include <ctime>

namespace kestrix {

std::string TwoDigits(int number) {
  char text[3] = {static_cast<char>('0' + (number / 10) % 10), static_cast<char>('0' + number % 10),
                  0};
  return text;
}

std::string ClipFileSuffix(int number) { return ".0" + TwoDigits(number); }

std::string DefaultClipName(int number) { return "clipboard " + TwoDigits(number); }

namespace {
// Days from 1970-01-01 to the given civil date (proleptic Gregorian).
std::int64_t DaysFromCivil(std::int64_t y, unsigned m, unsigned d) {
  y -= m <= 2;
  const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
  const unsigned yoe = static_cast<unsigned>(y - era * 400);
  const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + static_cast<std::int64_t>(doe) - 719468;
}

void CivilFromDays(std::int64_t z, int& year, int& month, int& day) {
  z += 719468;
  const std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const unsigned doe = static_cast<unsigned>(z - era * 146097);
  const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const unsigned mp = (5 * doy + 2) / 153;
  day = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
  month = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
  year = static_cast<int>(yoe + era * 400 + (month <= 2));
}

constexpr std::int64_t DaysFrom1899To1970 = 25569;
}  // namespace

TDateTime FileTimeToDateTime(std::int64_t unixSeconds) {
  std::time_t t = static_cast<std::time_t>(unixSeconds);
  std::tm local{};
  if (!localtime_r(&t, &local)) return 0;
  std::int64_t days = DaysFromCivil(local.tm_year + 1900, static_cast<unsigned>(local.tm_mon + 1),
                                    static_cast<unsigned>(local.tm_mday)) +
                      DaysFrom1899To1970;
  int seconds = (local.tm_hour * 60 + local.tm_min) * 60 + (local.tm_sec & ~1);
  return static_cast<double>(days) + seconds / 86400.0;
}

TLocalTime DecodeDateTime(TDateTime value) {
  TLocalTime out{};
  double whole = std::floor(value);
  // Round to the millisecond first, so 0.999999 of a second does not show as the second before.
  auto ms = static_cast<std::int64_t>(std::llround((value - whole) * 86400000.0));
  auto days = static_cast<std::int64_t>(whole);
  if (ms >= 86400000) {
    ms -= 86400000;
    ++days;
  }
  CivilFromDays(days - DaysFrom1899To1970, out.Year, out.Month, out.Day);
  std::int64_t seconds = ms / 1000;
  out.Hour = static_cast<int>(seconds / 3600);
  out.Minute = static_cast<int>(seconds / 60 % 60);
  out.Second = static_cast<int>(seconds % 60);
  return out;
}

std::string FormatIsoDateTime(TDateTime value) {
  TLocalTime t = DecodeDateTime(value);
  char text[40];
  std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:%02d", t.Year, t.Month, t.Day, t.Hour,
                t.Minute, t.Second);
  return text;
}

}  // namespace kestrix
