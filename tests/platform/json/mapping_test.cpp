/*
 * Maps JSON text to C++ structs and back and compares values, error messages and written text
 * exactly. The structs are described to Boost.Describe, which gives the mapping their member
 * names, so the keys are those names, case included. A record goes in as text, comes out as an
 * optional struct, and on failure leaves a message starting with the path to the bad value.
 * Further tests cover reading into an existing record, maps with integer keys, records flattened
 * to text, and the map that keeps insertion order.
 */
#include "platform/json/mapping.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace {

namespace pj = platform::json;

// In JSON the values stand for the names: 2 is read as Demo, and Debug is written as 1.
enum class Mode { Release = 0, Debug = 1, Demo = 2 };
BOOST_DESCRIBE_ENUM(Mode, Release, Debug, Demo)

struct Envelope {
  // Unusual defaults, so that a test can tell a member left alone from one that was read.
  int resultcode = -7;
  std::string message = "unset";
};
// C++ cannot list members by itself: a member missing from this list is not seen by the mapping.
// The order here is also the order in which they are written.
BOOST_DESCRIBE_STRUCT(Envelope, (), (resultcode, message))

struct Item {
  std::int64_t id = 0;
  std::string name;
  double price = 0;
};
BOOST_DESCRIBE_STRUCT(Item, (), (id, name, price))

struct Payload {
  std::vector<Item> items;
  std::map<std::string, int> counts;
  // Keeps keys in the order they arrive, while the std::map above sorts them.
  pj::OrderedMap<std::string, std::string> labels;
  std::optional<Item> best;
  std::uint64_t big = 0;
  bool flag = false;
  Mode mode = Mode::Release;
  float ratio = 0.5f;
  std::string keepMe = "default";
};
BOOST_DESCRIBE_STRUCT(Payload, (), (items, counts, labels, best, big, flag, mode, ratio, keepMe))

struct Reply : Envelope {
  Payload result;
  boost::json::value extra;
};
// Naming the base makes its members part of the same JSON object, written ahead of the derived
// ones.
BOOST_DESCRIBE_STRUCT(Reply, (Envelope), (result, extra))

TEST(JsonMapping, ReadsNestedRecordsByExactName) {
  const auto reply = pj::read<Reply>(R"({
    "resultcode": 1, "message": "ok", "unknownKey": [1, 2, {"x": 3}],
    "result": {
      "items": [{"id": 9007199254740993, "name": "铲子", "price": 2}, {"id": -9223372036854775808}],
      "counts": {"a": 1, "b": 2},
      "labels": {"z": "last", "a": "first", "m": "mid"},
      "best": {"name": "top"},
      "big": 18446744073709551615,
      "flag": true, "mode": 2, "ratio": 0.25, "KeepMe": "wrong case is another key"
    },
    "extra": {"anything": [true, null]}
  })");
  ASSERT_TRUE(reply);
  EXPECT_EQ(reply->resultcode, 1);
  EXPECT_EQ(reply->message, "ok");
  const Payload& p = reply->result;
  ASSERT_EQ(p.items.size(), 2u);
  EXPECT_EQ(p.items[0].id, 9007199254740993LL);  // not representable as a double
  EXPECT_EQ(p.items[0].name, "铲子");
  // A whole number is accepted for a floating-point member.
  EXPECT_EQ(p.items[0].price, 2.0);
  EXPECT_EQ(p.items[1].id, INT64_MIN);
  EXPECT_EQ(p.items[1].name, "");
  EXPECT_EQ((p.counts), (std::map<std::string, int>{{"a", 1}, {"b", 2}}));
  std::vector<std::string> order;
  for (const auto& [key, value] : p.labels) order.push_back(key);
  EXPECT_EQ(order, (std::vector<std::string>{"z", "a", "m"}));
  ASSERT_TRUE(p.best);
  EXPECT_EQ(p.best->name, "top");
  EXPECT_EQ(p.big, UINT64_MAX);
  EXPECT_TRUE(p.flag);
  EXPECT_EQ(p.mode, Mode::Demo);
  EXPECT_FLOAT_EQ(p.ratio, 0.25f);
  // "KeepMe" differs in case, so it counts as an unknown key; like "unknownKey" it is passed over
  // without an error.
  EXPECT_EQ(p.keepMe, "default");
  // A member of the library's own value type takes whatever stands there, unconverted.
  EXPECT_EQ(boost::json::serialize(reply->extra), R"({"anything":[true,null]})");
}

