#pragma once
// Dates for the scripts: texts and time stamps read as local dates, and dates written with the
// patterns of the current language or with a pattern of the caller's (the usual custom date
// pattern letters: yyyy MM dd HH mm ss fff tt ddd MMM ..., text in quotes taken as it is).
#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "platform/engine/object.h"

namespace lifeshell {

// A local date and time, years 1 to 9999.
struct DateTime {
  int year = 1, month = 1, day = 1;
  int hour = 0, minute = 0, second = 0;
  int ticks = 0;  // 100-nanosecond units within the second, 0 ... 9,999,999
  int offsetMinutes = 0;  // the local zone's offset from UTC at that moment (for "z" in patterns)
  int dayOfWeek() const;  // 0 Sunday ... 6 Saturday
  int millisecond() const { return ticks / 10000; }
  bool operator==(const DateTime&) const = default;
};

// A component type too (templates may carry one), used through its static operations.
class DateUtil : public platform::Component {
 public:
  static constexpr const char* kTypeName = "DateUtil";
  // The wall clock; tests set their own. Unset: the system clock.
  static std::function<std::chrono::system_clock::time_point()> clock;

  static DateTime Now();
  // The local date of a moment given in 100-nanosecond units since 1970-01-01 UTC; nothing
  // outside the years 1 to 9999.
  static std::optional<DateTime> FromUnixTicks(std::int64_t ticks);

  // The text read as a date ("2024-03-05", "2024/3/5 14:07", "2024-03-05T14:07:09.5",
  // "...Z" for UTC); any text that does not read gives the current local time.
  static DateTime getDateTime(std::string_view datetime);
  // The local date `timeStamp` milliseconds after 1970-01-01 00:00 UTC; nothing outside the
  // years 1 to 9999.
  static std::optional<DateTime> getTime(std::int64_t timeStamp);
  // A file time (100-nanosecond intervals since 1601-01-01 UTC) as a local date; nothing for a
  // negative one or one past the year 9999.
  static std::optional<DateTime> FromFileTime(std::int64_t fileTime);

  // "yyyy/MM/dd" in simplified or traditional Chinese, "MM dd, yyyy" otherwise.
  static std::string formatDate(const DateTime& dateTime);
  // "yyyy/MM/dd HH:mm" in simplified Chinese, "MM dd, yyyy HH:mm" otherwise.
  static std::string formatDateMM(const DateTime& dateTime);
  // getTime(time) with "yyyy/MM/dd" (simplified Chinese) or "MM dd, yyyy"; nothing when the
  // time is out of range.
  static std::optional<std::string> formatDate(std::int64_t time);
  static std::optional<std::string> formatDateMM(std::int64_t time);
  // The file time `time` written with `format`; nothing when it is out of range.
  static std::optional<std::string> formatDate(std::int64_t time, std::string_view format);
  static std::string getNewDate(std::string_view datetime) { return formatDate(getDateTime(datetime)); }
  static std::string getNewDateTime(std::string_view datetime) { return formatDateMM(getDateTime(datetime)); }

  // `dateTime` written with a custom pattern.
  static std::string Format(const DateTime& dateTime, std::string_view pattern);
};

}  // namespace lifeshell
