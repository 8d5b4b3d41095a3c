/*
 * Resolves the player's language from the preference store and hands out the suffix and fonts the
 * interface needs. Each query goes back to the store, so a saved choice counts from the next call
 * on. The static `language` is a separate copy that only LoadConfig refreshes here; SaveConfig
 * writes the store alone. Without a store, queries fall back to the default and saving does
 * nothing.
 */
#include "i18n/language_process.h"

#include <map>

#include "platform/engine/engine.h"
#include "core/preferences.h"
#include "platform/prefs/prefs.h"
#include "update/asset_manager.h"

namespace lifeshell {

std::string LanguageProcess::language = LanguageProcess::kDefault;
platform::Prefs* LanguageProcess::prefs = nullptr;

namespace {
// The store given to the class, else the shell's.
platform::Prefs* store() { return LanguageProcess::prefs ? LanguageProcess::prefs : Preferences(); }
}  // namespace

std::string LanguageProcess::getLanguage() {
  platform::Prefs* prefs = store();
  const std::string stored = prefs ? prefs->getString(kPrefKey) : std::string();
  return stored.empty() ? std::string(kDefault) : stored;
}

void LanguageProcess::LoadConfig() {
  platform::Prefs* prefs = store();
  const std::string stored = prefs ? prefs->getString(kPrefKey) : std::string();
  // An empty stored value makes getLanguage() return the default, so the write below leaves
  // "chinese" in the store explicitly.
  language = stored.empty() ? getLanguage() : stored;
  if (prefs) prefs->setString(kPrefKey, language);
}

void LanguageProcess::SaveConfig(const std::string& lang) {
  platform::Prefs* prefs = store();
  if (prefs) prefs->setString(kPrefKey, lang);
}

std::string LanguageProcess::GetLanguageSuffix() {
  static const std::map<std::string, std::string> suffixes = {
      {"chinese", "_ch"}, {"chinesetraditional", "_chtra"}, {"english", "_en"}, {"korean", "_ko"},
      {"french", "_fr"},  {"russian", "_ru"},               {"japanese", "_ja"}};
  // A stored name outside the table gets "_en", while an empty store gets "_ch", because
  // getLanguage() has already turned it into "chinese".
  const auto found = suffixes.find(getLanguage());
  return found == suffixes.end() ? "_en" : found->second;
}

std::shared_ptr<SceneObjectTemplate> LanguageProcess::getFont() {
  // Null until the asset manager exists, so callers have to check the result.
  return AssetManager::Instance ? AssetManager::Instance->LoadUIFont("cnFont") : nullptr;
}
std::shared_ptr<SceneObjectTemplate> LanguageProcess::getNumFont() { return getFont(); }
std::shared_ptr<SceneObjectTemplate> LanguageProcess::getAgeFont() {
  return AssetManager::Instance ? AssetManager::Instance->LoadUIFont("ageFont") : nullptr;
}
std::shared_ptr<Font> LanguageProcess::GetFont() {
  return AssetManager::Instance ? AssetManager::Instance->LoadFont("cnFont") : nullptr;
}

LanguageProcess* LanguageProcess::Create(platform::Engine& engine) {
  // Looking the object up by name first makes repeated calls return the same component instead of
  // adding another.
  if (platform::SceneObject* existing = engine.find("LanguageManager"))
    if (auto* component = existing->getComponent<LanguageProcess>()) return component;
  platform::SceneObject* object = engine.createObject("LanguageManager");
  object->setPersistent(true);
  return object->addComponent<LanguageProcess>();
}

}  // namespace lifeshell
