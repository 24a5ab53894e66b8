/*
 * Keeps a TDateTime as milliseconds from midnight of 1899-12-30, and converts it to and from
 * calendar parts, Unix milliseconds, fractional days and local time_t. DaysFromCivil and
 * CivilFromDays map proleptic Gregorian dates to days from 1970-01-01, and kEpochOffsetDays moves
 * those onto this file's day zero. ParseIso8601 reads a date or date-time with an optional offset
 * and returns UTC, which FormatIso8601 writes back with milliseconds and a Z.
 */
#include "text/DateTime.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>
#include <string_view>

namespace {
constexpr std::int64_t kMsPerDay = 86'400'000;
// 30/12/1899 is 25569 days before 01/01/1970.
constexpr std::int64_t kEpochOffsetDays = 25569;

bool IsLeap(int y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }
int DaysInMonth(int y, int m) {
  static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  return m == 2 && IsLeap(y) ? 29 : kDays[m - 1];
}
// Rounds toward negative infinity, so a time before day zero still splits into a day and a
// non-negative time of day: FloorDiv(-1, 86400000) is -1 where plain / gives 0.
std::int64_t FloorDiv(std::int64_t a, std::int64_t b) {
  std::int64_t q = a / b;
  return (a % b != 0 && ((a < 0) != (b < 0))) ? q - 1 : q;
}
}  // namespace

// Counts days from 1970-01-01 by treating March as the first month, so the leap day falls at the
// end of the year, and works in 400-year eras of 146097 days. Example 1970-01-01: y=1969, era=4,
// yoe=369, mp=10, doy=306, doe=135080, and 4*146097+135080-719468 gives 0.
std::int64_t DaysFromCivil(int year, int month, int day) {
  const std::int64_t y = static_cast<std::int64_t>(year) - (month <= 2 ? 1 : 0);
  const std::int64_t era = FloorDiv(y, 400);
  const std::int64_t yoe = y - era * 400;
  const std::int64_t mp = (month + 9) % 12;
  const std::int64_t doy = (153 * mp + 2) / 5 + day - 1;
  const std::int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + doe - 719468;
}

// Inverse of DaysFromCivil, using the same March-based year, 146097-day eras and 153/5 month
// formula.
void CivilFromDays(std::int64_t z, int& year, int& month, int& day) {
  z += 719468;
  const std::int64_t era = FloorDiv(z, 146097);
  const std::int64_t doe = z - era * 146097;
  const std::int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const std::int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const std::int64_t mp = (5 * doy + 2) / 153;
  day = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
  month = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
  // Months 1 and 2 come last in the March-based year, so they belong to the next calendar year.
  year = static_cast<int>(yoe + era * 400 + (month <= 2 ? 1 : 0));
}

TDateTime TDateTime::FromParts(int year, int month, int day, int hour, int minute, int second,
                               int msec) {
  // Rejects dates the calendar lacks, so 2023-02-29 throws while 2024-02-29 passes.
  if (year < 1 || year > 9999 || month < 1 || month > 12 || day < 1 ||
      day > DaysInMonth(year, month) || hour < 0 || hour > 23 || minute < 0 || minute > 59 ||
      second < 0 || second > 59 || msec < 0 || msec > 999) {
    throw std::invalid_argument("data ou hora inválida");
  }
  const std::int64_t days = DaysFromCivil(year, month, day) + kEpochOffsetDays;
  return TDateTime{days * kMsPerDay + ((hour * 60 + minute) * 60 + second) * 1000LL + msec};
}

TDateTime TDateTime::FromUnixMs(std::int64_t unixMs) {
  return TDateTime{unixMs + kEpochOffsetDays * kMsPerDay};
}

TDateTime TDateTime::FromLocalTimeT(std::time_t t) {
  std::tm tm{};
  localtime_r(&t, &tm);
  // A leap second (tm_sec 60) is clamped to 59, which FromParts accepts.
  return FromParts(tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min,
                   tm.tm_sec > 59 ? 59 : tm.tm_sec);
}

TDateTime TDateTime::FromOleDays(double days) {
  return TDateTime{static_cast<std::int64_t>(std::llround(days * kMsPerDay))};
}

TDateTime::Parts TDateTime::Decode() const {
  Parts p;
  // FloorDiv keeps rest within one day, 0 to 86,399,999, even for negative Msecs.
  const std::int64_t days = FloorDiv(Msecs, kMsPerDay);
  std::int64_t rest = Msecs - days * kMsPerDay;
  CivilFromDays(days - kEpochOffsetDays, p.Year, p.Month, p.Day);
  p.Msec = static_cast<int>(rest % 1000);
  rest /= 1000;
  p.Second = static_cast<int>(rest % 60);
  rest /= 60;
  p.Minute = static_cast<int>(rest % 60);
  p.Hour = static_cast<int>(rest / 60);
  return p;
}

std::int64_t TDateTime::ToUnixMs() const { return Msecs - kEpochOffsetDays * kMsPerDay; }

double TDateTime::ToOleDays() const { return static_cast<double>(Msecs) / kMsPerDay; }

TDateTime TDateTime::DatePart() const { return TDateTime{FloorDiv(Msecs, kMsPerDay) * kMsPerDay}; }

