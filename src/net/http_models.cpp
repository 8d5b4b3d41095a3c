// The JSON side of the reply models: their descriptions for the typed-record mapper, the
// codec of JsonValue, and the one instantiation of Json::Deserialize / Serializer per model.
// All the heavy JSON headers stay in this file.
#include "net/http_models.h"

#include <boost/json/parse.hpp>
#include <boost/json/serialize.hpp>
#include <boost/json/value.hpp>

#include <charconv>

#include "core/text_util.h"
#include "platform/json/mapping.h"

namespace lifeshell {

namespace {

// Uses the overload that reports through an error code, so bad input gives nullopt and not an
// exception. The whole text must be one JSON value: an empty text, or "1 2" with its leftover, is
// refused.
std::optional<boost::json::value> parseValue(std::string_view text) {
  boost::system::error_code ec;
  auto value = boost::json::parse(boost::json::string_view(text.data(), text.size()), ec);
  if (ec) return std::nullopt;
  return value;
}

}  // namespace

// Builds a value from text the JSON library has just written, so it need not be parsed again.
struct JsonValueAccess {
  // Nothing is checked here, so the caller must pass complete, valid JSON. The accessors of
  // JsonValue compare and reparse this text and rely on it.
  static JsonValue make(std::string json) { return JsonValue(std::move(json)); }
};

// --- JsonValue ---------------------------------------------------------------------------

std::optional<JsonValue> JsonValue::Parse(std::string_view json) {
  // The text is parsed and written out again, so what is stored is the library's compact form: {
  // "a" : 1 } becomes {"a":1}. asBoolean depends on this, because it compares the stored text
  // exactly and would miss a "true" with blanks around it.
  const auto value = parseValue(json);
  if (!value) return std::nullopt;
  return JsonValueAccess::make(boost::json::serialize(*value));
}

// The text is quoted and becomes a JSON string, so Text("12") is a string and not the number that
// Integer(12) gives. asInteger reads both as 12, but asNumber accepts only the second.
JsonValue JsonValue::Text(std::string_view text) { return JsonValue(platform::json::quote(text)); }
JsonValue JsonValue::Integer(std::int64_t number) { return JsonValue(std::to_string(number)); }
JsonValue JsonValue::Boolean(bool flag) { return JsonValue(flag ? "true" : "false"); }

// An empty json_ stands for null, so a value nobody has set still yields valid JSON. The constant
// is static because the method returns a reference, which must outlive the call.
const std::string& JsonValue::json() const {
  static const std::string kNull = "null";
  return json_.empty() ? kNull : json_;
}

// The kind is tested first, so other values cost no parse. The parse removes the quotes and
// resolves the escapes, so a stored \n comes back as a real line break.
std::optional<std::string> JsonValue::asString() const {
  if (!isString()) return std::nullopt;
  const auto value = parseValue(json_);
  if (!value || !value->is_string()) return std::nullopt;
  return std::string(value->get_string());
}

// For display or plain use: null gives an empty text, a string gives its content without quotes,
// and everything else gives its JSON, so 12 becomes "12" and a list becomes "[1,2]". An empty
// string and null can't be told apart in the result.
std::string JsonValue::toText() const {
  if (isNull()) return {};
  if (auto text = asString()) return std::move(*text);
  return json_;
}

// Tries the cheap way first, reading the digits straight from the text, and parses the JSON only
// for numbers that are not plain digits. Null gives nullopt.
std::optional<std::int64_t> JsonValue::asInteger() const {
  if (isNull()) return std::nullopt;
  // Ids often come as texts of digits; take those too.
  std::string digits = isString() ? asString().value_or("") : json_;
  // Both the number 42 and the string "42" end here with 42.
  if (const auto number = ParseInteger<std::int64_t>(digits)) return number;
  // A string gets no second chance: "3.0" in quotes is refused, although the number 3.0 is
  // accepted below.
  if (isString()) return std::nullopt;
  // 3.0 is a whole number written as a fraction.
  const auto value = parseValue(json_);
  if (value && value->is_double()) {
    const double d = value->get_double();
    // The cast drops the fraction and the comparison shows whether there was one: 3.0 gives 3 and
    // matches, while 3.5 also gives 3, differs and falls through to nullopt.
    if (d == static_cast<double>(static_cast<std::int64_t>(d))) return static_cast<std::int64_t>(d);
  }
  return std::nullopt;
}

// Stricter than asInteger about strings: "3" in quotes gives nullopt here. Booleans pass this
// first test and are turned away by is_number after the parse.
std::optional<double> JsonValue::asNumber() const {
  if (isNull() || isString() || isObject() || isArray()) return std::nullopt;
  const auto value = parseValue(json_);
  if (!value || !value->is_number()) return std::nullopt;
  // Converts integers as well as fractions, so 7 comes back as 7.0; integers beyond 2 to the power
  // 53 may be rounded.
  return value->to_number<double>();
}

// Only the two JSON literals count. The numbers 0 and 1 and the quoted string "true" give nullopt,
// so a caller can tell "not a boolean" from false.
std::optional<bool> JsonValue::asBoolean() const {
  if (json_ == "true") return true;
  if (json_ == "false") return false;
  return std::nullopt;
}

// --- BaseModelMap ------------------------------------------------------------------------

BaseModelMap::BaseModelMap(int code) : resultcode(code) {}

BaseModelMap::BaseModelMap(int code, std::string text, JsonValue payload)
    : resultcode(code), message(std::move(text)), result(std::move(payload)) {}

// Reads just the outer layer of a reply: the code, the message and the result as raw JSON, whose
// shape is left to later code. It stops at the first problem and reports it through `error`, which
// may be null and is not touched on success.
std::optional<BaseModelMap> BaseModelMap::Parse(std::string_view reply, std::string* error) {
  auto fail = [&](const char* why) -> std::optional<BaseModelMap> {
    if (error != nullptr) *error = why;
    return std::nullopt;
  };
  const auto value = parseValue(reply);
  if (!value) return fail("reply is not JSON");
  const auto* object = value->if_object();
  if (object == nullptr) return fail("reply is not a JSON object");
  const auto* code = object->if_contains("resultcode");
  // The code must be a JSON integer that fits an int: 200 passes, while "200", 200.0 and
  // 3000000000 are all refused. The kind is tested before get_int64 and the range before the
  // narrowing cast, so neither can go wrong.
  if (code == nullptr || !code->is_int64() || !std::in_range<int>(code->get_int64())) {
    return fail("reply has no integer resultcode");
  }
  BaseModelMap envelope(static_cast<int>(code->get_int64()));
  if (const auto* message = object->if_contains("message")) {
    // A string is taken without its quotes. Null or a missing key leaves the message as
    // constructed, and any other kind is kept as its JSON text, so {"a":1} is not lost.
    if (message->is_string()) {
      envelope.message = std::string(message->get_string());
    } else if (!message->is_null()) {
      envelope.message = boost::json::serialize(*message);
    }
  }
  if (const auto* result = object->if_contains("result")) {
    // Any kind of result is accepted. An explicit null is stored as the text "null", while a
    // missing key leaves the value as the constructor made it.
    envelope.result = JsonValueAccess::make(boost::json::serialize(*result));
  }
  return envelope;
}

// --- descriptions for the mapper ---------------------------------------------------------

BOOST_DESCRIBE_STRUCT(MsgResponseBase, (), (message, resultcode))
BOOST_DESCRIBE_STRUCT(BaseResult, (MsgResponseBase), ())
BOOST_DESCRIBE_STRUCT(DataResult, (MsgResponseBase), (result))

BOOST_DESCRIBE_STRUCT(LoginResult::Data, (),
                      (token, version, iosVersion, payType, adUrl, apkVersion, apkIosVersion,
                       androidDownload, iosDownload, isnext, wsserver))
BOOST_DESCRIBE_STRUCT(LoginResult, (MsgResponseBase), (result))

BOOST_DESCRIBE_STRUCT(UserResult::User, (),
                      (userlogin, userName, photoLink, userType, userSource, deviceId, userCode,
                       flag))
BOOST_DESCRIBE_STRUCT(UserResult, (MsgResponseBase), (result))

BOOST_DESCRIBE_STRUCT(UserProfileResult::DailyGift, (), (runningDay, allowBuy))
BOOST_DESCRIBE_STRUCT(UserProfileResult::MonthlyCard, (), (overDay, rewardStatus))
BOOST_DESCRIBE_STRUCT(UserProfileResult::FreeAd, (), (overDay))
BOOST_DESCRIBE_STRUCT(UserProfileResult::DailyLottery, (), (overTimes, totalTimes, adTimes))
BOOST_DESCRIBE_STRUCT(UserProfileResult::ShopFlagData, (), (tuid, icon))
BOOST_DESCRIBE_STRUCT(UserProfileResult::medalInfo, (), (diffCharitable, showFlag))
BOOST_DESCRIBE_STRUCT(UserProfileResult::UserProfileHead, (),
                      (serverSame, ageProcess, isFriend, roleId, userId, createTime, gender, stage,
                       maxAge, education, totalSsets, totalCharm, totalDonation, motto, memorable,
                       nickname, daddyname, age, smallchange, isEffect, isMarry, photoLink,
                       reincarnationCount, healthyStr, maritalStr, spouseStr, childNum, friendNum,
                       birth, userCode, marryStatus, marryNum, divorceNum, updateName, roleStatus,
                       workStatus))
BOOST_DESCRIBE_STRUCT(UserProfileResult::UserProfile, (UserProfileResult::UserProfileHead),
                      (bag, totalAssets, vehicleCount, furnitureCount, clothingCount,
                       figure, subscribeDay, subscribeHour, subscribe, isBuySubscribe, memorableEn,
                       totalGold, effectTime1, effectTime2, effectTime3, foodId, familyId,
                       figuretype, prestige, temperament, goodPeopleNum, nutritional, appellation,
                       firstpay, dailyGift, monthlyCard, freeAd, dailyLottery, shopFlag,
                       foodPositionNum, medalInfoVoMap))
BOOST_DESCRIBE_STRUCT(UserProfileResult, (MsgResponseBase), (result))

BOOST_DESCRIBE_STRUCT(ProductResult::Product, (),
                      (tuid, nameCh, productType, nameEn, productCode, price, degree, health,
                       nutritional, isBuy, introduce, introduceEn))
BOOST_DESCRIBE_STRUCT(ProductResult, (MsgResponseBase), (result))
BOOST_DESCRIBE_STRUCT(ProductInfoResult::Product, (ProductResult::Product), (createby))
BOOST_DESCRIBE_STRUCT(ProductInfoResult, (MsgResponseBase), (result))

BOOST_DESCRIBE_STRUCT(MyProductResult::Data, (), (tuid, productId, shuliang, roleId))
BOOST_DESCRIBE_STRUCT(MyProductResult, (MsgResponseBase), (result))

BOOST_DESCRIBE_STRUCT(ProductListResult::Data, (),
                      (tuid, nameCh, productType, nameEn, productCode, price, degree, introduce,
                       introduceEn, shuliang, donation))
BOOST_DESCRIBE_STRUCT(ProductListResult, (MsgResponseBase), (result))

BOOST_DESCRIBE_STRUCT(GoodsListResult::Data, (),
                      (tuid, nameCh, goodsType, nameEn, goodsCode, stage, price, shuliang, remark2,
                       remark2En, remark, remarkEn, created))
BOOST_DESCRIBE_STRUCT(GoodsListResult, (MsgResponseBase), (result))

BOOST_DESCRIBE_STRUCT(ProductBuyResult::Data, (), (totalSsets, nameCh, nameEn, price))
BOOST_DESCRIBE_STRUCT(ProductBuyResult, (MsgResponseBase), (result))

BOOST_DESCRIBE_STRUCT(ChargeProductResult::Product, (),
                      (productCode, productType, money, shuliang, iosTuid, tuid))
BOOST_DESCRIBE_STRUCT(ChargeProductResult::Activity, (), (productId, paType, acImg, jsonData))
BOOST_DESCRIBE_STRUCT(ChargeProductResult::DataResult, (), (data, activityList, freeReceive))
BOOST_DESCRIBE_STRUCT(ChargeProductResult, (MsgResponseBase), (result))

BOOST_DESCRIBE_STRUCT(SnacksCordialProduct::Data, (), (snacks, cordial))
BOOST_DESCRIBE_STRUCT(SnacksCordialProduct, (MsgResponseBase), (result))
BOOST_DESCRIBE_STRUCT(ColdProduct, (MsgResponseBase), (result))

BOOST_DESCRIBE_STRUCT(UseProductResult::Data, (), (tuid, productCode, createby))
BOOST_DESCRIBE_STRUCT(UseProductResult::Opposite, (), (tuid, productCode, createby))
BOOST_DESCRIBE_STRUCT(UseProductResult, (MsgResponseBase), (result, opposite))

BOOST_DESCRIBE_STRUCT(UseProductResult2::Product, (),
                      (tuid, productCode, productType, roleId, createby))
BOOST_DESCRIBE_STRUCT(UseProductResult2::Data, (), (result, opposite))
BOOST_DESCRIBE_STRUCT(UseProductResult2, (MsgResponseBase), (result))

BOOST_DESCRIBE_STRUCT(PlaceFoodResult::RoleState, (), (roleId, roleStatus))
BOOST_DESCRIBE_STRUCT(PlaceFoodResult::Data, (),
                      (self, other, eventCountEnd, task, selfstatus, oppsiteStatus))
BOOST_DESCRIBE_STRUCT(PlaceFoodResult, (MsgResponseBase), (result))

BOOST_DESCRIBE_STRUCT(FriendResult::Data, (),
                      (roleId, gender, nickname, age, price, photoLink, stage, recvnum, sendnum,
                       roleStatus, marryStatus))
BOOST_DESCRIBE_STRUCT(FriendResult, (MsgResponseBase), (result))

BOOST_DESCRIBE_STRUCT(SendNumResult::Data, (), (sendNum, maxGoldNum))
BOOST_DESCRIBE_STRUCT(SendNumResult, (MsgResponseBase), (result))

BOOST_DESCRIBE_STRUCT(RankResult::Data, (),
                      (rank, roleId, photoLink, age, name, gender, stage, totalSsets))
BOOST_DESCRIBE_STRUCT(RankResult, (MsgResponseBase), (result))

// ApplyCheckResult::Data has a codec of its own (its key "friend" is a C++ keyword).
BOOST_DESCRIBE_STRUCT(ApplyCheckResult, (MsgResponseBase), (result))

BOOST_DESCRIBE_STRUCT(CheckLogResult::Data, (), (tuid, created, updated, applyType, status))
BOOST_DESCRIBE_STRUCT(CheckLogResult, (MsgResponseBase), (result))

BOOST_DESCRIBE_STRUCT(FamilyMemberResult::Data, (),
                      (tuid, roleId, photoLink, age, nickname, gender, assets, figure, figureType))
BOOST_DESCRIBE_STRUCT(FamilyMemberResult::Result, (), (list, marryAsset))
BOOST_DESCRIBE_STRUCT(FamilyMemberResult, (MsgResponseBase), (result))

BOOST_DESCRIBE_STRUCT(FamilyStoreResult::Data, (), (asset, showasset, flag, asset2))
BOOST_DESCRIBE_STRUCT(FamilyStoreResult, (MsgResponseBase), (result))

BOOST_DESCRIBE_STRUCT(FamilyMarryResult::Child, (), (name, gender, age, birh))
BOOST_DESCRIBE_STRUCT(FamilyMarryResult::Data, (),
                      (memberList, childList, marryDate, level, intimate, nextIntimate, unlockGame,
                       familyUpgrade))
BOOST_DESCRIBE_STRUCT(FamilyMarryResult, (MsgResponseBase), (result))

BOOST_DESCRIBE_STRUCT(ChildResult::Child, (), (tuid, name, gender, birh, age, status))
BOOST_DESCRIBE_STRUCT(ChildResult, (MsgResponseBase), (result))

BOOST_DESCRIBE_STRUCT(MarrySuccessResult::Data, (), (eventId, content))
BOOST_DESCRIBE_STRUCT(MarrySuccessResult, (MsgResponseBase), (result))
BOOST_DESCRIBE_STRUCT(ApplyDivoceResult::Data, (), (eventId, childNum))
BOOST_DESCRIBE_STRUCT(ApplyDivoceResult, (MsgResponseBase), (result))
BOOST_DESCRIBE_STRUCT(ApplyDivorceDataResult::Data, (), (time, applyId))
BOOST_DESCRIBE_STRUCT(ApplyDivorceDataResult, (MsgResponseBase), (result))
BOOST_DESCRIBE_STRUCT(AssetResult::Data, (), (eventId, asset, myasset))
BOOST_DESCRIBE_STRUCT(AssetResult, (MsgResponseBase), (result))
BOOST_DESCRIBE_STRUCT(GameOverResult::Data, (), (eventId, content, roleId))
BOOST_DESCRIBE_STRUCT(GameOverResult, (MsgResponseBase), (result))
BOOST_DESCRIBE_STRUCT(JoyfulFruitResult::Data, (), (tuid, orderNo))
BOOST_DESCRIBE_STRUCT(JoyfulFruitResult, (MsgResponseBase), (result))

BOOST_DESCRIBE_STRUCT(AnnouncementResult::Data, (),
                      (tuid, content, created, title, type, read, bagList))
BOOST_DESCRIBE_STRUCT(AnnouncementResult, (MsgResponseBase), (result))
BOOST_DESCRIBE_STRUCT(MessageResult::Data, (), (tuid, content, created, isRead, nickname))
BOOST_DESCRIBE_STRUCT(MessageResult, (MsgResponseBase), (result))
BOOST_DESCRIBE_STRUCT(SalaryResult::Data, (),
                      (tuid, content, created, salary, stageId, remark, status))
BOOST_DESCRIBE_STRUCT(SalaryResult, (MsgResponseBase), (result))

BOOST_DESCRIBE_STRUCT(GonggaoData, (),
                      (channel, newsContent, newsSort, newsTitle, tuid, updatetime, version))
BOOST_DESCRIBE_STRUCT(GonggaoResult, (MsgResponseBase), (result))
BOOST_DESCRIBE_STRUCT(GoodsItem, (), (productCode, nutritional, health))

}  // namespace lifeshell

