/*
 * Checks how server replies are read into typed models, into the looser envelope type and into
 * single JSON values, and how they are written back. For each model, expectModel takes a good
 * reply and one with a member of the wrong type, checks the shared envelope, passes the parsed
 * model to the caller's own check, and requires the bad reply to be refused. Most replies are
 * built by reply(), whose extra top-level key also proves that unknown keys are tolerated. The
 * later tests cover defaults, member order, conversions and the fixed tables of paths and error
 * codes.
 */
#include "net/http_models.h"

#include <gtest/gtest.h>

#include <set>

#include "net/http_msg_type.h"

namespace lifeshell {
namespace {

// Wraps a payload in the envelope, with a key that no model knows beside it.
std::string reply(std::string_view result, std::string_view extra = "") {
  // `extra` is spliced in unchanged just before "result", so when it is not empty it must hold
  // complete members and end with a comma, as in "opposite":{...}, for example.
  return std::string(R"({"resultcode":1,"message":"ok","unknownTop":[1,2],)") + std::string(extra) +
         R"("result":)" + std::string(result) + "}";
}

// Reads `good` (which must pass `check`) and `bad` (one member of the wrong type) as T.
template <class T, class Check>
void expectModel(const char* name, const std::string& good, const std::string& bad, Check check) {
  // Every model fails on the same lines of this helper, so the trace is what tells which one it
  // was.
  SCOPED_TRACE(name);
  const auto model = Json::Deserialize<T>(good);
  // This guards the dereferences below; it leaves only this function, so the calling test still
  // goes on to its next model.
  ASSERT_TRUE(model.has_value()) << good;
  EXPECT_TRUE(model->CheckCode());
  EXPECT_EQ(model->message, "ok");
  check(*model);
  // One wrong member must sink the whole reply, not just leave that member at its default.
  EXPECT_FALSE(Json::Deserialize<T>(bad).has_value()) << bad;
}

TEST(ReplyModels, AccountAndProfileModels) {
  // The unknown "extra" key is skipped, while a token given as the number 5 is refused, not turned
  // into text.
  expectModel<LoginResult>(
      "LoginResult",
      reply(R"({"token":"t1","version":7,"isnext":true,"wsserver":"ws://h:1","extra":{}})"),
      reply(R"({"token":5})"), [](const LoginResult& m) {
        EXPECT_EQ(m.result.token, "t1");
        EXPECT_EQ(m.result.version, 7);
        EXPECT_TRUE(m.result.isnext);
        EXPECT_EQ(m.result.wsserver, "ws://h:1");
        EXPECT_EQ(m.result.payType, 0);  // missing key keeps its default
        EXPECT_EQ(m.result.adUrl, "");
      });
  // The result is a free-form map that takes any keys, so the bad reply has to be an array instead
  // of an object.
  expectModel<DataResult>(
      "DataResult", reply(R"({"taskCode":"0002","rank":12,"nested":{"a":[1]}})"),
      reply(R"([1,2])"), [](const DataResult& m) {
        ASSERT_NE(m.result.find("taskCode"), nullptr);
        EXPECT_EQ(m.result.find("taskCode")->toText(), "0002");
        EXPECT_EQ(m.result.find("rank")->asInteger(), 12);
        EXPECT_EQ(m.result.find("nested")->json(), R"({"a":[1]})");
        EXPECT_EQ(m.result.begin()->first, "taskCode");  // key order kept
      });
  expectModel<UserResult>(
      "UserResult", reply(R"({"userlogin":"u","userSource":4,"flag":2,"zzz":0})"),
      reply(R"({"flag":"2"})"), [](const UserResult& m) {
        EXPECT_EQ(m.result.userlogin, "u");
        EXPECT_EQ(m.result.userSource, 4);
        EXPECT_EQ(m.result.flag, 2);
      });
  // Covers nested objects, lists and maps in one reply. "cold" is present with a null value, so
  // find() returns an entry holding null, unlike a key that is absent. The bad reply puts 1 where
  // a boolean belongs, inside an object within a map, showing that the type check reaches nested
  // levels.
  expectModel<UserProfileResult>(
      "UserProfileResult",
      reply(R"({"roleId":9007199254740993,"nickname":"Ann","workStatus":3,"bag":{"food":{"tuid":1},"cold":null},
               "figuretype":2,"dailyGift":{"runningDay":3},"shopFlag":[{"tuid":1,"icon":2}],
               "medalInfoVoMap":{"m1":{"diffCharitable":5,"showFlag":true}},"foodPositionNum":4,"junk":1})"),
      reply(R"({"medalInfoVoMap":{"m1":{"showFlag":1}}})"), [](const UserProfileResult& m) {
        const auto& p = m.result;
        EXPECT_EQ(p.roleId, 9007199254740993);  // beyond a double's exact range
        EXPECT_EQ(p.nickname, "Ann");
        EXPECT_EQ(p.workStatus, 3);
        EXPECT_EQ(p.figuretype, 2);
        EXPECT_EQ(p.dailyGift.runningDay, 3);
        ASSERT_EQ(p.shopFlag.size(), 1u);
        EXPECT_EQ(p.shopFlag[0].icon, 2);
        ASSERT_NE(p.medalInfoVoMap.find("m1"), nullptr);
        EXPECT_TRUE(p.medalInfoVoMap.find("m1")->showFlag);
        EXPECT_EQ(p.bag.find("food")->json(), R"({"tuid":1})");
        EXPECT_TRUE(p.bag.find("cold")->isNull());
        EXPECT_EQ(p.foodPositionNum, 4);
      });
}

TEST(ReplyModels, ShopModels) {
  // Here price and health are floats, so both 1.5 and the whole number 2 are read; a price written
  // as text is still refused.
  expectModel<ProductResult>(
      "ProductResult", reply(R"([{"tuid":3,"price":1.5,"health":2,"nameCh":"苹果","x":1}])"),
      reply(R"([{"price":"1.5"}])"), [](const ProductResult& m) {
        ASSERT_EQ(m.result.size(), 1u);
        EXPECT_EQ(m.result[0].tuid, 3);
        EXPECT_FLOAT_EQ(m.result[0].price, 1.5f);
        EXPECT_FLOAT_EQ(m.result[0].health, 2.0f);
        EXPECT_EQ(m.result[0].nameCh, "苹果");
      });
  // 12345678901 does not fit in 32 bits, so createby needs a wider type.
  expectModel<ProductInfoResult>(
      "ProductInfoResult", reply(R"({"tuid":3,"productCode":"p","createby":12345678901})"),
      reply(R"({"createby":true})"), [](const ProductInfoResult& m) {
        EXPECT_EQ(m.result.tuid, 3);
        EXPECT_EQ(m.result.productCode, "p");
        EXPECT_EQ(m.result.createby, 12345678901);
      });
  // A fraction is not cut down to fit an integer member: 4.5 fails instead of becoming 4.
  expectModel<MyProductResult>("MyProductResult", reply(R"({"shuliang":4,"roleId":5})"),
                               reply(R"({"shuliang":4.5})"), [](const MyProductResult& m) {
                                 EXPECT_EQ(m.result.shuliang, 4);
                                 EXPECT_EQ(m.result.roleId, 5);
                               });
  // Unlike in ProductResult, price is a whole number here, so 9.5 is refused.
  expectModel<ProductListResult>("ProductListResult", reply(R"([{"price":9,"donation":2}])"),
                                 reply(R"([{"price":9.5}])"), [](const ProductListResult& m) {
                                   ASSERT_EQ(m.result.size(), 1u);
                                   EXPECT_EQ(m.result[0].price, 9);
                                   EXPECT_EQ(m.result[0].donation, 2);
                                 });
  expectModel<GoodsListResult>("GoodsListResult",
                               reply(R"([{"goodsCode":"g","remark2En":"r","created":1700000000000}])"),
                               reply(R"([{"goodsCode":1}])"), [](const GoodsListResult& m) {
                                 ASSERT_EQ(m.result.size(), 1u);
                                 EXPECT_EQ(m.result[0].goodsCode, "g");
                                 EXPECT_EQ(m.result[0].remark2En, "r");
                                 EXPECT_EQ(m.result[0].created, 1700000000000);
                               });
  expectModel<ProductBuyResult>("ProductBuyResult", reply(R"({"totalSsets":100,"price":0.25})"),
                                reply(R"({"totalSsets":"100"})"), [](const ProductBuyResult& m) {
                                  EXPECT_EQ(m.result.totalSsets, 100);
                                  EXPECT_FLOAT_EQ(m.result.price, 0.25f);
                                });
  // A single object under "data" is not accepted as a list of one.
  expectModel<ChargeProductResult>(
      "ChargeProductResult",
      reply(R"({"data":[{"productCode":"gold1","money":6,"tuid":11}],
               "activityList":[{"productId":11,"acImg":"a.png","jsonData":"{}"}],"freeReceive":0})"),
      reply(R"({"data":{"productCode":"gold1"}})"), [](const ChargeProductResult& m) {
        ASSERT_EQ(m.result.data.size(), 1u);
        EXPECT_EQ(m.result.data[0].productCode, "gold1");
        EXPECT_EQ(m.result.data[0].money, 6);
        ASSERT_EQ(m.result.activityList.size(), 1u);
        EXPECT_EQ(m.result.activityList[0].acImg, "a.png");
        EXPECT_EQ(m.result.freeReceive, 0);
      });
  // An empty object gives an empty map, not a failure; only a value that is no object, such as
  // [1], is refused.
  expectModel<SnacksCordialProduct>(
      "SnacksCordialProduct", reply(R"({"snacks":{"a":1},"cordial":{}})"),
      reply(R"({"snacks":[1]})"), [](const SnacksCordialProduct& m) {
        EXPECT_EQ(m.result.snacks.find("a")->asInteger(), 1);
        EXPECT_TRUE(m.result.cordial.empty());
      });
  // The result is itself a map, so its size counts the keys sent.
  expectModel<ColdProduct>("ColdProduct", reply(R"({"tuid":2})"), reply(R"("cold")"),
                           [](const ColdProduct& m) { EXPECT_EQ(m.result.size(), 1u); });
  // "opposite" sits beside "result" in the envelope, so it is passed through `extra`. In the bad
  // reply the result is valid and only "opposite" is wrong: an optional member may be missing, but
  // when present it must have the right types.
  expectModel<UseProductResult>(
      "UseProductResult",
      reply(R"({"tuid":1,"productCode":"p1","createby":7})", R"("opposite":{"tuid":2,"productCode":"p2"},)"),
      reply(R"({"tuid":1})", R"("opposite":{"tuid":"2"},)"), [](const UseProductResult& m) {
        EXPECT_EQ(m.result.productCode, "p1");
        ASSERT_TRUE(m.opposite.has_value());
        EXPECT_EQ(m.opposite->tuid, 2);
      });
  // Without the key the optional stays empty, so callers can tell "no opposite" from one filled
  // with defaults.
  const auto withoutOpposite = Json::Deserialize<UseProductResult>(reply(R"({"tuid":1})"));
  ASSERT_TRUE(withoutOpposite.has_value());
  EXPECT_FALSE(withoutOpposite->opposite.has_value());
  // This variant nests both parts inside the envelope's result, which is why the members are
  // reached through result.result and result.opposite.
  expectModel<UseProductResult2>(
      "UseProductResult2",
      reply(R"({"result":{"tuid":1,"productType":3,"roleId":8},"opposite":{"tuid":2}})"),
      reply(R"({"result":{"roleId":"8"}})"), [](const UseProductResult2& m) {
        EXPECT_EQ(m.result.result.productType, 3);
        EXPECT_EQ(m.result.result.roleId, 8);
        ASSERT_TRUE(m.result.opposite.has_value());
        EXPECT_EQ(m.result.opposite->tuid, 2);
      });
  // roleId is text in these two status objects but a number in models such as FriendResult, so the
  // number 5 is what makes the bad reply fail.
  expectModel<PlaceFoodResult>(
      "PlaceFoodResult",
      reply(R"({"self":1,"other":2,"task":{"t":true},"selfstatus":{"roleId":"r1","roleStatus":2},
               "oppsiteStatus":{"roleId":"r2"}})"),
      reply(R"({"oppsiteStatus":{"roleId":5}})"), [](const PlaceFoodResult& m) {
        EXPECT_EQ(m.result.self, 1);
        EXPECT_EQ(m.result.other, 2);
        EXPECT_EQ(m.result.task.find("t")->asBoolean(), true);
        EXPECT_EQ(m.result.selfstatus.roleStatus, 2);
        EXPECT_EQ(m.result.oppsiteStatus.roleId, "r2");
      });
}

