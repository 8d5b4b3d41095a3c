// The application facts and small helpers as scripts see them.
#include "core/lua_bindings.h"
#include "platform/lua/binding.h"
#include "sdk/app_util.h"

namespace lifeshell {

namespace lua = platform::lua;

// Scripts can read the facts but not set them, as Configure is not bound. Each lambda asks AppUtil
// when it is called, so facts configured after this binding are still seen.
void bindAppUtil(lua_State* L) {
  lua::Class<AppUtil>(L, "AppUtil")
      .function("GetAppVersion", [] { return AppUtil::GetAppVersion(); })
      .function("IsGoogle", [] { return AppUtil::IsGoogle(); })
      .function("IsQUILLO", [] { return AppUtil::IsQUILLO(); })
      .function("IsTovix", [] { return AppUtil::IsTovix(); })
      .function("GetPlatformName", [] { return AppUtil::GetPlatformName(); })
      .function("GetPlatformNameToLower", [] { return AppUtil::GetPlatformNameToLower(); })
      .function("GetStreamingAssetsPath", [] { return AppUtil::GetStreamingAssetsPath(); })
      .function("IsPhone", [] { return AppUtil::IsPhone(); });
  // CardCompare gives a number, so a descending table.sort needs CardCompare(a, b) < 0 as its
  // test: for 5 and 3 it gives -1, which puts 5 first.
  lua::Class<Helper>(L, "Helper")
      .function("Base64Encode", [](const std::string& s) { return Helper::Base64Encode(s); })
      .function("Base64Decode", [](const std::string& s) { return Helper::Base64Decode(s); })
      .function("CardCompare", [](int a, int b) { return Helper::CardCompare(a, b); });
}

}  // namespace lifeshell
