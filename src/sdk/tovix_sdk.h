#pragma once
// The client's side of the publisher's account, payment and advertising SDK: the records it
// exchanges and the layered facade TovixSDK -> TovixSDKImp -> TovixSupportAndroid, which turns
// each call into a named operation of the current activity. The SDK answers with named
// messages to the listener's scene object (TovixSDKListener).
#include <memory>
#include <vector>
#include <string>

#include "platform/device/call.h"

namespace tovixsdk {

class TovixSDKListener;

struct UserInfo {
  std::string userId, userName, vsign, time;
};

struct RoleInfo {
  std::string scene, roleId, roleName, roleLevel, serverId, serverName, vipLevel, power, createTime,
      balance, currency;
};

struct PayInfo {
  std::string productId, orderId, channel, extraInfo, productName, productDesc, roleId, roleName,
      roleLevel, serverId, serverName, vipLevel, power, balance, currency;
  bool onlyClientVerify = false;
  bool needResultTips = false;
};

struct PayCallBackInfo {
  std::string orderId, productId, msg;
};

struct ErrorInfo {
  std::string msg;
};

struct AdInfo {
  std::string msg, placementId;
  bool isDisconnected = false;
};

struct ArchivesInfo {
  std::string downloadAddress, filePath;
};

struct RealNameStatusInfo {
  bool isReal = false;
  bool isAdult = false;
  int age = 0;
};

// The operations every layer offers; each layer forwards to the next.
#define TOVIX_SDK_OPERATIONS                                                   \
  void setListener(TovixSDKListener* listener);                                \
  void init();                                                                 \
  void login();                                                                \
  void logout();                                                               \
  void exit();                                                                 \
  void submitRoleInfo(const RoleInfo* roleInfo);                               \
  void pay(const PayInfo* payInfo);                                            \
  void openUserCenter();                                                       \
  void playRewardedAd(const std::string& placementId);                         \
  void playInsterstitialAd(const std::string& placementId);                    \
  void uploadArchivesFile(const std::string& filePath, const std::string& fileName); \
  void downloadArchivesFile(bool needDownload, const std::string& filePath);   \
  void closeRightAgeFloatView();                                               \
  void setAccountChangeClose(bool close);                                      \
  void submitGameProgressPoint(const std::string& point, const std::string& extra);

class TovixSupportAndroid {
 public:
  // Made on first use; takes the current activity then.
  static TovixSupportAndroid* getInstance();
  TOVIX_SDK_OPERATIONS

  platform::device::SimulatedDevice* jo = nullptr;

 private:
  TovixSupportAndroid();
  void call(const char* method, const std::vector<platform::device::Arg>& args = {});
};

class TovixSDKImp {
 public:
  static TovixSDKImp* getInstance();
  TOVIX_SDK_OPERATIONS
};

class TovixSDK {
 public:
  static TovixSDK* getInstance();
  TOVIX_SDK_OPERATIONS

  // Drops the three singletons, so the next getInstance() takes the current activity anew
  // (start-up after the device is made, tests).
  static void ResetInstances();
};

#undef TOVIX_SDK_OPERATIONS

}  // namespace tovixsdk
