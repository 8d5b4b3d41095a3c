/*
 * Checks that message bodies keep their field order and their exact byte form. One field list per
 * class drives everything: VisitFields passes each field to a visitor, and the two visitors here
 * fill a body with random values and print it as text. Bodies are made by class name, written to a
 * ByteBuffer and read back in the same order, then compared through their printed form. Fixed byte
 * vectors pin the encoding itself, since a round trip alone would not notice a change made to both
 * writing and reading. Damaged input must fail with an error text.
 */
#include "net/messages/bodies.h"

#include <gtest/gtest.h>

#include <map>
#include <random>

#include "net/messages/msg_type.h"
#include "test_bytes.h"

using protocol_test::Ascii;
using protocol_test::Bytes;
using protocol_test::Cat;
using protocol_test::Hex;

namespace {

// Describes every field of a body as "name=value;" (products nested in braces).
class Dump final : public FieldVisitor {
 public:
  void Id(const char* n, std::int64_t& v) override { out += std::string(n) + "=" + std::to_string(v) + ";"; }
  void Int(const char* n, std::int32_t& v) override { out += std::string(n) + "=" + std::to_string(v) + ";"; }
  // An absent text prints as null without quotes and an empty one as '', so a round trip that
  // confuses the two is caught.
  void Text(const char* n, std::optional<std::string>& v) override {
    out += std::string(n) + "=" + (v ? "'" + *v + "'" : "null") + ";";
  }
  void Bool(const char* n, bool& v) override { out += std::string(n) + "=" + (v ? "true" : "false") + ";"; }
  void Record(const char* n, std::optional<Product>& v) override {
    out += std::string(n) + "=";
    if (!v) {
      out += "null;";
      return;
    }
    out += "{";
    // The product's fields go through this same visitor and land in the same string, between the
    // braces.
    v->VisitFields(*this);
    out += "};";
  }
  std::string out;
};

// The body is taken by non-const reference because VisitFields hands out its fields for writing,
// although Dump leaves them unchanged.
std::string Describe(BaseModel& m) {
  Dump d;
  m.VisitFields(d);
  return d.out;
}

// Fills every field with random values, texts absent, empty or multi-byte.
class Fill final : public FieldVisitor {
 public:
  // A fixed seed makes a failing body reproducible.
  explicit Fill(unsigned seed) : rng(seed) {}
  void Id(const char*, std::int64_t& v) override {
    // Two 32-bit draws fill all 64 bits, so negative ids occur as well and their minus sign is
    // tested on the wire.
    v = static_cast<std::int64_t>((std::uint64_t{rng()} << 32) | rng());
  }
  void Int(const char*, std::int32_t& v) override { v = static_cast<std::int32_t>(rng()); }
  void Text(const char*, std::optional<std::string>& v) override {
    static const char* texts[] = {"", "a", "玩家", "with space", "\x01\x02"};
    // About one text in six is absent; the others come from the table, which includes the empty
    // string and control characters.
    if (rng() % 6 == 0)
      v.reset();
    else
      v = texts[rng() % 5];
  }
  void Bool(const char*, bool& v) override { v = rng() % 2; }
  void Record(const char*, std::optional<Product>& v) override {
    if (rng() % 3 == 0) {
      v.reset();  // written as an empty product
      return;
    }
    // The product must exist before its fields can be visited.
    v.emplace();
    v->VisitFields(*this);
  }
  std::mt19937 rng;
};

std::string Layout(BaseModel& m) {
  static const char* kinds[] = {"id", "int", "text", "bool", "Product"};
  std::string s;
  // The kind's numeric value indexes the table above, so the names there must stay in the order of
  // the enum. Each field ends with a comma and a space, which is why the expected strings do too.
  for (const auto& f : m.fields()) s += std::string(f.name) + " " + kinds[static_cast<int>(f.kind)] + ", ";
  return s;
}

}  // namespace