TEST(ReplyModels, SocialAndFamilyModels) {
  expectModel<FriendResult>("FriendResult", reply(R"([{"roleId":4,"recvnum":1,"sendnum":2}])"),
                            reply(R"([{"nickname":false}])"), [](const FriendResult& m) {
                              ASSERT_EQ(m.result.size(), 1u);
                              EXPECT_EQ(m.result[0].roleId, 4);
                              EXPECT_EQ(m.result[0].sendnum, 2);
                            });
  expectModel<SendNumResult>("SendNumResult", reply(R"({"sendNum":3,"maxGoldNum":10})"),
                             reply(R"({"sendNum":[]})"), [](const SendNumResult& m) {
                               EXPECT_EQ(m.result.sendNum, 3);
                               EXPECT_EQ(m.result.maxGoldNum, 10);
                             });
  expectModel<RankResult>("RankResult", reply(R"([{"rank":1,"name":"n","totalSsets":5}])"),
                          reply(R"([{"rank":"1"}])"), [](const RankResult& m) {
                            ASSERT_EQ(m.result.size(), 1u);
                            EXPECT_EQ(m.result[0].name, "n");
                            EXPECT_EQ(m.result[0].totalSsets, 5);
                          });
  // `friend` is a C++ keyword, so the member carries an underscore while the JSON key stays
  // "friend".
  expectModel<ApplyCheckResult>("ApplyCheckResult", reply(R"({"friend":2,"qiuhun":1,"x":0})"),
                                reply(R"({"friend":"2"})"), [](const ApplyCheckResult& m) {
                                  EXPECT_EQ(m.result.friend_, 2);
                                  EXPECT_EQ(m.result.qiuhun, 1);
                                });
  // `created` is text in this model, whereas GoodsListResult reads it as a number; the two cannot
  // share a type.
  expectModel<CheckLogResult>("CheckLogResult", reply(R"({"tuid":5,"created":"c","status":1})"),
                              reply(R"({"created":1})"), [](const CheckLogResult& m) {
                                EXPECT_EQ(m.result.tuid, 5);
                                EXPECT_EQ(m.result.created, "c");
                              });
  // The wrong type is inside a list element, and it still fails the entire reply.
  expectModel<FamilyMemberResult>(
      "FamilyMemberResult", reply(R"({"list":[{"roleId":1,"figureType":2}],"marryAsset":30})"),
      reply(R"({"list":[{"figureType":"2"}]})"), [](const FamilyMemberResult& m) {
        ASSERT_EQ(m.result.list.size(), 1u);
        EXPECT_EQ(m.result.list[0].figureType, 2);
        EXPECT_EQ(m.result.marryAsset, 30);
      });
  // showasset is text such as "1k" beside the numeric asset, and the text "true" does not pass for
  // a boolean.
  expectModel<FamilyStoreResult>("FamilyStoreResult",
                                 reply(R"({"asset":1,"showasset":"1k","flag":true,"asset2":2})"),
                                 reply(R"({"flag":"true"})"), [](const FamilyStoreResult& m) {
                                   EXPECT_EQ(m.result.showasset, "1k");
                                   EXPECT_TRUE(m.result.flag);
                                 });
  // Element types of a plain list are checked too, so a number in unlockGame is refused. The key
  // "birh" has to match exactly as spelled; with another spelling it would be an unknown key and
  // the member would keep its default.
  expectModel<FamilyMarryResult>(
      "FamilyMarryResult",
      reply(R"({"memberList":[{"nickname":"a"}],"childList":[{"name":"c","birh":"2020"}],
               "unlockGame":["fruit","street"],"level":2})"),
      reply(R"({"unlockGame":[1]})"), [](const FamilyMarryResult& m) {
        ASSERT_EQ(m.result.memberList.size(), 1u);
        EXPECT_EQ(m.result.memberList[0].nickname, "a");
        ASSERT_EQ(m.result.childList.size(), 1u);
        EXPECT_EQ(m.result.childList[0].birh, "2020");
        EXPECT_EQ(m.result.unlockGame, (std::vector<std::string>{"fruit", "street"}));
        EXPECT_EQ(m.result.level, 2);
      });
  expectModel<ChildResult>("ChildResult", reply(R"([{"tuid":1,"birh":"b","status":2}])"),
                           reply(R"([{"birh":2}])"), [](const ChildResult& m) {
                             ASSERT_EQ(m.result.size(), 1u);
                             EXPECT_EQ(m.result[0].birh, "b");
                           });
  expectModel<MarrySuccessResult>("MarrySuccessResult", reply(R"({"eventId":3,"content":"c"})"),
                                  reply(R"({"eventId":"3"})"), [](const MarrySuccessResult& m) {
                                    EXPECT_EQ(m.result.eventId, 3);
                                    EXPECT_EQ(m.result.content, "c");
                                  });
  // The bad reply has both a null and an object where numbers belong. The test shows that the two
  // together are refused, not which of them causes it.
  expectModel<ApplyDivoceResult>("ApplyDivoceResult", reply(R"({"eventId":3,"childNum":2})"),
                                 reply(R"({"childNum":null,"eventId":{}})"),
                                 [](const ApplyDivoceResult& m) { EXPECT_EQ(m.result.childNum, 2); });
  expectModel<ApplyDivorceDataResult>(
      "ApplyDivorceDataResult", reply(R"({"time":60,"applyId":4})"), reply(R"({"time":"60"})"),
      [](const ApplyDivorceDataResult& m) { EXPECT_EQ(m.result.time, 60); });
  expectModel<AssetResult>("AssetResult", reply(R"({"eventId":1,"asset":2,"myasset":3})"),
                           reply(R"({"myasset":"3"})"),
                           [](const AssetResult& m) { EXPECT_EQ(m.result.myasset, 3); });
  expectModel<GameOverResult>("GameOverResult", reply(R"({"eventId":1,"content":"end","roleId":2})"),
                              reply(R"({"content":[]})"),
                              [](const GameOverResult& m) { EXPECT_EQ(m.result.content, "end"); });
}

