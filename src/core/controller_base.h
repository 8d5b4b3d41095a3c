#pragma once
#include <memory>
#include <utility>

namespace lifeshell {

// The base of controller objects. No native class derives from it; it fixes the order of the
// two operations. C++ cannot dispatch to a derived class from a base constructor, so
// `Install` makes the object and then runs its SetInstall, which is what construction means
// here.
class ControllerBase {
 public:
  virtual ~ControllerBase() = default;
  virtual void SetInstall() = 0;
  virtual void UnInstall() = 0;

  template <class T, class... Args>
  static std::unique_ptr<T> Install(Args&&... args) {
    auto made = std::make_unique<T>(std::forward<Args>(args)...);
    made->SetInstall();
    return made;
  }
};

}  // namespace lifeshell
