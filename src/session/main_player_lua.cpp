// What scripts reach of the session: its fields, the login steps, the account operations, the
// first-task routing, the records and the overlays.
#include "core/lua_bindings.h"
#include "platform/lua/binding.h"
#include "platform/engine/object_lua.h"
#include "session/main_player.h"

namespace platform::lua {

// The SDK's login result travels as a table of texts.
template <>
struct LuaTypeName<lifeshell::StringMap> {
  // The name describes what push builds; get is looser, since a value there may be of another type
  // and is turned into text.
  static std::string name() { return "table<string, string>"; }
};
// Copies in both directions, one entry at a time, so a script that edits the table it received
// does not change the C++ map, and the map holds no reference to the script's table.
template <>
struct Stack<lifeshell::StringMap> {
  static void push(lua_State* L, const lifeshell::StringMap& map) {
    // The size is only a hint for the hash part, which spares rehashing while the table fills; an
    // empty map still yields an empty table, not nil.
    lua_createtable(L, 0, static_cast<int>(map.size()));
    for (const auto& [key, value] : map) {
      lua::push(L, value);
      // With the value on top, the new table sits at -2. lua_setfield pops the value, so each
      // round ends with the table on top again, ready to be the single result.
      lua_setfield(L, -2, key.c_str());
    }
  }
  // Reads string-keyed entries and skips the others, converting each value to text. For example,
  // {time = 12, [1] = "x"} gives one entry, "time" -> "12". Anything but a table is refused with
  // an argument error, and an empty table gives an empty map.
  static lifeshell::StringMap get(lua_State* L, int index) {
    if (!lua_istable(L, index)) throw detail::ArgError{index, "table"};
    lifeshell::StringMap map;
    // A relative index must be fixed before anything is pushed: with five values on the stack, -1
    // becomes 5, whereas after the lua_pushnil below -1 would mean the nil key instead of the
    // table.
    index = lua_absindex(L, index);
    lua_pushnil(L);
    // Each successful lua_next replaces the key on top with the next key and its value, so the key
    // is at -2 and the value at -1. At the end it pops the key and pushes nothing, leaving the
    // stack as it was found.
    while (lua_next(L, index) != 0) {
      // The type is tested rather than converted because lua_tostring would turn a numeric key
      // into a string in place, and lua_next could then no longer find its position in the table.
      if (lua_type(L, -2) == LUA_TSTRING) {
        std::size_t n = 0;
        // Works on a pushed copy, so numbers and booleans become text without altering the table's
        // value. The returned length keeps zero bytes inside the value.
        const char* s = luaL_tolstring(L, -1, &n);  // pushes the text
        // The pushed text has moved the key from -2 to -3. The bytes are copied into the map
        // before the pop below releases the text.
        map[lua_tostring(L, -3)] = std::string(s, n);
        lua_pop(L, 1);
      }
      // Drops the value but keeps the key, which the next lua_next needs to continue.
      lua_pop(L, 1);
    }
    return map;
  }
};

}  // namespace platform::lua