TEST(ReplyModels, ListsAndNotices) {
  // The reverse of the ChargeProductResult case: the result itself must be a list, and a bare
  // object is refused.
  expectModel<JoyfulFruitResult>("JoyfulFruitResult", reply(R"([{"tuid":1,"orderNo":2}])"),
                                 reply(R"({"tuid":1})"), [](const JoyfulFruitResult& m) {
                                   ASSERT_EQ(m.result.size(), 1u);
                                   EXPECT_EQ(m.result[0].orderNo, 2);
                                 });
  // Each bagList entry is a free-form map with its own keys, so entries may differ, but each must
  // be an object; the number 1 is not.
  expectModel<AnnouncementResult>(
      "AnnouncementResult",
      reply(R"([{"title":"t","type":1,"read":true,"bagList":[{"gold":5},{"item":"x"}]}])"),
      reply(R"([{"bagList":[1]}])"), [](const AnnouncementResult& m) {
        ASSERT_EQ(m.result.size(), 1u);
        EXPECT_TRUE(m.result[0].read);
        ASSERT_EQ(m.result[0].bagList.size(), 2u);
        EXPECT_EQ(m.result[0].bagList[1].find("item")->toText(), "x");
      });
  // A flag sent as 0 is not read as false; only a JSON boolean will do.
  expectModel<MessageResult>("MessageResult", reply(R"([{"isRead":false,"nickname":"n"}])"),
                             reply(R"([{"isRead":0}])"), [](const MessageResult& m) {
                               ASSERT_EQ(m.result.size(), 1u);
                               EXPECT_EQ(m.result[0].nickname, "n");
                             });
  expectModel<SalaryResult>("SalaryResult", reply(R"([{"salary":100,"stageId":2}])"),
                            reply(R"([{"salary":"100"}])"), [](const SalaryResult& m) {
                              ASSERT_EQ(m.result.size(), 1u);
                              EXPECT_EQ(m.result[0].salary, 100);
                            });
  // The version is text, since "1.0.5" is no number, and 105 is refused. The updatetime value
  // needs more than 32 bits.
  expectModel<GonggaoResult>(
      "GonggaoResult",
      reply(R"([{"channel":1,"newsTitle":"t","updatetime":1700000000000,"version":"1.0.5"}])"),
      reply(R"([{"version":105}])"), [](const GonggaoResult& m) {
        ASSERT_EQ(m.result.size(), 1u);
        EXPECT_EQ(m.result[0].updatetime, 1700000000000);
        EXPECT_EQ(m.result[0].version, "1.0.5");
      });
  // A null result is fine for a model with nothing to read from it. The bad text is written out by
  // hand because the wrong member is resultcode, which reply() fixes at 1.
  expectModel<BaseResult>("BaseResult", reply("null"), R"({"resultcode":"1"})",
                          [](const BaseResult&) {});
}

