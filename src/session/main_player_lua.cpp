#include "platform/lua/binding.h"
#include "session/main_player.h"

namespace lifeshell {

namespace lua = platform::lua;

void BindMainPlayer(lua_State* L) {
  using P = MainPlayer;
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
      .property("sdkLoginResult",
                [](lua_State* S) -> int {
                  const P& self = lua::Stack<P>::get(S, 1);
                  if (!self.sdkLoginResult) {
                    lua_pushnil(S);
                    return 1;
                  }
                  lua_createtable(S, 0, static_cast<int>(self.sdkLoginResult->size()));
                  for (const auto& [key, value] : *self.sdkLoginResult) {
                    lua::push(S, value);
                    lua_setfield(S, -2, key.c_str());
                  }
                  return 1;
                })
      .method("GetUserBasedatajson", &P::GetUserBasedatajson);
}

}  // namespace lifeshell
