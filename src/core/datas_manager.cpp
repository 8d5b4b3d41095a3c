/*
 * Publishes the latest manager through a static pointer, answers language lookups with a copy of
 * the stored value, and passes head picture downloads to Main's GOUtil.
 */
#include "core/datas_manager.h"

#include "core/main.h"
#include "platform/log/log.h"
#include "util/go_util.h"

namespace lifeshell {

DatasManager* DatasManager::Instance = nullptr;

DatasManager::DatasManager() { Instance = this; }

DatasManager::~DatasManager() {
  // A manager created later has taken over Instance, so the end of an earlier one must not clear
  // it.
  if (Instance == this) Instance = nullptr;
}

std::optional<std::string> DatasManager::GetLanguageData(const std::string& key) const {
  const auto found = languageData.find(key);
  if (found == languageData.end()) return std::nullopt;
  return found->second.value;
}

void DatasManager::LoadHead(platform::ui::Image* image) {
  GOUtil* util = Main::Instance ? Main::Instance->goUtil.get() : nullptr;
  if (!util) {
    platform::log::Warning("DatasManager.LoadHead: no GOUtil on Main");
    return;
  }
  util->DownloadImage(userData.photoLink, image);
}

}  // namespace lifeshell