TEST(ReplyModels, EnvelopeFailuresAndDefaults) {
  // A code written as a text is not a typed model.
  EXPECT_FALSE(Json::Deserialize<MsgResponseBase>(R"({"resultcode":"1","message":"ok"})"));
  EXPECT_FALSE(Json::Deserialize<LoginResult>("not json"));
  EXPECT_FALSE(Json::Deserialize<LoginResult>(""));
  // An empty object parses, because missing keys keep their defaults, but the default code 0 does
  // not pass CheckCode. A successful parse alone therefore never means that the request succeeded.
  // BaseModelMap::Parse is stricter and refuses the same text.
  const auto empty = Json::Deserialize<LoginResult>("{}");
  ASSERT_TRUE(empty.has_value());
  EXPECT_FALSE(empty->CheckCode());
  EXPECT_EQ(empty->resultcode, 0);
  // A failed request still parses without any "result", and its message carries an error code as
  // text, here 1007.
  const auto failed = Json::Deserialize<MsgResponseBase>(R"({"resultcode":-401,"message":"1007"})");
  ASSERT_TRUE(failed.has_value());
  EXPECT_FALSE(failed->CheckCode());
  EXPECT_EQ(failed->message, ErrorCode::AccountNotExist);
}

TEST(ReplyModels, SerializerWritesMembersInDeclarationOrder) {
  // Members left unset are written with their defaults, not skipped, and the quote in the token is
  // escaped. Moving a member in the struct would change this text.
  LoginResult login;
  login.resultcode = 1;
  login.message = "m";
  login.result.token = "t\"q";
  login.result.isnext = true;
  EXPECT_EQ(Json::Serializer(login),
            R"({"message":"m","resultcode":1,"result":{"token":"t\"q","version":0,"iosVersion":0,)"
            R"("payType":0,"adUrl":"","apkVersion":"","apkIosVersion":"","androidDownload":"",)"
            R"("iosDownload":"","isnext":true,"wsserver":""}})");
  // What the serializer writes reads back the same, nested maps and keyword keys included.
  const std::string text = reply(R"({"friend":3,"qiuhun":4})");
  // The "unknownTop" key that reply() adds is gone from the output, so a round trip keeps only
  // members the model declares. The key is written as "friend", without the member's underscore.
  const auto check = Json::Deserialize<ApplyCheckResult>(text);
  ASSERT_TRUE(check.has_value());
  EXPECT_EQ(Json::Serializer(*check),
            R"({"message":"ok","resultcode":1,"result":{"friend":3,"qiuhun":4}})");
  // A map writes its entries in the order they were set, drops the spaces from the parsed value,
  // and writes a default JsonValue as null.
  JsonMap bag;
  bag.set("food", *JsonValue::Parse(R"({ "tuid" : 1 })"));
  bag.set("cold", JsonValue());
  EXPECT_EQ(Json::Serializer(bag), R"({"food":{"tuid":1},"cold":null})");
}