// Null counts as missing, even for a string or a number, so the default stays.
TEST(JsonMapping, MissingAndNullKeysKeepDefaults) {
  const auto reply = pj::read<Reply>(R"({"message": null, "result": {"best": null, "ratio": null}})");
  ASSERT_TRUE(reply);
  EXPECT_EQ(reply->resultcode, -7);
  EXPECT_EQ(reply->message, "unset");
  EXPECT_FALSE(reply->result.best);
  EXPECT_FLOAT_EQ(reply->result.ratio, 0.5f);
  EXPECT_TRUE(reply->extra.is_null());
}

TEST(JsonMapping, WrongTypesFailTheWholeReadWithThePath) {
  struct Case {
    const char* text;
    const char* error;
  };
  // The path joins member names and map keys with dots and adds array positions in brackets. In
  // the fourth case item 0 is fine and item 1 has the fraction, hence "result.items[1].id".
  // 2147483648 is one more than a 32-bit int holds.
  const Case cases[] = {
      {R"({"resultcode": "1"})", "resultcode: expected an integer, found a string"},
      {R"({"message": 5})", "message: expected a string, found an integer"},
      {R"({"result": []})", "result: expected an object, found an array"},
      {R"({"result": {"items": [{"id": 1}, {"id": 1.5}]}})", "result.items[1].id: expected an integer, found a fraction"},
      {R"({"result": {"items": {"id": 1}}})", "result.items: expected an array, found an object"},
      {R"({"result": {"counts": {"a": true}}})", "result.counts.a: expected an integer, found a boolean"},
      {R"({"result": {"flag": 1}})", "result.flag: expected a boolean, found an integer"},
      {R"({"result": {"mode": "Fast"}})", "result.mode: unknown name \"Fast\""},
      {R"({"result": {"big": -1}})", "result.big: number -1 out of range"},
      {R"({"resultcode": 2147483648})", "resultcode: number 2147483648 out of range"},
      {R"({"result": {"ratio": "x"}})", "result.ratio: expected a number, found a string"},
      {R"([1, 2])", "expected an object, found an array"},
      {R"({"resultcode": 1,})", "invalid JSON: "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    std::string error;
    EXPECT_FALSE(pj::read<Reply>(c.text, &error));
    // Only the beginning is compared, so the parser's own wording after "invalid JSON: " may vary.
    EXPECT_EQ(error.substr(0, std::string(c.error).size()), c.error);
    EXPECT_FALSE(error.empty());
  }
}

TEST(JsonMapping, IntegerConversions) {
  struct Case {
    const char* text;
    bool ok;
  };
  // What counts is the value, not the spelling: 3.0 and 1e2 are whole and fit, while 1e300 and
  // -2147483649, one below the minimum, do not.
  const Case cases[] = {
      {R"({"resultcode": 3.0})", true},           {R"({"resultcode": -2147483648})", true},
      {R"({"resultcode": -2147483649})", false},  {R"({"resultcode": 1e300})", false},
      {R"({"resultcode": 2147483647})", true},    {R"({"resultcode": 1e2})", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(pj::read<Envelope>(c.text).has_value(), c.ok);
  }
  EXPECT_EQ(pj::read<Envelope>(R"({"resultcode": 1e2})")->resultcode, 100);
}

TEST(JsonMapping, FailedReadLeavesTargetUntouched) {
  Reply reply;
  reply.message = "before";
  reply.result.items.push_back(Item{1, "kept", 0});
  std::string error;
  // The good "message" stands before the bad id. It still does not reach the target, so changes
  // take effect only when the whole read succeeds.
  EXPECT_FALSE(pj::readInto(R"({"message": "after", "result": {"items": [{"id": "x"}]}})", reply, &error));
  EXPECT_EQ(reply.message, "before");
  ASSERT_EQ(reply.result.items.size(), 1u);
  EXPECT_EQ(reply.result.items[0].name, "kept");

  // A successful read into an existing record treats its values as the defaults.
  EXPECT_TRUE(pj::readInto(R"({"resultcode": 1})", reply, &error));
  EXPECT_EQ(reply.message, "before");
  EXPECT_EQ(reply.resultcode, 1);
}

TEST(JsonMapping, WritesMembersInDeclarationOrderAndRoundTrips) {
  Reply reply;
  reply.resultcode = 1;
  reply.message = "好!\n\"q\"";
  reply.result.items = {Item{9007199254740993LL, "a", 1.5}};
  reply.result.labels.set("z", "1");
  reply.result.labels.set("a", "2");
  reply.result.big = UINT64_MAX;
  reply.result.mode = Mode::Debug;
  reply.extra = boost::json::parse(R"({"k":[1]})");
  const std::string text = pj::write(reply);
  // Doubles are written with an exponent, so 1.5 becomes 1.5E0 and 0.5 becomes 5E-1. An unset
  // optional is written as null and an empty map as {}, which means every member appears in the
  // text.
  EXPECT_EQ(text,
            R"({"resultcode":1,"message":"好!\n\"q\"","result":{"items":[{"id":9007199254740993,"name":"a","price":1.5E0}],)"
            R"("counts":{},"labels":{"z":"1","a":"2"},"best":null,"big":18446744073709551615,"flag":false,)"
            R"("mode":1,"ratio":5E-1,"keepMe":"default"},"extra":{"k":[1]}})");
  const auto back = pj::read<Reply>(text);
  ASSERT_TRUE(back);
  // The structs have no equality operator, so writing the result again and comparing the text
  // stands in for comparing the records.
  EXPECT_EQ(pj::write(*back), text);
}

TEST(JsonMapping, MapsWithIntegerKeys) {
  const auto ok = pj::read<std::map<std::int64_t, std::string>>(R"({"1001": "a", "-2": "b"})");
  ASSERT_TRUE(ok);
  EXPECT_EQ(ok->at(1001), "a");
  EXPECT_EQ(ok->at(-2), "b");
  std::string error;
  // The whole key has to be a number; the leading 12 is not enough.
  EXPECT_FALSE((pj::read<std::map<int, std::string>>(R"({"12x": "a"})", &error)));
  EXPECT_EQ(error, "12x: key \"12x\" is not an integer in range");
  // std::map sorts by number, so -2 comes first although it was read second.
  EXPECT_EQ(pj::write(*ok), R"({"-2":"b","1001":"a"})");
}

TEST(JsonTextRecords, KeepsOrderAndTurnsScalarsIntoText) {
  // Each field becomes text: 3 is "3", true is "true", and an array keeps its JSON form. A null
  // field is dropped, but a record without fields, like "1001", is kept.
  const auto records = pj::readTextRecords(
      R"({"1002": {"name": "鸡蛋", "price": 3, "tags": ["a"], "gone": null, "ok": true}, "1001": {}})");
  ASSERT_TRUE(records);
  std::vector<std::string> tuids;
  for (const auto& [tuid, fields] : *records) tuids.push_back(tuid);
  EXPECT_EQ(tuids, (std::vector<std::string>{"1002", "1001"}));
  const auto* egg = records->find("1002");
  ASSERT_NE(egg, nullptr);
  EXPECT_EQ(*egg->find("name"), "鸡蛋");
  EXPECT_EQ(*egg->find("price"), "3");
  EXPECT_EQ(*egg->find("tags"), R"(["a"])");
  EXPECT_EQ(*egg->find("ok"), "true");
  EXPECT_EQ(egg->find("gone"), nullptr);

  std::string error;
  // The values at the top level must be objects, since each one is a record.
  EXPECT_FALSE(pj::readTextRecords(R"({"1": "flat"})", &error));
  EXPECT_EQ(error, "1: expected an object, found a string");
  EXPECT_FALSE(pj::readTextRecords("[]", &error));
  EXPECT_FALSE(pj::readTextRecords("{", &error));
}

TEST(JsonOrderedMap, FirstAddWinsAndSetKeepsPosition) {
  // add refuses a key that exists, so b stays 1. set changes b to 4 in its old place and appends
  // a; c is then created by the index operator. Erasing a leaves b and c in order.
  pj::OrderedMap<std::string, int> map;
  EXPECT_TRUE(map.add("b", 1));
  EXPECT_FALSE(map.add("b", 2));
  map.set("a", 3);
  map.set("b", 4);
  map["c"] = 5;
  EXPECT_TRUE(map.erase("a"));
  std::vector<std::pair<std::string, int>> items(map.begin(), map.end());
  EXPECT_EQ(items, (std::vector<std::pair<std::string, int>>{{"b", 4}, {"c", 5}}));
  // The lookup still finds c after the entry before it has been erased, so positions are kept in
  // step.
  EXPECT_EQ(*map.find("c"), 5);
}

}  // namespace
