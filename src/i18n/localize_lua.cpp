// The language window and the localizing components as scripts see them.
#include "core/lua_bindings.h"
#include "i18n/language_ui.h"
#include "i18n/localize.h"
#include "platform/engine/object_lua.h"
#include "platform/lua/binding.h"

namespace lifeshell {

namespace lua = platform::lua;

// Exposes the window and the localizing components to scripts. OnChangeLanguage stores a language
// only if the object passed in carries a toggle that is on, and it takes the object's name as the
// language.
void bindLocalize(lua_State* L) {
  lua::Class<LanguageUI>(L, "LanguageUI")
      .base<platform::Component>()
      .function("OpenWindow", [] { return LanguageUI::OpenWindow(); })
      .method("LoadValue", &LanguageUI::LoadValue)
      .method("OnChangeLanguage", &LanguageUI::OnChangeLanguage);
  // Setting a field only stores the value; the matching Refresh method has to be called to show
  // it. RefreshLayout is not bound, so scripts cannot repeat the positioning done at start.
  lua::Class<CUILocalize>(L, "CUILocalize")
      .base<platform::Component>()
      .field("key", &CUILocalize::key)
      .field("path", &CUILocalize::path)
      .field("atlasName", &CUILocalize::atlasName)
      .method("RefreshLabel", &CUILocalize::RefreshLabel)
      .method("RefreshSprite", &CUILocalize::RefreshSprite)
      .method("RefreshTexture", &CUILocalize::RefreshTexture);
  // A changed `key` or `Texts` shows at the next Refresh, whether called by the script or by a
  // language change. `Images` is not bound, and while it has entries a new `key` has no effect.
  lua::Class<MoreLanguage>(L, "MoreLanguage")
      .base<platform::Component>()
      .field("key", &MoreLanguage::key)
      .field("Texts", &MoreLanguage::Texts)
      .function("GetLanguage", &MoreLanguage::GetLanguage)
      .method("Refresh", &MoreLanguage::Refresh);
  lua::Class<AccountUILocalize>(L, "AccountUILocalize").base<platform::Component>();
}

}  // namespace lifeshell
