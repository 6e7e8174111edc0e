#pragma once
// Helpers shared by the store and the rest of the program: clipboard numbers in file names,
// dates, and the paths of a bank's files.
#include <cstdint>
#include <string>

namespace kestrix {

// "00" ... "09": the tens digit, then the units digit.
std::string TwoDigits(int number);
// ".000" ... ".009": what follows a bank's name in the name of its clipboard files.
std::string ClipFileSuffix(int number);
// The name a clipboard without a name of its own is shown with: "clipboard " + two digits.
std::string DefaultClipName(int number);

// A date-time value: days since 1899-12-30, local time, in the fraction the time of day.
using TDateTime = double;

// A file time stamp (seconds since the epoch) as a local date-time, taken at the two-second
// resolution of the stored date-times.
TDateTime FileTimeToDateTime(std::int64_t unixSeconds);

struct TLocalTime {
  int Year, Month, Day, Hour, Minute, Second;
};
TLocalTime DecodeDateTime(TDateTime value);
// "YYYY-MM-DDTHH:MM:SS".
std::string FormatIsoDateTime(TDateTime value);

}  // namespace kestrix