TEST(Envelope, ReadsTheThreeValues) {
  // ToResultString gives JSON, not the bare value, so the text abc comes back with its quotes, as
  // five characters.
  const auto text = BaseModelMap::Parse(R"({"resultcode":1,"message":"","result":"abc"})");
  ASSERT_TRUE(text.has_value());
  EXPECT_TRUE(text->CheckCode());
  EXPECT_EQ(text->ToResultString(), "\"abc\"");
  // A missing result reads as null, so ToResultString returns the text "null" and never an empty
  // string here.
  const auto closed = BaseModelMap::Parse(R"({"resultcode":-401,"message":"gone"})");
  ASSERT_TRUE(closed.has_value());
  EXPECT_EQ(closed->resultcode, kResultCodeServerClosed);
  EXPECT_EQ(closed->message, "gone");
  EXPECT_TRUE(closed->result.isNull());
  EXPECT_EQ(closed->ToResultString(), "null");
  // The message may be left out, and a nested result is rewritten without its spaces.
  const auto object = BaseModelMap::Parse(R"({"resultcode":1,"result":{"a" : [1, 2]}})");
  ASSERT_TRUE(object.has_value());
  EXPECT_EQ(object->ToResultString(), R"({"a":[1,2]})");
  EXPECT_EQ(BaseModelMap(1, "m", JsonValue::Integer(3)).ToResultString(), "3");
  EXPECT_FALSE(BaseModelMap(0).CheckCode());
}

