#pragma once
// The guide and task codes the player session dispatches on, and the component that holds
// them for the scripts.
#include "platform/engine/object.h"

namespace lifeshell {

struct TaskCode {
  static constexpr const char* LingDan = "0001";
  static constexpr const char* GiveName = "0002";
  static constexpr const char* GiveSelfName = "0003";
  static constexpr const char* BuyGuideSnacks = "0004";
  static constexpr const char* IndoorRandomEvent = "0005";
  static constexpr const char* EatEvent = "0006";
  static constexpr const char* RandomEvent = "0007";
  static constexpr const char* OtherEvent = "0008";
  static constexpr const char* Sleep = "0009";
  static constexpr const char* Cold = "0010";
  static constexpr const char* ThirdRandomEvent = "0011";
};

class TaskManager : public platform::Component {
 public:
  static constexpr const char* kTypeName = "TaskManager";
  // Set when the component awakes, before its first frame; cleared when it goes.
  static TaskManager* it;

 protected:
  void awake() override;
  void onDestroy() override;
};

}  // namespace lifeshell
