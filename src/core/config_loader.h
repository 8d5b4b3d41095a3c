#pragma once
// All user-visible texts by key for the current language (per-language text tables from the
// resource packages), and property values from per-module JSON files. One instance, made on
// first use of It().
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/type_enum.h"
#include "platform/json/json.h"

namespace platform {
class SceneObject;
namespace ui {
class Label;
}
}  // namespace platform

namespace lifeshell {

struct RoomOptionItem {
  std::string name;
  std::string value;
  std::string location;
  std::string fontsize;
};

struct RoomOptionConfig {
  std::vector<RoomOptionItem> data;
  static std::optional<RoomOptionConfig> Read(std::string_view json, std::string* error = nullptr);
  // The field-mapping writer's form: every member, in order, compact.
  std::string Write() const;
};

struct RoomModelItem {
  int Index = 0;
  std::string Name;
  int ID = 0;
  std::string value;
};

struct RoomModelConfig {
  std::vector<RoomModelItem> data;
  static std::optional<RoomModelConfig> Read(std::string_view json, std::string* error = nullptr);
};

using TextTable = platform::json::OrderedMap<std::string, RoomOptionItem>;

class ConfigLoader {
 public:
  // First use: loads the current language's table and the account type names.
  static ConfigLoader& It();
  // Forgets the instance (tests; the next It() makes a new one).
  static void Reset();

  std::map<std::string, TextTable> mModel;
  RoomModelConfig mRoomModelConfig;
  std::map<std::string, std::string> accountName;
  std::map<std::string, platform::json::TextRecords> ModuleConfigs;
  int CacheId = 221;

  // Where the player's account source comes from (the session sets it); -1 for none.
  static std::function<int()> accountSource;

  void LoadConfig(const std::string& lang);
  void LoadConfig();

  // nullopt when absent.
  std::optional<std::string> getText(std::string_view name);
  std::optional<std::string> getText(TypeEnum typeEnum);
  std::optional<std::string> getErrorTip(const std::string& code);
  std::optional<std::string> getNameText(const std::string& module, const std::string& tuid);
  std::optional<std::string> getModuleText(const std::string& module, const std::string& property,
                                           const std::string& tuid);
  std::optional<std::string> getModuleText(const std::string& module, const std::string& property, int tuid);
  // The current language's entry, its "\n" pairs removed for good; null when absent.
  RoomOptionItem* getOptionItem(std::string_view name);
  std::vector<std::string> getTextList(std::string_view name);

  // Labels show the text, or nothing for a missing one.
  void InitLabelText(platform::SceneObject* label, const std::string& code);
  void InitErrorTipText(platform::SceneObject* label, const std::string& code);
  void InitLabelModuleText(platform::SceneObject* label, const std::string& module, const std::string& property,
                           const std::string& tuid);

  // Sets the label's text (nothing for a null label).
  void SetLabel(platform::ui::Label* label, const std::string& content);
  void SetAccountName();
  std::string GetAccountName();

  std::optional<std::string> getModulePropValue(const std::string& module, const std::string& property, int tuid);
  void ResetConfigModules() { ModuleConfigs.clear(); }
  // Writes the Chinese entries the English table lacks to "new_chinese_config.txt" in the
  // writable data folder; only when both tables are loaded. True when written.
  bool GenJson();

 private:
  std::optional<TextTable> readTable(const std::string& name);
};

}  // namespace lifeshell