TEST(Envelope, RejectsWhatIsNotAnEnvelope) {
  // Covers text that is no JSON, valid JSON that is no object, an object without a code, codes
  // that are text, fractional or too large for 32 bits, and a reply cut off before its closing
  // brace.
  for (const std::string_view text :
       {"", "abc", "[1]", "\"text\"", "{}", R"({"resultcode":"1"})", R"({"resultcode":1.5})",
        R"({"resultcode":99999999999})", R"({"resultcode":1)"}) {
    // Declared inside the loop so that a message left by an earlier case cannot satisfy the check
    // for this one.
    std::string error;
    EXPECT_FALSE(BaseModelMap::Parse(text, &error).has_value()) << text;
    EXPECT_FALSE(error.empty()) << text;
  }
}

TEST(JsonValueText, KindsAndConversions) {
  EXPECT_TRUE(JsonValue().isNull());
  EXPECT_EQ(JsonValue().json(), "null");
  // json() returns the quoted and escaped form, while asString() returns the plain characters.
  EXPECT_EQ(JsonValue::Text("a\"b").json(), R"("a\"b")");
  EXPECT_EQ(JsonValue::Text("a\"b").asString(), "a\"b");
  EXPECT_EQ(JsonValue::Integer(-5).asInteger(), -5);
  // Loose values convert where typed models refuse: the text "42" becomes 42. The entire text must
  // be a number, though, so "4x" gives nothing instead of 4.
  EXPECT_EQ(JsonValue::Text("42").asInteger(), 42);
  EXPECT_EQ(JsonValue::Text("4x").asInteger(), std::nullopt);
  // The value decides, not the notation: 3.0 is whole and becomes 3, while 3.5 yields no integer
  // but is still available through asNumber().
  EXPECT_EQ(JsonValue::Parse("3.0")->asInteger(), 3);
  EXPECT_EQ(JsonValue::Parse("3.5")->asInteger(), std::nullopt);
  EXPECT_EQ(JsonValue::Parse("3.5")->asNumber(), 3.5);
  EXPECT_EQ(JsonValue::Parse("true")->asBoolean(), true);
  EXPECT_EQ(JsonValue::Parse("[1, 2]")->toText(), "[1,2]");
  EXPECT_FALSE(JsonValue::Parse("{bad").has_value());
}

