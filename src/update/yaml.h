#pragma once
// The two readers of package manifest texts: the value after "key: " at a depth of two blanks
// per level, for the first line holding it or for every such line.
#include <string>
#include <string_view>
#include <vector>

namespace lifeshell {

class Yaml {
 public:
  static std::string GetValue(std::string_view meta, std::string_view key, int tabs);
  static std::vector<std::string> GetValues(std::string_view meta, std::string_view key, int tabs);
};

class UrlExtensions {
 public:
  // url2 when url1 is empty, url1 when url2 is empty, else both joined by exactly one "/".
  static std::string CombineUrl(std::string_view url1, std::string_view url2);
};

}  // namespace lifeshell
