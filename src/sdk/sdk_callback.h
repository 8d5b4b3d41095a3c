#pragma once
// Two small pieces of the native bridge: SDKCallback, a receiver whose messages only log, and
// PlatformBase, a record of a code and a reply map.
#include <string>
#include <string_view>
#include <utility>

#include "net/http_models.h"
#include "platform/engine/object.h"

namespace lifeshell {

class SDKCallback final : public platform::Component {
 public:
  static constexpr const char* kTypeName = "SDKCallback";
  void PayFinish(const std::string& resultStatus);
  void OnLocationFinish(const std::string& result);
  void OnIosPayFinish(const std::string& result);

 protected:
  bool onMessage(std::string_view method, std::string_view argument) override;
};

struct PlatformBase {
  PlatformBase(std::string code_, BaseModelMap baseModel_) : code(std::move(code_)), baseModel(std::move(baseModel_)) {}
  std::string code;
  BaseModelMap baseModel;
};

}  // namespace lifeshell