TEST(Catalogue, PathsAreCompleteAndExact) {
  const auto& all = HttpMsgType::All();
  // The exact count makes any added or removed path show up here, so it has to be changed together
  // with the catalogue.
  EXPECT_EQ(all.size(), 111u);
  std::set<std::string_view> names, paths;
  for (const auto& entry : all) {
    // insert() reports false in `second` for a name seen before, so names must be unique. Paths go
    // into a set without that check because some are shared on purpose.
    EXPECT_TRUE(names.insert(entry.name).second) << entry.name;
    paths.insert(entry.value);
    EXPECT_EQ(entry.value.substr(0, 5), "/app/") << entry.name;
  }
  // 111 entries minus one duplicate for each of the two pairs checked below leaves 109.
  EXPECT_EQ(paths.size(), 109u);  // two pairs share a path
  EXPECT_EQ(HttpMsgType::registerUser, HttpMsgType::RegisterAccount);
  EXPECT_EQ(HttpMsgType::FeedbackInsert, HttpMsgType::FeedBackInsert);
  // Spellings the server routes on exactly.
  EXPECT_EQ(HttpMsgType::auth_resloginUnique, "/app/account/resloginUnqiue");
  EXPECT_EQ(HttpMsgType::GetTreaureList, "/app/goods/treaureList");
  EXPECT_EQ(HttpMsgType::RefreshTotalSset, "/app/user/getTotalSset");
  EXPECT_EQ(HttpMsgType::ReadAnouncement, "/app/announcement/readAnouncement");
  // First and last entries are pinned, so the order of the table matters as well as its content.
  EXPECT_EQ(all.front().name, "AppUpgradeInfo");
  EXPECT_EQ(all.back().value, "/app/system/endGuide");

  const auto& codes = ErrorCode::Texts();
  EXPECT_EQ(codes.size(), 24u);
  // No entry may use 1004, so the codes in this list are not an unbroken run.
  for (const auto& code : codes) EXPECT_NE(code.value, "1004");
  EXPECT_EQ(codes.back().value, "1067");
  // This path does not begin with /app/, so it could not be part of HttpMsgType::All(), where
  // every entry must.
  EXPECT_EQ(ShellHttpPath::CenterInfo, "/gateway/routing/getCenterInfo/");
}

}  // namespace
}  // namespace lifeshell