TEST(Bodies, CatalogueLaysOutEveryClassInWireOrder) {
  // Fields have no names on the wire, so their order is the format. Swapping two fields in a class
  // changes the bytes for the other side, and this table makes such a change visible.
  const std::map<std::string, std::string> layouts = {
      {"LoginCm", "userId id, nickname text, roleId id, familyId id, marryId id, token text, "},
      {"LoginSm", "code int, "},
      {"OtherLoginSm", "code int, "},
      {"FeedFoodCm", "productMy Product, productOther Product, roleId id, "},
      {"FeedFoodSm", "code int, productMy Product, productOther Product, roleId id, "},
      {"DepositCm", "familyId id, mymoney int, oppsitemoney int, showasset text, roleId id, flag bool, "},
      {"DepositSm", "familyId id, mymoney int, oppsitemoney int, showasset text, roleId id, flag bool, "},
      {"GiveBackFoodCm", "roleId id, tuid int, "},
      {"GiveBackFoodSm", "code int, tuid int, "},
      {"MarryCm", "familyId id, roleId id, remindEventId id, photoCode text, content text, "},
      {"MarrySm", "familyId id, roleId id, remindEventId id, photoCode text, content text, "},
      {"QiuHunCm", "familyId id, roleId id, remindEventId id, content text, "},
      {"QiuHunSm", "familyId id, roleId id, remindEventId id, content text, "},
      {"DivoceApplyCm", "familyId id, roleId id, remindEventId id, childNum int, "},
      {"DivoceApplySm", "familyId id, roleId id, remindEventId id, childNum int, "},
      {"DivoceCm", "familyId id, roleId id, remindEventId id, asset int, "},
      {"DivoceSm", "familyId id, roleId id, remindEventId id, asset int, "},
      {"CancelDivoceCm", "familyId id, roleId id, remindEventId id, content text, "},
      {"CancelDivoceSm", "familyId id, roleId id, remindEventId id, content text, "},
      {"BreakLoverCm", "familyId id, roleId id, remindEventId id, asset int, "},
      {"BreakLoverSm", "familyId id, roleId id, remindEventId id, asset int, "},
      {"GameOverCm", "familyId id, roleId id, remindEventId id, content text, "},
      {"GameOverSm", "familyId id, roleId id, remindEventId id, content text, "},
      {"QuickenCm", "familyId id, roleId id, eventCode text, "},
      {"QuickenSm", "familyId id, roleId id, eventCode text, "},
      {"Product", "tuid int, productCode text, roleId id, "},
  };
  // Equal sizes together with the lookup by name below catch a class missing on either side; at()
  // throws for a name the table lacks.
  ASSERT_EQ(BodyClassNames().size(), layouts.size());
  for (const char* name : BodyClassNames()) {
    SCOPED_TRACE(name);
    auto body = CreateBody(name);
    ASSERT_NE(body, nullptr);
    EXPECT_STREQ(body->className(), name);
    EXPECT_EQ(Layout(*body), layouts.at(name));
  }
  EXPECT_EQ(CreateBody("NoSuchCm"), nullptr);
}

TEST(Bodies, RandomBodiesRoundTripThroughOneBuffer) {
  for (unsigned seed = 0; seed < 20; ++seed) {
    // All bodies share one buffer without separators, so a body that reads a byte too many or too
    // few spoils the one after it.
    ByteBuffer buffer;
    std::vector<std::pair<std::unique_ptr<BaseModel>, std::string>> written;
    for (const char* name : BodyClassNames()) {
      auto body = CreateBody(name);
      // Gives each body its own seed: the fifth body of round 3 gets 3 * 100 + 4 = 304. This holds
      // while there are no more than 100 classes.
      Fill fill(seed * 100 + static_cast<unsigned>(written.size()));
      body->VisitFields(fill);
      body->WriteTo(buffer);
      written.emplace_back(std::move(body), "");
      written.back().second = Describe(*written.back().first);  // after the write: missing products filled
    }
    for (auto& [original, description] : written) {
      SCOPED_TRACE(original->className());
      auto copy = CreateBody(original->className());
      ASSERT_TRUE(copy->ReadFrom(buffer)) << buffer.error();
      EXPECT_EQ(Describe(*copy), description);
    }
    // Nothing may be left over once the last body is read.
    EXPECT_EQ(buffer.ReadableBytes(), 0);
  }
}

