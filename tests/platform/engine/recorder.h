#pragma once
// A component that writes each life-cycle call it receives into a shared journal.
#include "platform/engine/engine.h"

#include <functional>
#include <string>
#include <vector>

namespace enginetest {

using Journal = std::vector<std::string>;

class Recorder : public platform::Component {
 public:
  Recorder() = default;
  Recorder(Journal* journal, std::string tag) : tag_(std::move(tag)), journal_(journal) {}

  // Optional actions run inside the named call, to test what callbacks may do.
  std::function<void(Recorder&)> onAwake, onStart, onUpdate, onDestroyed;
  bool recordLateUpdate = false;
  std::string tag_;
  Journal* journal_ = nullptr;

 protected:
  void awake() override { note("awake", onAwake); }
  void onEnable() override { note("enable", nullptr); }
  void start() override { note("start", onStart); }
  void update() override { note("update", onUpdate); }
  void lateUpdate() override {
    if (recordLateUpdate) note("lateUpdate", nullptr);
  }
  void onDisable() override { note("disable", nullptr); }
  void onDestroy() override { note("destroy", onDestroyed); }
  bool onMessage(std::string_view method, std::string_view arg) override {
    if (method != "Ping") return false;
    if (journal_) journal_->push_back(tag_ + ".Ping(" + std::string(arg) + ")");
    return true;
  }

 private:
  void note(const char* what, const std::function<void(Recorder&)>& action) {
    if (journal_) journal_->push_back(tag_ + "." + what);
    if (action) action(*this);
  }
};

}  // namespace enginetest