namespace lifeshell {

namespace lua = platform::lua;

namespace {

// Registers the record types that the session's user and userProfile properties return. The head
// record comes before the full profile, which names it as its base.
void bindRecords(lua_State* L) {
  using U = UserResult::User;
  lua::Class<U>(L, "UserResult.User")
      .field("userlogin", &U::userlogin)
      .field("userName", &U::userName)
      .field("photoLink", &U::photoLink)
      .field("userType", &U::userType)
      .field("userSource", &U::userSource)
      .field("deviceId", &U::deviceId)
      .field("userCode", &U::userCode)
      .field("flag", &U::flag);

  using H = UserProfileResult::UserProfileHead;
  lua::Class<H>(L, "UserProfileResult.UserProfileHead")
      .field("serverSame", &H::serverSame)
      .field("ageProcess", &H::ageProcess)
      .field("isFriend", &H::isFriend)
      .field("roleId", &H::roleId)
      .field("userId", &H::userId)
      .field("createTime", &H::createTime)
      .field("gender", &H::gender)
      .field("stage", &H::stage)
      .field("maxAge", &H::maxAge)
      .field("education", &H::education)
      .field("totalSsets", &H::totalSsets)
      .field("totalCharm", &H::totalCharm)
      .field("totalDonation", &H::totalDonation)
      .field("motto", &H::motto)
      .field("memorable", &H::memorable)
      .field("nickname", &H::nickname)
      .field("daddyname", &H::daddyname)
      .field("age", &H::age)
      .field("smallchange", &H::smallchange)
      .field("isEffect", &H::isEffect)
      .field("isMarry", &H::isMarry)
      .field("photoLink", &H::photoLink)
      .field("reincarnationCount", &H::reincarnationCount)
      .field("healthyStr", &H::healthyStr)
      .field("maritalStr", &H::maritalStr)
      .field("spouseStr", &H::spouseStr)
      .field("childNum", &H::childNum)
      .field("friendNum", &H::friendNum)
      .field("birth", &H::birth)
      .field("userCode", &H::userCode)
      .field("marryStatus", &H::marryStatus)
      .field("marryNum", &H::marryNum)
      .field("divorceNum", &H::divorceNum)
      .field("updateName", &H::updateName)
      .field("roleStatus", &H::roleStatus)
      .field("workStatus", &H::workStatus);

  using P = UserProfileResult::UserProfile;
  // Script names are case-sensitive: figuretype is the plain field, while figureType goes through
  // the getter and setter. Likewise totalAssets here is separate from the base's totalSsets.
  // bagJson has no setter and is serialized afresh at each read, so the bag is changed through the
  // methods.
  lua::Class<P>(L, "UserProfileResult.UserProfile")
      .base<H>()
      .field("totalAssets", &P::totalAssets)
      .field("vehicleCount", &P::vehicleCount)
      .field("furnitureCount", &P::furnitureCount)
      .field("clothingCount", &P::clothingCount)
      .field("figure", &P::figure)
      .field("subscribeDay", &P::subscribeDay)
      .field("subscribeHour", &P::subscribeHour)
      .field("subscribe", &P::subscribe)
      .field("isBuySubscribe", &P::isBuySubscribe)
      .field("memorableEn", &P::memorableEn)
      .field("totalGold", &P::totalGold)
      .field("effectTime1", &P::effectTime1)
      .field("effectTime2", &P::effectTime2)
      .field("effectTime3", &P::effectTime3)
      .field("foodId", &P::foodId)
      .field("familyId", &P::familyId)
      .field("figuretype", &P::figuretype)
      .field("prestige", &P::prestige)
      .field("temperament", &P::temperament)
      .field("goodPeopleNum", &P::goodPeopleNum)
      .field("nutritional", &P::nutritional)
      .field("appellation", &P::appellation)
      .field("firstpay", &P::firstpay)
      .field("foodPositionNum", &P::foodPositionNum)
      .property("figureType", &P::figureType, &P::setFigureType)
      .property("bagJson", [](const P& p) { return Json::Serializer(p.bag); })
      .method("ClearBagCarry", &P::ClearBagCarry)
      .method("ClearFood", &P::ClearFood)
      .method("ClearOpposite", &P::ClearOpposite)
      .method("ClearCold", &P::ClearCold)
      .method("UpdateBagCold", &P::UpdateBagCold)
      // The bag's item records come from scripts as reply texts.
      .method("UpdateBagFoodByInfo",
              [](P& p, const std::string& productJson, int location) {
                // Takes the bare product and wraps it to match the reply type: {"a":1} becomes
                // {"result":{"a":1}}. A script that passes a whole reply would nest it one level
                // too deep.
                auto info = Json::Deserialize<ProductInfoResult>(R"({"result":)" + productJson + "}");
                // Raised before the bag is touched, so a text that does not parse leaves the
                // profile unchanged.
                if (!info) throw lua::Error("UpdateBagFoodByInfo: the product is not a product record");
                p.UpdateBagFood(info->result, location);
              })
      .method("UpdateBagFood",
              [](P& p, const std::string& replyJson) {
                // Unlike UpdateBagFoodByInfo, this expects the complete reply text and adds no
                // wrapper; the parsed type selects the other UpdateBagFood overload.
                auto reply = Json::Deserialize<UseProductResult>(replyJson);
                if (!reply) throw lua::Error("UpdateBagFood: the reply is not a use-product reply");
                p.UpdateBagFood(*reply);
              })
      .method("GetCold", [](const P& p) -> std::optional<std::string> {
        // Scripts receive the record as JSON text, or an empty optional when there is none, so
        // they must check before parsing it.
        auto cold = p.GetCold();
        if (!cold) return std::nullopt;
        return cold->json();
      });
}

}  // namespace

void bindMainPlayer(lua_State* L) {
  // Done first so that the record types are known before the session class, whose properties hand
  // out pointers to them.
  bindRecords(L);
  using P = MainPlayer;
  // The it property reads the static pointer at each access, so scripts follow a Create or Destroy
  // made later. The user and userProfile getters return pointers into the session's own optionals,
  // null while the record is absent, whereas sdkLoginResult is returned by value and has no
  // setter; scripts supply it through OnSDKLoginOK. Lambdas stand in where a method is overloaded,
  // as with ProcessTask, or takes its form by value.
  lua::Class<P>(L, "MainPlayer")
      .staticProperty("it", [] { return P::it; })
      .function("Create", &P::Create)
      .field("token", &P::token)
      .field("userId", &P::userId)
      .field("tempLoginUsername", &P::tempLoginUsername)
      .field("LoginProgress", &P::LoginProgress)
      .field("CurVersion", &P::CurVersion)
      .field("payType", &P::payType)
      .field("adUrl", &P::adUrl)
      .field("wsserver", &P::wsserver)
      .field("IsGuideRunning", &P::IsGuideRunning)
      .field("otherTempEventCode", &P::otherTempEventCode)
      .field("isFamilyRed", &P::isFamilyRed)
      .field("isFriendRed", &P::isFriendRed)
      .field("wd", &P::wd)
      .field("jd", &P::jd)
      .field("city", &P::city)
      .property("LoginFrom", &P::LoginFrom, &P::setLoginFrom)
      .property("WeixinLogin", &P::WeixinLogin, &P::setWeixinLogin)
      .property("VideoNum", &P::VideoNum, &P::setVideoNum)
      .property("LookVideoLimit", &P::LookVideoLimit, &P::setLookVideoLimit)
      .property("isUILocked", &P::isUILocked, &P::setIsUILocked)
      .property("localWd", &P::localWd)
      .property("localJd", &P::localJd)
      .property("localCity", &P::localCity)
      .property("IsOpenLocalServer", &P::IsOpenLocalServer)
      .property("sdkLoginResult", [](const P& self) { return self.sdkLoginResult; })
      .property("user", [](P& self) { return self.user ? &*self.user : nullptr; })
      .property("userProfile", [](P& self) { return self.userProfile ? &*self.userProfile : nullptr; })
      .property("WaitingUI", &P::WaitingUI)
      .property("LockedUI", &P::LockedUI)
      .method("OnSDKLoginOK", [](P& self, std::optional<StringMap> result) { self.OnSDKLoginOK(result); })
      .method("getUserGameServer", &P::getUserGameServer)
      .method("HttpLoginByOpenID", &P::HttpLoginByOpenID)
      .method("LoginedToServer", &P::LoginedToServer)
      .method("ReConectGameServer", &P::ReConectGameServer)
      .method("NewLifeEnterGame", &P::NewLifeEnterGame)
      .method("HttpWeixinLogin0", [](P& self, const DataForm& form) { self.HttpWeixinLogin0(form); })
      .method("HttpWeixinLogin", [](P& self, const DataForm& form) { self.HttpWeixinLogin(form); })
      .method("HttpChangeWeixin", [](P& self, const DataForm& form) { self.HttpChangeWeixin(form); })
      .method("HttpUserGet", &P::HttpUserGet)
      .method("GetTask", &P::GetTask)
      .method("ProcessTask", [](P& self, const std::string& json) { self.ProcessTask(json); })
      .method("TryOpenMainUI",
              [](P& self, const std::string& json) {
                // The session method takes a parsed map, so the text is decoded here; a failed
                // parse becomes a Lua error and no interface is opened.
                auto map = Json::Deserialize<JsonMap>(json);
                if (!map) throw lua::Error("TryOpenMainUI: the result is not a JSON object");
                self.TryOpenMainUI(*map);
              })
      .method("DelayCloseLoginStart", &P::DelayCloseLoginStart)
      .method("setTempUserprofile", &P::setTempUserprofile)
      .method("GetUserBase",
              [](const P& self) {
                // The session returns an ordered map, while the table conversion above is written
                // for StringMap, hence the copy. The insertion order is lost: roleId comes first
                // in the source, but balance does in the sorted copy. Without a profile the script
                // gets an empty table.
                const auto base = self.GetUserBase();
                return StringMap(base.begin(), base.end());
              })
      .method("GetUserBasedatajson", &P::GetUserBasedatajson)
      .method("RefreshFamily", &P::RefreshFamily)
      .method("setLocalInfo", &P::setLocalInfo)
      .method("setWaitingUI", &P::setWaitingUI)
      .method("showWaitUI", &P::showWaitUI)
      .method("LockUIInteract", &P::LockUIInteract);
}

}  // namespace lifeshell
