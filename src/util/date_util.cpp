/*
 * Turns texts, millisecond stamps, file times and the clock into local dates, and writes dates by
 * a pattern. The numeric inputs are first converted to 100-nanosecond ticks since 1970 and meet in
 * FromUnixTicks, which applies the local zone and checks the year. Texts go through parse: those
 * marked as UTC take the same route, the others keep their fields and only gain a zone offset.
 * Writing ends in Format, which cuts the pattern into runs of one letter and hands them to field.
 * The one piece of shared state is the replaceable clock, which Now reads.
 */
#include "util/date_util.h"

#include <array>
#include <cctype>
#include <ctime>

#include <fmt/format.h>

#include "i18n/language_process.h"

namespace lifeshell {

std::function<std::chrono::system_clock::time_point()> DateUtil::clock;

namespace {

constexpr std::int64_t kTicksPerSecond = 10'000'000;
// Seconds from 0001-01-01 to 1970-01-01 and from 1970-01-01 to 10000-01-01, both UTC.
constexpr std::int64_t kFirstSecond = -62'135'596'800;
constexpr std::int64_t kEndSecond = 253'402'300'800;
// File times count from 1601-01-01 UTC: that many 100-nanosecond units before 1970.
constexpr std::int64_t kFileTimeToUnix = 116'444'736'000'000'000;
constexpr std::int64_t kDaySeconds = 86'400;

constexpr std::array<const char*, 12> kMonths = {"January", "February", "March",     "April",   "May",      "June",
                                                 "July",    "August",   "September", "October", "November", "December"};
constexpr std::array<const char*, 7> kDays = {"Sunday", "Monday", "Tuesday", "Wednesday", "Thursday", "Friday", "Saturday"};

bool leapYear(int y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }

int daysInMonth(int y, int m) {
  static constexpr int kLengths[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  return m == 2 && leapYear(y) ? 29 : kLengths[m - 1];
}

// Days from 1970-01-01 to the given civil date (proleptic Gregorian calendar): count in
// 400-year eras starting in March, so that the leap day falls at the end of each year.
std::int64_t daysFromCivil(std::int64_t y, int m, int d) {
  // January and February count as the last months of the year before. 2024-02-29 becomes year 2023
  // with monthFromMarch 11 and dayOfYear 337 + 28 = 365, the last place in that year.
  y -= m <= 2;
  // Integer division cuts towards zero, so a negative year is shifted by 399 first to land in the
  // era below it; yearOfEra then stays within 0 to 399.
  const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
  const std::int64_t yearOfEra = y - era * 400;
  const int monthFromMarch = (m + 9) % 12;
  // From March on, month lengths repeat in groups of five that hold 153 days; this integer formula
  // gives the days before the month without a table.
  const std::int64_t dayOfYear = (153 * monthFromMarch + 2) / 5 + d - 1;
  const std::int64_t dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
  // An era has 146097 days, and 719468 days lie between 0000-03-01 and 1970-01-01. For 1970-01-01
  // the sum is 4 * 146097 + 135080 = 719468, so the result is 0.
  return era * 146097 + dayOfEra - 719468;
}

// Rounds down where "/" rounds towards zero: -1 by 10,000,000 gives -1, not 0. Moments before 1970
// need this to keep their tick remainder from going negative.
std::int64_t floorDiv(std::int64_t a, std::int64_t b) { return a / b - ((a % b != 0) && ((a < 0) != (b < 0))); }

// The local zone's offset from UTC at a moment, in seconds.
long offsetAt(std::int64_t unixSeconds) {
  const std::time_t t = static_cast<std::time_t>(unixSeconds);
  std::tm local{};
  // A moment the C library cannot convert counts as having no offset.
  if (!localtime_r(&t, &local)) return 0;
  return local.tm_gmtoff;
}

// Reads digits (at most `maxDigits`) at `at`; nothing without one.
std::optional<int> number(std::string_view s, std::size_t& at, std::size_t maxDigits) {
  std::size_t n = 0;
  int value = 0;
  // `at` stops behind the last digit taken, so a caller can tell how many digits there were. The
  // callers ask for at most 7, which keeps `value` well inside an int.
  while (at < s.size() && n < maxDigits && std::isdigit(static_cast<unsigned char>(s[at]))) {
    value = value * 10 + (s[at] - '0');
    ++at;
    ++n;
  }
  if (n == 0) return std::nullopt;
  return value;
}

std::string_view trimmed(std::string_view s) {
  while (!s.empty() && std::isspace(static_cast<unsigned char>(s.front()))) s.remove_prefix(1);
  while (!s.empty() && std::isspace(static_cast<unsigned char>(s.back()))) s.remove_suffix(1);
  return s;
}

// The date of a text, and whether it was given in UTC; nothing when it does not read.
std::optional<std::pair<DateTime, bool>> parse(std::string_view text) {
  const std::string_view s = trimmed(text);
  std::size_t at = 0;
  DateTime d;
  const auto year = number(s, at, 4);
  if (!year || at >= s.size() || (s[at] != '-' && s[at] != '/')) return std::nullopt;
  // The second separator has to match the first: "2024-03/05" does not read.
  const char separator = s[at++];
  const auto month = number(s, at, 2);
  if (!month || at >= s.size() || s[at++] != separator) return std::nullopt;
  const auto day = number(s, at, 2);
  if (!day) return std::nullopt;
  d.year = *year;
  d.month = *month;
  d.day = *day;
  bool utc = false;
  if (at < s.size() && (s[at] == ' ' || s[at] == 'T')) {
    ++at;
    while (at < s.size() && s[at] == ' ') ++at;
    const auto hour = number(s, at, 2);
    if (!hour || at >= s.size() || s[at++] != ':') return std::nullopt;
    const auto minute = number(s, at, 2);
    if (!minute) return std::nullopt;
    d.hour = *hour;
    d.minute = *minute;
    if (at < s.size() && s[at] == ':') {
      ++at;
      const auto second = number(s, at, 2);
      if (!second) return std::nullopt;
      d.second = *second;
      if (at < s.size() && s[at] == '.') {
        ++at;
        std::size_t start = at;
        const auto fraction = number(s, at, 7);
        if (!fraction) return std::nullopt;
        int ticks = *fraction;
        // Scales the fraction to seven places by the digits read: ".5" is 5 times ten six times,
        // 5,000,000 ticks, while ".05" is scaled five times to 500,000.
        for (std::size_t n = at - start; n < 7; ++n) ticks *= 10;
        d.ticks = ticks;
      }
    }
    // Only looked for after a time of day, so a bare date followed by "Z" fails at the end check
    // below.
    if (at < s.size() && s[at] == 'Z') {
      utc = true;
      ++at;
    }
  }
  // Leftover text makes the whole date unreadable, for example a numeric zone such as "+02:00" or
  // an eighth fraction digit.
  if (at != s.size()) return std::nullopt;
  // The month is tested before daysInMonth is called, because that function uses it as a table
  // index.
  if (d.year < 1 || d.month < 1 || d.month > 12 || d.day < 1 || d.day > daysInMonth(d.year, d.month) || d.hour > 23 ||
      d.minute > 59 || d.second > 59)
    return std::nullopt;
  return std::pair{d, utc};
}

// Takes the fields as if they were UTC and leaves out the ticks; callers with a local date must
// correct for the zone themselves.
std::int64_t utcSecondsOf(const DateTime& d) {
  return daysFromCivil(d.year, d.month, d.day) * kDaySeconds + d.hour * 3600 + d.minute * 60 + d.second;
}

// `count` repetitions of the letter at `at`.
std::size_t runLength(std::string_view p, std::size_t at) {
  std::size_t n = 1;
  while (at + n < p.size() && p[at + n] == p[at]) ++n;
  return n;
}

void pad(std::string& out, long value, std::size_t width) { out += fmt::format("{:0{}}", value, width); }

// One pattern letter run (`letter` repeated `n` times); false when the letter is no pattern letter.
bool field(std::string& out, const DateTime& d, char letter, std::size_t n) {
  // Hours 0 and 12 are both written as 12, and 13 as 1.
  const int hour12 = d.hour % 12 == 0 ? 12 : d.hour % 12;
  switch (letter) {
    case 'y':
      // One or two letters keep the last two digits of the year: 2005 is "5" with "y" and "05"
      // with "yy". Longer runs write the full year, padded to the run's length.
      if (n <= 2) pad(out, d.year % 100, n);
      else pad(out, d.year, n);
      return true;
    case 'M':
      // Three letters give the first three characters of the English name, four or more the whole
      // name. The lookup relies on a month within 1 to 12.
      if (n <= 2) pad(out, d.month, n);
      else out += n == 3 ? std::string_view(kMonths[d.month - 1]).substr(0, 3) : std::string_view(kMonths[d.month - 1]);
      return true;
    case 'd':
      if (n <= 2) pad(out, d.day, n);
      else out += n == 3 ? std::string_view(kDays[d.dayOfWeek()]).substr(0, 3) : std::string_view(kDays[d.dayOfWeek()]);
      return true;
    case 'H': pad(out, d.hour, std::min<std::size_t>(n, 2)); return true;
    case 'h': pad(out, hour12, std::min<std::size_t>(n, 2)); return true;
    case 'm': pad(out, d.minute, std::min<std::size_t>(n, 2)); return true;
    case 's': pad(out, d.second, std::min<std::size_t>(n, 2)); return true;
    case 'f':
    case 'F': {
      const std::size_t digits = std::min<std::size_t>(n, 7);
      long value = d.ticks;
      // Cuts rather than rounds: 5,670,000 ticks with "fff" give 567.
      for (std::size_t k = digits; k < 7; ++k) value /= 10;
      std::string text = fmt::format("{:0{}}", value, digits);
      if (letter == 'F') {
        while (!text.empty() && text.back() == '0') text.pop_back();
        if (text.empty() && !out.empty() && out.back() == '.') out.pop_back();  // "ss.FFF" of a whole second
      }
      out += text;
      return true;
    }
    case 't': out += n == 1 ? (d.hour < 12 ? "A" : "P") : (d.hour < 12 ? "AM" : "PM"); return true;
    case 'z': {
      // The sign is written apart so that the divisions work on a positive number: -210 minutes
      // with "zzz" become "-03:30".
      const int minutes = d.offsetMinutes < 0 ? -d.offsetMinutes : d.offsetMinutes;
      out += d.offsetMinutes < 0 ? '-' : '+';
      if (n == 1) out += std::to_string(minutes / 60);
      else pad(out, minutes / 60, 2);
      if (n >= 3) {
        out += ':';
        pad(out, minutes % 60, 2);
      }
      return true;
    }
    default: return false;
  }
}

bool simplifiedChinese() { return LanguageProcess::isChinese(); }

}  // namespace

int DateTime::dayOfWeek() const {
  const std::int64_t days = daysFromCivil(year, month, day);  // 1970-01-01 was a Thursday
  // The remainder can be negative before 1970, down to -6; adding 11 lifts it above zero and also
  // sets the start, since day 0 gives 11 % 7 = 4, Thursday.
  return static_cast<int>(((days % 7) + 11) % 7);
}

std::optional<DateTime> DateUtil::FromUnixTicks(std::int64_t ticks) {
  const std::int64_t seconds = floorDiv(ticks, kTicksPerSecond);
  // A day of margin either way for the zone; the local year is checked below.
  if (seconds < kFirstSecond - kDaySeconds || seconds >= kEndSecond + kDaySeconds) return std::nullopt;
  const std::time_t t = static_cast<std::time_t>(seconds);
  std::tm local{};
  if (!localtime_r(&t, &local)) return std::nullopt;
  DateTime d;
  d.year = local.tm_year + 1900;
  // The margin above lets through moments whose local year may be 0 or 10000; they are refused
  // here, once the zone has been applied.
  if (d.year < 1 || d.year > 9999) return std::nullopt;
  d.month = local.tm_mon + 1;
  d.day = local.tm_mday;
  d.hour = local.tm_hour;
  d.minute = local.tm_min;
  // A leap second is folded into second 59, the highest value parse accepts too.
  d.second = local.tm_sec == 60 ? 59 : local.tm_sec;
  // Stays within 0 to 9,999,999 before 1970 as well, thanks to floorDiv: tick -1 is second -1 with
  // 9,999,999 ticks.
  d.ticks = static_cast<int>(ticks - seconds * kTicksPerSecond);
  d.offsetMinutes = static_cast<int>(local.tm_gmtoff / 60);
  return d;
}

DateTime DateUtil::Now() {
  const auto now = clock ? clock() : std::chrono::system_clock::now();
  // The unit of the system clock differs between platforms, hence the explicit conversion to
  // ticks.
  const auto ticks = std::chrono::duration_cast<std::chrono::duration<std::int64_t, std::ratio<1, 10'000'000>>>(
                         now.time_since_epoch())
                         .count();
  // A clock outside the supported years yields the default date, 0001-01-01 00:00.
  return FromUnixTicks(ticks).value_or(DateTime{});
}

DateTime DateUtil::getDateTime(std::string_view datetime) {
  const auto parsed = parse(datetime);
  if (!parsed) return Now();
  auto [d, utc] = *parsed;
  if (utc) {
    // A readable UTC text can still leave the range once moved to the local zone, as in the last
    // hour of 9999 east of Greenwich; the current time is then given instead.
    if (auto local = FromUnixTicks(utcSecondsOf(d) * kTicksPerSecond + d.ticks)) return *local;
    return Now();
  }
  // The zone's offset at about that moment (for "z"): the local fields taken as UTC, less
  // the offset there.
  const std::int64_t guess = utcSecondsOf(d);
  // For 12:00 in a zone two hours ahead, the guess is 12:00 UTC; less two hours it is 10:00 UTC,
  // the real moment, and 120 minutes are stored.
  d.offsetMinutes = static_cast<int>(offsetAt(guess - offsetAt(guess)) / 60);
  return d;
}

std::optional<DateTime> DateUtil::getTime(std::int64_t timeStamp) {
  constexpr std::int64_t kLimit = (kEndSecond + kDaySeconds) * 1000;
  // The range is tested in milliseconds before the multiplication below, which could otherwise
  // overflow.
  if (timeStamp < (kFirstSecond - kDaySeconds) * 1000 || timeStamp >= kLimit) return std::nullopt;
  return FromUnixTicks(timeStamp * 10'000);
}

std::optional<DateTime> DateUtil::FromFileTime(std::int64_t fileTime) {
  // With negative values refused first, the subtraction cannot overflow. File time 0 gives a
  // negative tick count, a moment in 1601, which is still in range.
  if (fileTime < 0) return std::nullopt;
  return FromUnixTicks(fileTime - kFileTimeToUnix);
}

std::string DateUtil::formatDate(const DateTime& dateTime) {
  const bool chinese = LanguageProcess::isChinese() || LanguageProcess::isChineseTraditional();
  return Format(dateTime, chinese ? "yyyy/MM/dd" : "MM dd, yyyy");
}

std::string DateUtil::formatDateMM(const DateTime& dateTime) {
  return Format(dateTime, simplifiedChinese() ? "yyyy/MM/dd HH:mm" : "MM dd, yyyy HH:mm");
}

std::optional<std::string> DateUtil::formatDate(std::int64_t time) {
  const auto d = getTime(time);
  if (!d) return std::nullopt;
  return Format(*d, simplifiedChinese() ? "yyyy/MM/dd" : "MM dd, yyyy");
}

std::optional<std::string> DateUtil::formatDateMM(std::int64_t time) {
  const auto d = getTime(time);
  if (!d) return std::nullopt;
  return formatDateMM(*d);
}

std::optional<std::string> DateUtil::formatDate(std::int64_t time, std::string_view format) {
  const auto d = FromFileTime(time);
  if (!d) return std::nullopt;
  return Format(*d, format);
}

std::string DateUtil::Format(const DateTime& d, std::string_view p) {
  std::string out;
  for (std::size_t at = 0; at < p.size();) {
    const char c = p[at];
    if (c == '\'' || c == '"') {  // quoted text
      const std::size_t end = p.find(c, at + 1);
      // Without a closing quote the rest of the pattern is taken as text.
      out.append(p.substr(at + 1, end == std::string_view::npos ? std::string_view::npos : end - at - 1));
      at = end == std::string_view::npos ? p.size() : end + 1;
      continue;
    }
    if (c == '\\') {  // the next character as it is
      if (at + 1 < p.size()) out += p[at + 1];
      // May step past the end after a final backslash, which writes nothing; the loop condition
      // then stops.
      at += 2;
      continue;
    }
    if (c == '%') {  // a one-letter field on its own
      ++at;
      continue;
    }
    const std::size_t n = runLength(p, at);
    // Runs of other characters, such as "/" or ":", are copied unchanged.
    if (!field(out, d, c, n)) out.append(p.substr(at, n));
    at += n;
  }
  return out;
}

}  // namespace lifeshell
