#pragma once
// A finished HTTP reply on its way to the main thread, and the reply callback of path requests.
#include <functional>
#include <type_traits>
#include <string>
#include <utility>

namespace lifeshell {

// The reply callback of a path request: takes the reply text. A callback that belongs to an
// object (a window's controller, a script component) carries a liveness check, so that a reply
// arriving after its owner was destroyed is dropped instead of touching freed state.
struct HttpCallBack {
  std::function<void(const std::string& result)> call;
  // Empty for callbacks that belong to no object.
  std::function<bool()> ownerAlive;

  HttpCallBack() = default;
  template <class F, class = std::enable_if_t<std::is_invocable_v<F&, const std::string&>>>
  HttpCallBack(F&& f) : call(std::forward<F>(f)) {}  // NOLINT: implicit, like a delegate
  HttpCallBack(std::function<void(const std::string&)> f, std::function<bool()> alive)
      : call(std::move(f)), ownerAlive(std::move(alive)) {}

  explicit operator bool() const { return bool(call); }
  bool ownerDestroyed() const { return ownerAlive && !ownerAlive(); }
};

struct PlatformCallBack {
  std::string code;    // the request path
  std::string result;  // the reply body
  HttpCallBack callback;
};

}  // namespace lifeshell
