#pragma once
// The player's language: stored under "language" in the preference store, read at every query.
#include <memory>
#include <string>

#include "platform/engine/object.h"

namespace platform {
class Engine;
class Prefs;
}  // namespace platform

namespace lifeshell {

class SceneObjectTemplate;
class Font;

class LanguageProcess : public platform::Component {
 public:
  static constexpr const char* kPrefKey = "language";
  static constexpr const char* kDefault = "chinese";

  static std::string language;
  // The preference store; the shell's (Preferences()) unless one is set here. Without any the
  // language is the default.
  static platform::Prefs* prefs;

  // The stored language, "chinese" when none (or an empty one) is stored.
  static std::string getLanguage();
  // language = stored value, or getLanguage() when empty; stored back.
  static void LoadConfig();
  static void SaveConfig(const std::string& lang);

  static bool isChinese() { return getLanguage() == "chinese"; }
  static bool isChineseTraditional() { return getLanguage() == "chinesetraditional"; }
  static bool isEnglish() { return getLanguage() == "english"; }
  static bool isChineseSystem() { return true; }
  static std::string GetLanguageSuffix();

  // The toolkit's bitmap fonts "cnFont" / "ageFont" and the dynamic font behind "cnFont".
  static std::shared_ptr<SceneObjectTemplate> getFont();
  static std::shared_ptr<SceneObjectTemplate> getNumFont();
  static std::shared_ptr<SceneObjectTemplate> getAgeFont();
  static std::shared_ptr<Font> GetFont();

  // The persistent object "LanguageManager" carrying the component (once).
  static LanguageProcess* Create(platform::Engine& engine);
};

}  // namespace lifeshell
