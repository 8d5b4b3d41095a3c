// The language choice and its fonts as scripts see them.
#include "core/lua_bindings.h"
#include "i18n/language_process.h"
#include "update/asset.h"
#include "update/template_asset.h"
#include "platform/engine/object_lua.h"

namespace lifeshell {

namespace lua = platform::lua;

// Each entry forwards to the static C++ function, so scripts and C++ share one stored choice. The
// `language` property is given a getter only and reads the copy made by LoadConfig. After
// SaveConfig("english") it can still give the former name, while getLanguage() already answers
// "english"; a script that needs the current choice calls getLanguage(), or LoadConfig before
// reading the property.
void bindLanguageProcess(lua_State* L) {
  lua::Class<LanguageProcess>(L, "LanguageProcess")
      .base<platform::Component>()
      .function("getLanguage", [] { return LanguageProcess::getLanguage(); })
      .function("LoadConfig", [] { LanguageProcess::LoadConfig(); })
      .function("SaveConfig", [](const std::string& lang) { LanguageProcess::SaveConfig(lang); })
      .function("isChinese", [] { return LanguageProcess::isChinese(); })
      .function("isChineseTraditional", [] { return LanguageProcess::isChineseTraditional(); })
      .function("isEnglish", [] { return LanguageProcess::isEnglish(); })
      .function("isChineseSystem", [] { return LanguageProcess::isChineseSystem(); })
      .function("GetLanguageSuffix", [] { return LanguageProcess::GetLanguageSuffix(); })
      .function("getFont", [] { return LanguageProcess::getFont(); })
      .function("getNumFont", [] { return LanguageProcess::getNumFont(); })
      .function("getAgeFont", [] { return LanguageProcess::getAgeFont(); })
      .function("GetFont", [] { return LanguageProcess::GetFont(); })
      .staticProperty("language", [] { return LanguageProcess::language; });
}

}  // namespace lifeshell
