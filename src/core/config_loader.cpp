/*
 * Reads JSON text tables into lookups by key and serves them in the current language. mModel keeps
 * one table per name such as "english_config"; the getText family ends in getOptionItem, which
 * picks the table by the language at the moment of the call. After a language change,
 * LoadConfig(lang) must therefore run before lookups can find anything. Per-module property files
 * go a separate way through ModuleConfigs, parsed at the first request and kept until
 * ResetConfigModules. Both ways read through AssetManager::Instance and yield nothing while it is
 * null.
 */
#include "core/config_loader.h"

#include "core/text_util.h"
#include "i18n/language_process.h"
#include "platform/engine/object.h"
#include "platform/json/mapping.h"
#include "platform/log/log.h"
#include "platform/ui/widgets.h"
#include "sdk/app_util.h"
#include "update/asset_manager.h"
#include "update/file_utility.h"

namespace lifeshell {

// Boost.Describe exposes just the members listed here, so a field added to one of these structs
// must join its list before the JSON mapping can see it.
BOOST_DESCRIBE_STRUCT(RoomOptionItem, (), (name, value, location, fontsize))
BOOST_DESCRIBE_STRUCT(RoomOptionConfig, (), (data))
BOOST_DESCRIBE_STRUCT(RoomModelItem, (), (Index, Name, ID, value))
BOOST_DESCRIBE_STRUCT(RoomModelConfig, (), (data))

std::optional<RoomOptionConfig> RoomOptionConfig::Read(std::string_view json, std::string* error) {
  return platform::json::read<RoomOptionConfig>(json, error);
}

std::string RoomOptionConfig::Write() const { return platform::json::write(*this); }

std::optional<RoomModelConfig> RoomModelConfig::Read(std::string_view json, std::string* error) {
  return platform::json::read<RoomModelConfig>(json, error);
}

std::function<int()> ConfigLoader::accountSource;

namespace {

// Returns the pointer by reference so that It() can fill it and Reset() can empty it.
std::unique_ptr<ConfigLoader>& instance() {
  static std::unique_ptr<ConfigLoader> loader;
  return loader;
}

std::shared_ptr<TextAsset> loadText(const std::string& name) {
  return AssetManager::Instance ? AssetManager::Instance->LoadTextAsset(name) : nullptr;
}

void setLabel(platform::SceneObject* object, const std::optional<std::string>& text) {
  if (!object) return;
  if (auto* label = object->getComponent<platform::ui::Label>()) label->text = text.value_or("");
}

}  // namespace

ConfigLoader& ConfigLoader::It() {
  auto& loader = instance();
  // The load is tried once per instance. If the table is missing, the instance stays without texts
  // and later calls do not retry; LoadConfig(lang) and then SetAccountName have to be called. The
  // names come after the table because they are looked up in it.
  if (!loader) {
    loader = std::make_unique<ConfigLoader>();
    loader->LoadConfig(LanguageProcess::getLanguage());
    loader->SetAccountName();
  }
  return *loader;
}

// References from It() and item pointers dangle after this. accountSource is static and survives.
void ConfigLoader::Reset() { instance().reset(); }

std::optional<TextTable> ConfigLoader::readTable(const std::string& name) {
  const auto asset = loadText(name);
  // A missing asset is reported by nullopt alone; only an unreadable one is logged here.
  if (!asset) return std::nullopt;
  std::string error;
  auto config = RoomOptionConfig::Read(asset->text(), &error);
  if (!config) {
    platform::log::Errorf("text table {} unreadable: {}", name, error);
    return std::nullopt;
  }
  TextTable table;
  for (auto& item : config->data) {
    if (item.name.empty()) continue;
    // Copied first, because the next call gives the item away as an rvalue and its name may be
    // emptied.
    const std::string key = item.name;
    table.set(key, std::move(item));  // a later duplicate replaces the value, keeps the place
  }
  return table;
}

void ConfigLoader::LoadConfig(const std::string& lang) {
  const std::string name = lang + "_config";
  // Drops every table, also those the overload without arguments added, so that one must run after
  // this. Pointers from getOptionItem end here too, and a failed load leaves no texts at all.
  mModel.clear();
  auto table = readTable(name);
  if (!table) {
    platform::log::Warning("text table " + name + " is missing; no texts are loaded");
    return;
  }
  mModel[name] = std::move(*table);
}

void ConfigLoader::LoadConfig() {
  const auto asset = loadText("system_config");
  if (!asset) return;
  std::string error;
  auto config = RoomModelConfig::Read(asset->text(), &error);
  if (!config) {
    platform::log::Error("system_config unreadable: " + error);
    return;
  }
  mRoomModelConfig = std::move(*config);
  for (const auto& item : mRoomModelConfig.data) {
    // The value of each entry names a table. Tables are added to those already loaded; one that
    // can't be read is skipped, and an earlier table of that name stays.
    if (auto table = readTable(item.value)) mModel[item.value] = std::move(*table);
  }
}

RoomOptionItem* ConfigLoader::getOptionItem(std::string_view name) {
  const auto table = mModel.find(LanguageProcess::getLanguage() + "_config");
  if (table == mModel.end()) return nullptr;
  RoomOptionItem* item = table->second.find(std::string(name));
  if (!item) return nullptr;
  // Cuts the two characters backslash and n, not a real line break, from the stored item itself,
  // so a second call finds nothing left to cut.
  ReplaceAll(item->value, "\\n", "");
  return item;
}

std::optional<std::string> ConfigLoader::getText(std::string_view name) {
  const RoomOptionItem* item = getOptionItem(name);
  if (!item) return std::nullopt;
  // Works on a copy, so the punctuation changes below never reach the stored item.
  std::string text = item->value;
  ReplaceAll(text, "，", ",  ");
  // The marks before a line break must go first: "好！\n" becomes "好!\n", while "好！走" becomes "好 !
  // 走". With the general rule first, spaces would be left at line ends.
  ReplaceAll(text, "！\r\n", "!\r\n");
  ReplaceAll(text, "！\n", "!\n");
  ReplaceAll(text, "！", " !  ");
  return text;
}

std::optional<std::string> ConfigLoader::getText(TypeEnum typeEnum) { return getText(TypeEnumName(typeEnum)); }

std::optional<std::string> ConfigLoader::getErrorTip(const std::string& code) { return getText("ErrorCode_" + code); }

std::optional<std::string> ConfigLoader::getNameText(const std::string& module, const std::string& tuid) {
  return getText(module + "_name_" + tuid);
}

// Module "pet", property "name" and tuid "3" give the key "pet_name_3", the same one getNameText
// builds.
std::optional<std::string> ConfigLoader::getModuleText(const std::string& module, const std::string& property,
                                                       const std::string& tuid) {
  return getText(module + "_" + property + "_" + tuid);
}

std::optional<std::string> ConfigLoader::getModuleText(const std::string& module, const std::string& property,
                                                       int tuid) {
  return getModuleText(module, property, std::to_string(tuid));
}

std::vector<std::string> ConfigLoader::getTextList(std::string_view name) {
  std::vector<std::string> values;
  const auto table = mModel.find(LanguageProcess::getLanguage() + "_config");
  if (table == mModel.end()) return values;
  // Matches name anywhere in the key, so an empty name returns every entry. Values come as stored,
  // without the changes getText makes.
  for (const auto& [key, item] : table->second)
    if (key.find(name) != std::string::npos) values.push_back(item.value);
  return values;
}

void ConfigLoader::InitLabelText(platform::SceneObject* label, const std::string& code) {
  if (label && label->getComponent<platform::ui::Label>()) setLabel(label, getText(code));
}

void ConfigLoader::InitErrorTipText(platform::SceneObject* label, const std::string& code) {
  if (label && label->getComponent<platform::ui::Label>()) setLabel(label, getErrorTip(code));
}

void ConfigLoader::InitLabelModuleText(platform::SceneObject* label, const std::string& module,
                                       const std::string& property, const std::string& tuid) {
  if (label && label->getComponent<platform::ui::Label>()) setLabel(label, getModuleText(module, property, tuid));
}

void ConfigLoader::SetLabel(platform::ui::Label* label, const std::string& content) {
  if (label) label->text = content;
}

void ConfigLoader::SetAccountName() {
  for (int n = 1; n <= 6; ++n) {
    // A missing or empty text leaves the earlier name in place, since the map is not cleared
    // before.
    const auto text = getText("accountTypeName" + std::to_string(n));
    if (text && !text->empty()) accountName[std::to_string(n)] = *text;
  }
}

std::string ConfigLoader::GetAccountName() {
  const int source = accountSource ? accountSource() : -1;
  // Without a source the key is "-1", which SetAccountName never stores, so the result is empty.
  const auto found = accountName.find(std::to_string(source));
  return found == accountName.end() ? std::string() : found->second;
}

std::optional<std::string> ConfigLoader::getModulePropValue(const std::string& module, const std::string& property,
                                                            int tuid) {
  auto cached = ModuleConfigs.find(module);
  if (cached == ModuleConfigs.end()) {
    const auto asset = loadText(module);
    std::string error;
    auto records = asset ? platform::json::readTextRecords(asset->text(), &error) : std::nullopt;
    // A failure is not cached: the next request for this module loads and logs again.
    if (!records) {
      platform::log::Error("加载：" + module + "  失败！请确认其json数据是否存在！");
      if (asset) platform::log::Error(module + ": " + error);
      return std::nullopt;
    }
    cached = ModuleConfigs.emplace(module, std::move(*records)).first;
  }
  const std::string key = std::to_string(tuid);
  const auto* record = cached->second.find(key);
  if (!record) {
    platform::log::Error("未找到tuid： " + key + " ，请确认json数据" + module + "tuid是否存在！");
    return std::nullopt;
  }
  const std::string* value = record->find(property);
  if (!value) {
    platform::log::Error("未找到属性： " + property + " ，请确认json数据" + module + "属性是否存在！");
    return std::nullopt;
  }
  return *value;
}

bool ConfigLoader::GenJson() {
  const auto chinese = mModel.find("chinese_config");
  const auto english = mModel.find("english_config");
  if (chinese == mModel.end() || english == mModel.end()) return false;
  RoomOptionConfig missing;
  // Compares keys only, so an entry whose Chinese text changed under the same key is not listed.
  // With nothing missing, the file is still written, with an empty list.
  for (const auto& [key, item] : chinese->second)
    if (!english->second.contains(key)) missing.data.push_back(item);
  const std::string file = AppUtil::facts().persistentDataPath + "/new_chinese_config.txt";
  std::string error;
  if (!FileUtility::WriteAllText(file, missing.Write(), &error)) {
    platform::log::Error("GenJson: " + error);
    return false;
  }
  return true;
}

}  // namespace lifeshell
