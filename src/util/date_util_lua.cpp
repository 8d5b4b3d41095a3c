/*
 * Offers dates and the date functions to Lua scripts as the classes DateTime and DateUtil. Most
 * entries pass straight through to DateUtil, whose empty results become Lua failures naming the
 * rejected time. The two format functions take the raw Lua state instead, because they choose
 * their meaning by the type and number of the arguments.
 */
#include "core/lua_bindings.h"
#include "platform/engine/object_lua.h"
#include "platform/lua/binding.h"
#include "util/date_util.h"

namespace lifeshell {

namespace lua = platform::lua;

namespace {

lua::Expected<std::string> orOutOfRange(std::optional<std::string> text, std::int64_t time) {
  // Names the rejected number in the message, since the optional alone does not say what was out
  // of range.
  if (!text) return lua::Failure{"the time " + std::to_string(time) + " is outside the years 1 to 9999"};
  return std::move(*text);
}

// Compares the type recorded in the boxed object, so a number or an object of another class counts
// as no date.
bool isDate(lua_State* S, int index) {
  const auto* box = lua::detail::toBox(S, index);
  return box && box->type == &lua::typeInfo<DateTime>();
}

}  // namespace

void bindDateUtil(lua_State* L) {
  // Scripts can read the fields but not set them, so they cannot bring in a month outside 1 to 12,
  // which the name lookup in Format relies on.
  lua::Class<DateTime>(L, "DateTime")
      .readonlyField("Year", &DateTime::year)
      .readonlyField("Month", &DateTime::month)
      .readonlyField("Day", &DateTime::day)
      .readonlyField("Hour", &DateTime::hour)
      .readonlyField("Minute", &DateTime::minute)
      .readonlyField("Second", &DateTime::second)
      .property("Millisecond", &DateTime::millisecond)
      .property("DayOfWeek", &DateTime::dayOfWeek)
      .method("ToString",
              [](const DateTime& d, std::optional<std::string> pattern) {
                // Without a pattern the text has the same form as the one from "__tostring".
                return DateUtil::Format(d, pattern.value_or("yyyy/MM/dd HH:mm:ss"));
              })
      .metamethod("__eq", [](const DateTime& a, const DateTime& b) { return a == b; })
      .metamethod("__tostring", [](const DateTime& d) { return DateUtil::Format(d, "yyyy/MM/dd HH:mm:ss"); });
  lua::Class<DateUtil>(L, "DateUtil")
      .base<platform::Component>()
      .staticProperty("Now", [] { return DateUtil::Now(); })
      .function("getDateTime", [](std::string_view text) { return DateUtil::getDateTime(text); })
      .function("getTime",
                [](std::int64_t timeStamp) -> lua::Expected<DateTime> {
                  if (auto d = DateUtil::getTime(timeStamp)) return *d;
                  return lua::Failure{"the time " + std::to_string(timeStamp) + " is outside the years 1 to 9999"};
                })
      // formatDate(date), formatDate(milliseconds) or formatDate(file time, pattern).
      .function("formatDate",
                [](lua_State* S) -> lua::Expected<std::string> {
                  // Has to come first: past this point the argument is read as an integer.
                  if (isDate(S, 1)) return DateUtil::formatDate(lua::Stack<DateTime>::get(S, 1));
                  const std::int64_t time = lua::Stack<std::int64_t>::get(S, 1);
                  // The second argument also decides the unit of the first: without a pattern the
                  // number is milliseconds since 1970, with one it is a file time since 1601.
                  if (lua_isnoneornil(S, 2)) return orOutOfRange(DateUtil::formatDate(time), time);
                  return orOutOfRange(DateUtil::formatDate(time, lua::Stack<std::string_view>::get(S, 2)), time);
                })
      .function("formatDateMM",
                [](lua_State* S) -> lua::Expected<std::string> {
                  // There is no pattern form here, so a number is always taken as milliseconds.
                  if (isDate(S, 1)) return DateUtil::formatDateMM(lua::Stack<DateTime>::get(S, 1));
                  const std::int64_t time = lua::Stack<std::int64_t>::get(S, 1);
                  return orOutOfRange(DateUtil::formatDateMM(time), time);
                })
      .function("getNewDate", [](std::string_view text) { return DateUtil::getNewDate(text); })
      .function("getNewDateTime", [](std::string_view text) { return DateUtil::getNewDateTime(text); });
}

}  // namespace lifeshell
