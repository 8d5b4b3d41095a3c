#pragma once
#include "platform/engine/object.h"

namespace lifeshell {

// Debug and network flags set in the scene; only scripts read them. The first instance wins:
// a later one destroys its own object.
class GlobalProcess : public platform::Component {
 public:
  static constexpr const char* kTypeName = "GlobalProcess";
  static GlobalProcess* Instance();

  bool isDebug = false;
  bool isNetWork = false;

 protected:
  void awake() override;
  void onDestroy() override;
};

}  // namespace lifeshell
