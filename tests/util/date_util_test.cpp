// DateUtil: the patterns of each language, time stamps and file times read in the local zone
// (the tests set the zone), texts that do not read, dates far outside the usual years, and the
// custom pattern letters.
#include "util_fixture.h"

#include <cstdlib>
#include <ctime>

#include "i18n/language_process.h"
#include "util/date_util.h"

namespace lifeshell::testing {
namespace {

// Sets the process's time zone for the length of a test.
class Zone {
 public:
  // The old value is copied into a string before setenv runs, because the pointer that getenv
  // returns may no longer be valid afterwards. tzset makes the C library read the new TZ at once.
  explicit Zone(const char* tz) {
    if (const char* old = std::getenv("TZ")) old_ = old;
    ::setenv("TZ", tz, 1);
    ::tzset();
  }
  // Puts back exactly what was there. A TZ that was not set is removed again and not left as an
  // empty text, which the C library treats as a setting of its own.
  ~Zone() {
    if (old_) ::setenv("TZ", old_->c_str(), 1);
    else ::unsetenv("TZ");
    ::tzset();
  }

 private:
  // Empty when TZ was not set at all, which differs from a TZ set to an empty text.
  std::optional<std::string> old_;
};

// In a POSIX zone text the offset is what must be added to local time to get UTC, so the sign
// looks reversed: CST-8 lies eight hours ahead of UTC.
constexpr const char* kShanghai = "CST-8";
// One hour ahead in winter, two in summer. M3.5.0 is the last Sunday of March (week 5 means the
// last one, day 0 is Sunday) at the default 02:00, and M10.5.0/3 the last Sunday of October at
// 03:00.
constexpr const char* kBerlin = "CET-1CEST,M3.5.0,M10.5.0/3";

class DateUtilTest : public UtilFixture {
 protected:
  // The clock is static, so a test that fixes the time would otherwise pass it on to the tests
  // that run after it.
  ~DateUtilTest() override { DateUtil::clock = nullptr; }
  // Shows a date down to the millisecond and an empty optional as "none", so refused and accepted
  // dates are compared in the same way.
  static std::string full(const std::optional<DateTime>& d) {
    return d ? DateUtil::Format(*d, "yyyy-MM-dd HH:mm:ss.fff") : std::string("none");
  }
};

TEST_F(DateUtilTest, EachLanguageWritesItsOwnPattern) {
  Zone zone(kShanghai);
  const DateTime d = DateUtil::getDateTime("2024-03-05 14:07:09");
  // 1709618829 seconds is 06:07:09 UTC on that day, which the zone's eight hours turn into
  // 14:07:09.
  const std::int64_t stamp = 1709618829000;  // the same moment in milliseconds
  struct Case {
    const char* language;
    const char* date;
    const char* dateMM;
    // Kept apart from date because formatDate has one overload for a DateTime and one for
    // milliseconds, and the two choose differently for chinesetraditional.
    const char* stampDate;
    const char* stampDateMM;
  };
  const Case cases[] = {
      {"chinese", "2024/03/05", "2024/03/05 14:07", "2024/03/05", "2024/03/05 14:07"},
      // Traditional Chinese keeps the Chinese pattern only for a date's formatDate.
      {"chinesetraditional", "2024/03/05", "03 05, 2024 14:07", "03 05, 2024", "03 05, 2024 14:07"},
      {"english", "03 05, 2024", "03 05, 2024 14:07", "03 05, 2024", "03 05, 2024 14:07"},
      {"korean", "03 05, 2024", "03 05, 2024 14:07", "03 05, 2024", "03 05, 2024 14:07"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.language);
    // Must come before the calls below, which take their pattern from the saved language.
    LanguageProcess::SaveConfig(c.language);
    EXPECT_EQ(DateUtil::formatDate(d), c.date);
    EXPECT_EQ(DateUtil::formatDateMM(d), c.dateMM);
    EXPECT_EQ(DateUtil::formatDate(stamp), c.stampDate);
    EXPECT_EQ(DateUtil::formatDateMM(stamp), c.stampDateMM);
    EXPECT_EQ(DateUtil::getNewDate("2024-03-05 14:07:09"), c.date);
    EXPECT_EQ(DateUtil::getNewDateTime("2024-03-05 14:07:09"), c.dateMM);
  }
  // The loop ends on Korean, so the language is set back before the script calls are checked
  // against the Chinese pattern.
  LanguageProcess::SaveConfig("chinese");
  EXPECT_EQ(eval("return DateUtil.formatDate(DateUtil.getDateTime('2024-03-05 14:07'))"), "2024/03/05");
  EXPECT_EQ(eval("return DateUtil.formatDateMM(1709618829000)"), "2024/03/05 14:07");
}

TEST_F(DateUtilTest, TimeStampsAreReadInTheLocalZoneOfTheirMoment) {
  {
    Zone zone(kShanghai);
    EXPECT_EQ(full(DateUtil::getTime(0)), "1970-01-01 08:00:00.000");
    // A moment before 1970 has to round down to the second before. Cutting -1 / 1000 towards zero
    // would give second 0 and a negative rest.
    EXPECT_EQ(full(DateUtil::getTime(-1)), "1970-01-01 07:59:59.999");
    EXPECT_EQ(full(DateUtil::getTime(1709618829123)), "2024-03-05 14:07:09.123");
  }
  Zone zone(kBerlin);
  EXPECT_EQ(full(DateUtil::getTime(0)), "1970-01-01 01:00:00.000");
  // Summer time: two hours ahead of UTC (not the one hour of 1970-01-01).
  EXPECT_EQ(full(DateUtil::getTime(1719835200000)), "2024-07-01 14:00:00.000");
  EXPECT_EQ(full(DateUtil::getTime(1704110400000)), "2024-01-01 13:00:00.000");
  // The offset belongs to the date shown, not to the day the test runs.
  EXPECT_EQ(DateUtil::Format(*DateUtil::getTime(1719835200000), "zzz"), "+02:00");
}

TEST_F(DateUtilTest, FileTimesCountFrom1601InUtc) {
  Zone zone("UTC0");
  struct Case {
    std::int64_t fileTime;
    const char* shown;
  };
  // File times count steps of 100 nanoseconds: 116444736000000000 / 10000000 is 11644473600
  // seconds, the 134774 days from 1601 to 1970. The last row is the final step of the year 9999,
  // and fff cuts its fraction to .999 without rounding up into the next year.
  const Case cases[] = {
      {0, "1601-01-01 00:00:00.000"},
      {116444736000000000, "1970-01-01 00:00:00.000"},
      {133540924291230000, "2024-03-05 06:07:09.123"},
      {2650467743999999999, "9999-12-31 23:59:59.999"},
  };
  for (const Case& c : cases) EXPECT_EQ(full(DateUtil::FromFileTime(c.fileTime)), c.shown) << c.fileTime;
  // With a pattern the number is a file time. Without one, as in formatDate(stamp) above, it is
  // milliseconds since 1970.
  EXPECT_EQ(DateUtil::formatDate(116444736000000000, "yyyy/MM/dd HH:mm"), "1970/01/01 00:00");
  // The middle value is one step past the last row above.
  for (std::int64_t bad : {std::int64_t{-1}, std::int64_t{2650467744000000000}, std::numeric_limits<std::int64_t>::max()})
    EXPECT_FALSE(DateUtil::formatDate(bad, "yyyy")) << bad;
  // A script gets nil and the reason as a second result, so a refused time raises no error.
  EXPECT_EQ(eval("local s, e = DateUtil.formatDate(-1, 'yyyy') return tostring(s) .. ' ' .. e"),
            "nil the time -1 is outside the years 1 to 9999");
}

TEST_F(DateUtilTest, DatesFarOutsideTheUsualYearsAreRefusedOrKept) {
  Zone zone("UTC0");
  EXPECT_EQ(full(DateUtil::getTime(-62135596800000)), "0001-01-01 00:00:00.000");
  EXPECT_EQ(full(DateUtil::getTime(253402300799999)), "9999-12-31 23:59:59.999");
  EXPECT_EQ(full(DateUtil::getTime(-62135596800001)), "none");
  EXPECT_EQ(full(DateUtil::getTime(253402300800000)), "none");
  // The two extremes would overflow 64 bits if they were turned into 100 nanosecond steps before
  // the range check.
  EXPECT_EQ(full(DateUtil::getTime(std::numeric_limits<std::int64_t>::min())), "none");
  EXPECT_EQ(full(DateUtil::getTime(std::numeric_limits<std::int64_t>::max())), "none");
  EXPECT_FALSE(DateUtil::formatDate(std::int64_t{1} << 62));
  EXPECT_EQ(eval("return tostring(DateUtil.getTime(1 << 62))"), "nil");
  EXPECT_EQ(full(DateUtil::getDateTime("1900-02-28")), "1900-02-28 00:00:00.000");
  EXPECT_EQ(full(DateUtil::getDateTime("2100-12-31 23:59:59")), "2100-12-31 23:59:59.000");
}

TEST_F(DateUtilTest, TextsThatDoNotReadGiveTheCurrentLocalTime) {
  Zone zone(kShanghai);
  // The fixed moment ends in .250, a fraction that no readable text below has, so the fallback
  // cannot be mistaken for a text that was read.
  DateUtil::clock = [] { return std::chrono::system_clock::time_point(std::chrono::milliseconds(1709618829250)); };
  const char* now = "2024-03-05 14:07:09.250";
  struct Case {
    const char* text;
    const char* read;
  };
  // A text ending in Z is UTC and moves to local time (06:00 becomes 14:00), while the others are
  // taken as local already. The fraction .5 means 500 milliseconds. The refused rows include a 29
  // February in a year without one, hour 24, a fifth digit in the year and two different
  // separators in one date.
  const Case cases[] = {
      {"2024-03-05", "2024-03-05 00:00:00.000"},
      {" 2024/3/5 9:07 ", "2024-03-05 09:07:00.000"},
      {"2024-03-05T14:07:09.5", "2024-03-05 14:07:09.500"},
      {"2024-03-05T06:00:00Z", "2024-03-05 14:00:00.000"},
      {"2024-02-29", "2024-02-29 00:00:00.000"},
      {"0001-01-01", "0001-01-01 00:00:00.000"},
      {"2023-02-29", now},
      {"2024-13-01", now},
      {"2024-03-05 24:00", now},
      {"10000-01-01", now},
      {"2024-03/05", now},
      {"yesterday", now},
      {"", now},
  };
  for (const Case& c : cases) EXPECT_EQ(full(DateUtil::getDateTime(c.text)), c.read) << c.text;
  EXPECT_EQ(eval("return tostring(DateUtil.getDateTime('nonsense'))"), "2024/03/05 14:07:09");
}

TEST(DateUtilPatterns, CustomPatternLettersAndQuotedText) {
  DateTime d;
  // ticks holds the part of the second in steps of 100 nanoseconds, so 1230000 is 0.123 seconds.
  d.year = 2024, d.month = 3, d.day = 5, d.hour = 14, d.minute = 7, d.second = 9, d.ticks = 1230000;
  struct Case {
    const char* pattern;
    const char* shown;
  };
  // The letters follow the .NET custom patterns: h counts to twelve, fff has a fixed width, and
  // FFFFFFF drops trailing zeros (1230000 becomes 123). Quotes and the backslash keep letters as
  // text, and % marks a single letter as a custom pattern.
  const Case cases[] = {
      {"yyyy/MM/dd HH:mm", "2024/03/05 14:07"},
      {"MM dd, yyyy", "03 05, 2024"},
      {"dddd, MMMM d, yyyy h:mm tt", "Tuesday, March 5, 2024 2:07 PM"},
      {"ddd MMM yy", "Tue Mar 24"},
      {"H:m:s.fff", "14:7:9.123"},
      {"ss.FFFFFFF", "09.123"},
      {"'yyyy' \"MM\" \\d", "yyyy MM d"},
      {"%d", "5"},
  };
  for (const Case& c : cases) EXPECT_EQ(DateUtil::Format(d, c.pattern), c.shown) << c.pattern;
}

}  // namespace
}  // namespace lifeshell::testing
