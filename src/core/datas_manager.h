#pragma once
// A small holder of the user's profile and of per-key language data for scripts.
#include <map>
#include <optional>
#include <string>

#include "core/config_loader.h"
#include "net/http_models.h"
#include "platform/engine/object.h"

namespace platform::ui {
class Image;
}

namespace lifeshell {

class DatasManager : public platform::Component {
 public:
  static DatasManager* Instance;

  DatasManager();
  ~DatasManager() override;

  UserProfileResult::UserProfile userData;
  std::map<std::string, RoomOptionItem> languageData;  // nothing in native code fills it

  // The value of languageData[key], nullopt when absent.
  std::optional<std::string> GetLanguageData(const std::string& key) const;
  // Downloads the profile's photoLink into the image through Main's GOUtil.
  void LoadHead(platform::ui::Image* image);
  // Kept for scripts; it changes nothing.
  void LoadLanguageData() {}
};

// A record for scripts.
struct agenutritionalItem {
  int nutritional = 0;
};

}  // namespace lifeshell
