/*
 * Forwards manifest lookups to the platform's package reader and joins URL parts.
 */
#include "update/yaml.h"

#include "platform/packages/manifest.h"

namespace lifeshell {

std::string Yaml::GetValue(std::string_view meta, std::string_view key, int tabs) {
  return platform::packages::manifestValue(meta, key, tabs);
}

std::vector<std::string> Yaml::GetValues(std::string_view meta, std::string_view key, int tabs) {
  return platform::packages::manifestValues(meta, key, tabs);
}

// Slashes of either kind are trimmed only at the joint, so "res/" and "\a/" give "res/a/". An
// empty part returns the other unchanged, with no slash added.
std::string UrlExtensions::CombineUrl(std::string_view url1, std::string_view url2) {
  if (url1.empty()) return std::string(url2);
  if (url2.empty()) return std::string(url1);
  while (!url1.empty() && (url1.back() == '/' || url1.back() == '\\')) url1.remove_suffix(1);
  while (!url2.empty() && (url2.front() == '/' || url2.front() == '\\')) url2.remove_prefix(1);
  std::string joined(url1);
  joined.push_back('/');
  joined.append(url2);
  return joined;
}

}  // namespace lifeshell