namespace platform::json {

// Lets a model hold a part of the reply whose shape is not fixed, by keeping it as JSON text
// inside JsonValue.
template <>
struct Codec<lifeshell::JsonValue> {
  // Accepts every kind of value and so never uses the failure argument; a field of this type
  // cannot make its model fail to read. A wrong shape shows up later, when the accessors return
  // nullopt.
  static bool read(const boost::json::value& value, lifeshell::JsonValue& out, ReadFailure&) {
    out = lifeshell::JsonValueAccess::make(boost::json::serialize(value));
    return true;
  }
  // The stored text is parsed back into a tree, so it is written as nested JSON and not as one
  // quoted string. An unset value arrives as "null", because json() supplies that.
  static void write(const lifeshell::JsonValue& in, boost::json::value& out) {
    boost::system::error_code ec;
    out = boost::json::parse(in.json(), ec);
    // Text that does not parse is written as null, which keeps the surrounding document valid.
    if (ec) out = nullptr;
  }
};

// Written by hand because the described structs take their JSON keys from the member names, and
// the member here is friend_ while the key is "friend". Reading and writing must use the same two
// keys, so a new member has to be added to both.
template <>
struct Codec<lifeshell::ApplyCheckResult::Data> {
  static bool read(const boost::json::value& value, lifeshell::ApplyCheckResult::Data& out,
                   ReadFailure& failure) {
    const auto* object = value.if_object();
    if (object == nullptr) return failure.fail(std::string("expected an object, found ") + kindName(value));
    // Pairs each key with the member of `out` that receives it, so the loop treats both alike.
    const std::pair<const char*, int*> members[] = {{"friend", &out.friend_}, {"qiuhun", &out.qiuhun}};
    for (const auto& [name, target] : members) {
      const auto* found = object->if_contains(name);
      // A missing or null key is no error; the member keeps the value it had before. Reading
      // {"qiuhun":1} therefore sets one member and leaves friend_ alone.
      if (found == nullptr || found->is_null()) continue;
      if (!detail::read(*found, *target, failure)) {
        // Adds the key to the failure, so the report says which field had the wrong type. Members
        // read before it keep their new values, so `out` may be partly filled when false is
        // returned.
        failure.inField(name);
        return false;
      }
    }
    return true;
  }
  static void write(const lifeshell::ApplyCheckResult::Data& in, boost::json::value& out) {
    // Replaces whatever `out` held with an empty object. Both keys are then written, zeros
    // included.
    auto& object = out.emplace_object();
    object["friend"] = in.friend_;
    object["qiuhun"] = in.qiuhun;
  }
};

}  // namespace platform::json

