#pragma once
// The controller of the quit dialog: quits the application, or closes the dialog through the
// dialog loader by the name of its own object.
#include "platform/engine/object.h"

namespace lifeshell {

class AppQuitTips : public platform::Component {
 public:
  static constexpr const char* kTypeName = "AppQuitTips";

  void AppQuit();
  void CloseSelf();
};

}  // namespace lifeshell