std::string DurationText(std::chrono::milliseconds length) {
  // Negative lengths count as zero. Whole hours show in hours, else whole minutes in minutes, else
  // seconds rounded up: 5,400,000 gives "90 min", 1,500 gives "2 s", 0 gives "0 s".
  const std::int64_t ms = std::max<std::int64_t>(0, length.count());
  if (ms > 0 && ms % 3'600'000 == 0) return std::to_string(ms / 3'600'000) + " h";
  if (ms > 0 && ms % 60'000 == 0) return std::to_string(ms / 60'000) + " min";
  return std::to_string((ms + 999) / 1000) + " s";
}

namespace {

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

int TwoDigits(std::string_view s, size_t at) { return (s[at] - '0') * 10 + (s[at + 1] - '0'); }

bool DigitsAt(std::string_view s, size_t at, size_t count) {
  if (at + count > s.size()) return false;
  for (size_t k = at; k < at + count; ++k) {
    if (!IsDigit(s[k])) return false;
  }
  return true;
}

std::string TwoDigitText(int v) {
  return std::string{static_cast<char>('0' + v / 10), static_cast<char>('0' + v % 10)};
}

}  // namespace

std::optional<TDateTime> ParseIso8601(std::string_view s) {
  // Requires YYYY-MM-DD at the start; after it only a T, t or space with a time may follow.
  if (!DigitsAt(s, 0, 4) || s.size() < 10 || s[4] != '-' || !DigitsAt(s, 5, 2) || s[7] != '-' ||
      !DigitsAt(s, 8, 2)) {
    return std::nullopt;
  }
  const int year = TwoDigits(s, 0) * 100 + TwoDigits(s, 2);
  const int month = TwoDigits(s, 5);
  const int day = TwoDigits(s, 8);
  int hour = 0, minute = 0, second = 0, msec = 0, offsetMinutes = 0;
  size_t i = 10;
  if (i < s.size() && (s[i] == 'T' || s[i] == 't' || s[i] == ' ')) {
    if (!DigitsAt(s, i + 1, 2) || i + 3 >= s.size() || s[i + 3] != ':' || !DigitsAt(s, i + 4, 2)) {
      return std::nullopt;
    }
    hour = TwoDigits(s, i + 1);
    minute = TwoDigits(s, i + 4);
    i += 6;
    if (i < s.size() && s[i] == ':') {
      if (!DigitsAt(s, i + 1, 2)) return std::nullopt;
      second = TwoDigits(s, i + 1);
      i += 3;
      if (i < s.size() && (s[i] == '.' || s[i] == ',')) {
        ++i;
        const size_t start = i;
        for (; i < s.size() && IsDigit(s[i]); ++i) {
          // Milliseconds are kept; finer digits are cut off.
          if (i - start < 3) msec = msec * 10 + (s[i] - '0');
        }
        // A decimal separator with no digits after it is rejected.
        if (i == start) return std::nullopt;
        // Fewer than three digits are scaled up: ".5" gives 500 ms.
        for (size_t k = i - start; k < 3; ++k) msec *= 10;
      }
    }
    if (i < s.size() && (s[i] == 'Z' || s[i] == 'z')) {
      ++i;
    } else if (i < s.size() && (s[i] == '+' || s[i] == '-')) {
      const int sign = s[i] == '-' ? -1 : 1;
      if (!DigitsAt(s, i + 1, 2)) return std::nullopt;
      int offsetHours = TwoDigits(s, i + 1);
      int offsetMins = 0;
      i += 3;
      const bool colon = i < s.size() && s[i] == ':';
      if (colon) ++i;
      // Offset minutes may be left out (+03) or written as +0300 or +03:00; a colon must be
      // followed by two digits.
      if (colon || DigitsAt(s, i, 2)) {
        if (!DigitsAt(s, i, 2)) return std::nullopt;
        offsetMins = TwoDigits(s, i);
        i += 2;
      }
      if (offsetHours > 23 || offsetMins > 59) return std::nullopt;
      offsetMinutes = sign * (offsetHours * 60 + offsetMins);
    }
  }
  if (i != s.size()) return std::nullopt;
  try {
    // Subtracting the offset gives UTC: 10:00-03:00 has offsetMinutes -180 and becomes 13:00Z. An
    // impossible date or time makes FromParts throw, which the catch turns into nullopt.
    const TDateTime utc = TDateTime::FromParts(year, month, day, hour, minute, second, msec)
                              .AddMinutes(-offsetMinutes);
    // An offset can carry the first or last day across the calendar's range; such a time could
    // not be written back as a date this reader accepts.
    const int utcYear = utc.Decode().Year;
    if (utcYear < 1 || utcYear > 9999) return std::nullopt;
    return utc;
  } catch (const std::invalid_argument&) {
    return std::nullopt;
  }
}

// Example output 2024-03-05T07:08:09.045Z; years below 1000 are zero-padded to four digits.
std::string FormatIso8601(const TDateTime& value) {
  const TDateTime::Parts p = value.Decode();
  std::string year = std::to_string(p.Year);
  if (year.size() < 4) year.insert(0, 4 - year.size(), '0');
  std::string ms = std::to_string(p.Msec);
  ms.insert(0, 3 - ms.size(), '0');
  return year + "-" + TwoDigitText(p.Month) + "-" + TwoDigitText(p.Day) + "T" +
         TwoDigitText(p.Hour) + ":" + TwoDigitText(p.Minute) + ":" + TwoDigitText(p.Second) + "." +
         ms + "Z";
}
