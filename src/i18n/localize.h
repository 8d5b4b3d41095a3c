#pragma once
// Components that fill labels, sprites and texture widgets for the current language.
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/engine/object.h"

namespace platform {
class ComponentRegistry;
namespace ui {
struct Texture;
}
}  // namespace platform

namespace lifeshell {

// Before its first frame: the label's text, the sprite's language atlas, the texture widget's
// language picture, and the position the text table gives for `key`.
class CUILocalize : public platform::Component {
 public:
  static constexpr const char* kTypeName = "CUILocalize";
  std::string key;
  std::string path = "UISprites/multilingual";
  std::string atlasName;

  void RefreshLabel();
  void RefreshSprite();
  void RefreshTexture();
  void RefreshLayout();

 protected:
  void start() override;
};

// A label or texture widget that shows the current language's entry of its lists, or the
// language data of its key; refreshed again whenever the language changes (event changeLanguage).
class MoreLanguage : public platform::Component {
 public:
  static constexpr const char* kTypeName = "MoreLanguage";
  static constexpr const char* kEventTag = "MoreLanguage";

  std::string key;
  std::vector<std::shared_ptr<const platform::ui::Texture>> Images;
  std::vector<std::string> Texts;
  std::map<std::string, int> languageIndex{{"chinese", 0}, {"english", 1}, {"korean", 2}};

  static std::string GetLanguage();
  void Refresh();

 protected:
  void start() override;
  void onDestroy() override;
};

// A placeholder: when enabled it only asks whether the language is Chinese.
class AccountUILocalize : public platform::Component {
 public:
  static constexpr const char* kTypeName = "AccountUILocalize";

 protected:
  void onEnable() override;
};

// An editor attribute for float fields, kept for the scripts' annotations.
struct MinMaxRangeAttribute {
  float minLimit = 0;
  float maxLimit = 0;
  MinMaxRangeAttribute(float min, float max) : minLimit(min), maxLimit(max) {}
};

void RegisterLocalizeComponents(platform::ComponentRegistry& registry);

}  // namespace lifeshell