namespace lifeshell {

// The body is visible only in this source file, so other files link against the instantiations
// made by the list at the end. The unnamed bool has no effect on the result.
template <class T>
std::optional<T> Json::Deserialize(std::string_view jsonString, bool) {
  return platform::json::read<T>(jsonString);
}

// The counterpart of Deserialize, bound to the same list of types; its bool is likewise ignored.
template <class T>
std::string Json::Serializer(const T& jsonData, bool) {
  return platform::json::write(jsonData);
}

// Instantiates both directions for one model. It has to be used after the struct descriptions and
// the Codec specialisations above, since the language requires a specialisation to be declared
// before the first use that would instantiate it.
#define LIFESHELL_JSON_MODEL(T)                                                  \
  template std::optional<T> Json::Deserialize<T>(std::string_view, bool);        \
  template std::string Json::Serializer<T>(const T&, bool);

// A model that other files pass to Json needs a line here; without one the program fails at link
// time, not at compile time. Types reached only as members, such as LoginResult::Data, need none,
// because the mapper instantiates them along with the outer model. UserProfileResult::UserProfile
// has its own line and so can also be read alone.
LIFESHELL_JSON_MODEL(MsgResponseBase)
LIFESHELL_JSON_MODEL(BaseResult)
LIFESHELL_JSON_MODEL(DataResult)
LIFESHELL_JSON_MODEL(LoginResult)
LIFESHELL_JSON_MODEL(UserResult)
LIFESHELL_JSON_MODEL(UserProfileResult)
LIFESHELL_JSON_MODEL(UserProfileResult::UserProfile)
LIFESHELL_JSON_MODEL(ProductResult)
LIFESHELL_JSON_MODEL(ProductInfoResult)
LIFESHELL_JSON_MODEL(MyProductResult)
LIFESHELL_JSON_MODEL(ProductListResult)
LIFESHELL_JSON_MODEL(GoodsListResult)
LIFESHELL_JSON_MODEL(ProductBuyResult)
LIFESHELL_JSON_MODEL(ChargeProductResult)
LIFESHELL_JSON_MODEL(SnacksCordialProduct)
LIFESHELL_JSON_MODEL(ColdProduct)
LIFESHELL_JSON_MODEL(UseProductResult)
LIFESHELL_JSON_MODEL(UseProductResult2)
LIFESHELL_JSON_MODEL(PlaceFoodResult)
LIFESHELL_JSON_MODEL(FriendResult)
LIFESHELL_JSON_MODEL(SendNumResult)
LIFESHELL_JSON_MODEL(RankResult)
LIFESHELL_JSON_MODEL(ApplyCheckResult)
LIFESHELL_JSON_MODEL(CheckLogResult)
LIFESHELL_JSON_MODEL(FamilyMemberResult)
LIFESHELL_JSON_MODEL(FamilyStoreResult)
LIFESHELL_JSON_MODEL(FamilyMarryResult)
LIFESHELL_JSON_MODEL(ChildResult)
LIFESHELL_JSON_MODEL(MarrySuccessResult)
LIFESHELL_JSON_MODEL(ApplyDivoceResult)
LIFESHELL_JSON_MODEL(ApplyDivorceDataResult)
LIFESHELL_JSON_MODEL(AssetResult)
LIFESHELL_JSON_MODEL(GameOverResult)
LIFESHELL_JSON_MODEL(JoyfulFruitResult)
LIFESHELL_JSON_MODEL(AnnouncementResult)
LIFESHELL_JSON_MODEL(MessageResult)
LIFESHELL_JSON_MODEL(SalaryResult)
LIFESHELL_JSON_MODEL(GonggaoResult)
LIFESHELL_JSON_MODEL(GoodsItem)
LIFESHELL_JSON_MODEL(JsonMap)

#undef LIFESHELL_JSON_MODEL

}  // namespace lifeshell
