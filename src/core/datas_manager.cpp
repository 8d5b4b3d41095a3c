#include "core/datas_manager.h"

namespace lifeshell {

DatasManager* DatasManager::Instance = nullptr;

DatasManager::DatasManager() { Instance = this; }

DatasManager::~DatasManager() {
  if (Instance == this) Instance = nullptr;
}

std::optional<std::string> DatasManager::GetLanguageData(const std::string& key) const {
  const auto found = languageData.find(key);
  if (found == languageData.end()) return std::nullopt;
  return found->second.value;
}

}  // namespace lifeshell