TEST(Bodies, WireVectors) {
  ByteBuffer quicken;
  QuickenCm q(5, 7);
  q.eventCode = "a";
  q.WriteTo(quicken);
  // A text is a presence byte 01, a four-byte length with the high byte first, then its
  // characters. Ids travel as decimal text, so familyId 5 becomes 01, 00 00 00 01, 35.
  EXPECT_EQ(quicken.ToArray(), Hex("01 00 00 00 01 35  01 00 00 00 01 37  01 00 00 00 01 61"));

  GiveBackFoodSm give;
  // An int is four raw bytes, high byte first: 00 00 00 2A is 42.
  auto giveBytes = ByteBuffer::FromBytes(Hex("00 00 00 01 00 00 00 2A"));
  ASSERT_TRUE(give.ReadFrom(giveBytes));
  EXPECT_EQ(give.code, 1);
  EXPECT_EQ(give.tuid, 42);

  // Missing products go out as empty ones: tuid 0, no product code, role id "0".
  ByteBuffer feed;
  FeedFoodCm f;
  f.roleId = 9;
  f.WriteTo(feed);
  // Four zero bytes for tuid, a single 00 for the absent product code, with no length after it,
  // and the id 0 as the one-character text 30.
  const Bytes emptyProduct = Hex("00 00 00 00  00  01 00 00 00 01 30");
  EXPECT_EQ(feed.ToArray(), Cat({emptyProduct, emptyProduct, Hex("01 00 00 00 01 39")}));
  // Writing changes the body: the missing product now exists in the object, not just in the bytes.
  ASSERT_TRUE(f.productMy.has_value());
  EXPECT_EQ(f.productMy->productCode, std::nullopt);

  // The id -4 is a two-character text, so its length is 2. The last byte is 05 rather than 01 to
  // show that a flag is not limited to 01 for true.
  auto depositBytes = ByteBuffer::FromBytes(Cat({Hex("01 00 00 00 01 31  00 00 00 02  00 00 00 03  00"),
                                                 Hex("01 00 00 00 02"), Ascii("-4"), Hex("05")}));
  DepositSm d;
  ASSERT_TRUE(d.ReadFrom(depositBytes)) << depositBytes.error();
  EXPECT_EQ(d.familyId, 1);
  EXPECT_EQ(d.mymoney, 2);
  EXPECT_EQ(d.oppsitemoney, 3);
  EXPECT_EQ(d.showasset, std::nullopt);
  EXPECT_EQ(d.roleId, -4);
  EXPECT_TRUE(d.flag);
}

TEST(Bodies, CutOrBadBodiesFailTheRead) {
  LoginCm login;
  login.userId = 123;
  login.nickname = "nick";
  login.roleId = 4;
  login.token = "t";
  ByteBuffer whole;
  login.WriteTo(whole);
  const Bytes bytes = whole.ToArray();
  // Every cut short of the whole body fails; the whole body reads.
  for (std::size_t cut = 0; cut < bytes.size(); ++cut) {
    SCOPED_TRACE(cut);
    auto b = ByteBuffer::FromBytes({bytes.data(), cut});
    LoginCm out;
    EXPECT_FALSE(out.ReadFrom(b));
    EXPECT_FALSE(b.error().empty());
  }
  auto b = ByteBuffer::FromBytes(bytes);
  LoginCm out;
  EXPECT_TRUE(out.ReadFrom(b));

  // In both cases the bad id comes first and four bytes for tuid follow, so the failure cannot
  // come from a missing int. The first id starts with a digit, which shows that the whole text
  // must be a number; the second is absent, which a text field may be but an id may not.
  struct Bad {
    const char* name;
    Bytes body;
  } bad[] = {
      {"id that is not a number", Cat({Hex("01 00 00 00 02"), Ascii("1x"), Hex("00 00 00 01")})},
      {"id without text", Hex("00 00 00 00 01")},
  };
  for (const auto& c : bad) {
    SCOPED_TRACE(c.name);
    auto buffer = ByteBuffer::FromBytes(c.body);
    GiveBackFoodCm g;
    EXPECT_FALSE(g.ReadFrom(buffer));
    EXPECT_NE(buffer.error().find("id"), std::string::npos) << buffer.error();
  }
}

TEST(Bodies, MessageCodes) {
  EXPECT_EQ(static_cast<int>(MsgType::HeartBeat), 1001);
  // Two enumerators share one value, so the number alone cannot tell them apart. The entry table
  // keeps names, and index 6 carries this one.
  EXPECT_EQ(static_cast<int>(MsgType::网关错误消息), static_cast<int>(MsgType::OtherLogin));
  EXPECT_EQ(static_cast<int>(MsgType::QuickenTask), 4514);
  EXPECT_EQ(MsgTypeEntries().size(), 18u);
  EXPECT_STREQ(MsgTypeEntries()[6].name, "网关错误消息");
}
