/*
 * Carries SDK requests from the game to the Android activity. A call on TovixSDK passes through
 * TovixSDKImp to TovixSupportAndroid, which alone holds the activity and turns the call into a
 * named operation with positional arguments. The layers are singletons made on first use, and the
 * two upper ones keep no state. Results do not come back as return values: a failed call is logged
 * here, and the SDK's answers arrive later as messages to the listener, so setListener belongs
 * before the requests whose answers matter.
 */
#include "sdk/tovix_sdk.h"

#include <memory>
#include <vector>

#include "platform/device/device.h"
#include "platform/engine/object.h"
#include "platform/log/log.h"
#include "sdk/game_sdk_interface.h"
#include "sdk/tovix_sdk_listener.h"

namespace tovixsdk {

namespace log = platform::log;
using platform::device::Arg;

namespace {
// Function-local statics are built when first asked for, so the slots do not depend on the order
// in which globals of different source files are initialised. The slot owns its object;
// getInstance() hands out a plain pointer that callers must not delete.
std::unique_ptr<TovixSupportAndroid>& supportSlot() {
  static std::unique_ptr<TovixSupportAndroid> slot;
  return slot;
}
std::unique_ptr<TovixSDKImp>& impSlot() {
  static std::unique_ptr<TovixSDKImp> slot;
  return slot;
}
std::unique_ptr<TovixSDK>& sdkSlot() {
  static std::unique_ptr<TovixSDK> slot;
  return slot;
}
}  // namespace

// --- TovixSupportAndroid: the activity's operations ---

TovixSupportAndroid::TovixSupportAndroid() : jo(lifeshell::CurrentActivity()) {}

TovixSupportAndroid* TovixSupportAndroid::getInstance() {
  auto& slot = supportSlot();
  // The constructor is private, so std::make_unique could not reach it; the other two layers have
  // public constructors and use it. The activity is read just once, in that constructor, and a
  // later change of activity is not noticed until ResetInstances().
  if (!slot) slot.reset(new TovixSupportAndroid());
  return slot.get();
}

// The single way out to the activity. With no activity, or when the operation reports an error, it
// logs the method name and returns normally, so callers cannot tell from the call that a request
// failed.
void TovixSupportAndroid::call(const char* method, const std::vector<Arg>& args) {
  if (!jo) {
    log::Errorf("call {} error, current activity is null", method);
    return;
  }
  const auto result = jo->call(method, args);
  if (!result.ok()) log::Errorf("call {} error, {}", method, result.error);
}

// The SDK is given the name of the listener's scene object, not a pointer. The name is read at
// this moment, so after renaming the object setListener must be called again.
void TovixSupportAndroid::setListener(TovixSDKListener* listener) {
  if (!listener) {
    log::Error("set TovixSDKListener error, listener is null");
    return;
  }
  // Tested here as well as in call(), so the log names the listener as what could not be set.
  if (!jo) {
    log::Error("set TovixSDKListener error, current activity is null");
    return;
  }
  call("setListenerObjectName", {listener->sceneObject().name()});
}

void TovixSupportAndroid::init() { call("requestSdkInit"); }
void TovixSupportAndroid::login() { call("requestSdkLogin"); }
void TovixSupportAndroid::logout() { call("requestSdkLogout"); }
void TovixSupportAndroid::exit() { call("requestSdkExitGame"); }

void TovixSupportAndroid::submitRoleInfo(const RoleInfo* r) {
  if (!r) {
    log::Error("call submitRoleInfo error, roleInfo is null");
    return;
  }
  // The activity receives eleven values by position, without field names. Their order is the
  // contract with the Java side: swapping two strings still compiles but sends, say, a server id
  // as a role level.
  call("requestSdkSubmitRoleInfo", {r->scene, r->roleId, r->roleName, r->roleLevel, r->serverId, r->serverName,
                                    r->vipLevel, r->power, r->createTime, r->balance, r->currency});
}

void TovixSupportAndroid::pay(const PayInfo* p) {
  if (!p) {
    log::Error("call pay error, payInfo is null");
    return;
  }
  // The two flags stay on this side.
  call("requestSdkPay", {p->productId, p->orderId, p->channel, p->extraInfo, p->productName, p->productDesc,
                         p->roleId, p->roleName, p->roleLevel, p->serverId, p->serverName, p->vipLevel, p->power,
                         p->balance, p->currency});
}

void TovixSupportAndroid::openUserCenter() { call("requestSdkUserCenter"); }
void TovixSupportAndroid::playRewardedAd(const std::string& placementId) { call("requestSdkRewardAd", {placementId}); }
void TovixSupportAndroid::playInsterstitialAd(const std::string& placementId) {
  call("requestSdkInterstitialAd", {placementId});
}
void TovixSupportAndroid::uploadArchivesFile(const std::string& filePath, const std::string& fileName) {
  call("requestSdkUploadArchivesFile", {filePath, fileName});
}
void TovixSupportAndroid::downloadArchivesFile(bool needDownload, const std::string& filePath) {
  call("requestSdkDownloadArchivesFile", {needDownload, filePath});
}
void TovixSupportAndroid::closeRightAgeFloatView() { call("requestSdkCloseRightAgeFloatView"); }
void TovixSupportAndroid::setAccountChangeClose(bool close) { call("requestSdkCloseAccountChange", {close}); }
void TovixSupportAndroid::submitGameProgressPoint(const std::string& point, const std::string& extra) {
  call("requestSdkGameProgressPoint", {point, extra});
}

// --- the two forwarding layers ---

#define TOVIX_FORWARD(Class, Next)                                                                   \
  void Class::setListener(TovixSDKListener* l) { Next::getInstance()->setListener(l); }               \
  void Class::init() { Next::getInstance()->init(); }                                                \
  void Class::login() { Next::getInstance()->login(); }                                              \
  void Class::logout() { Next::getInstance()->logout(); }                                            \
  void Class::exit() { Next::getInstance()->exit(); }                                                \
  void Class::submitRoleInfo(const RoleInfo* r) { Next::getInstance()->submitRoleInfo(r); }          \
  void Class::pay(const PayInfo* p) { Next::getInstance()->pay(p); }                                 \
  void Class::openUserCenter() { Next::getInstance()->openUserCenter(); }                            \
  void Class::playRewardedAd(const std::string& id) { Next::getInstance()->playRewardedAd(id); }     \
  void Class::playInsterstitialAd(const std::string& id) { Next::getInstance()->playInsterstitialAd(id); } \
  void Class::uploadArchivesFile(const std::string& path, const std::string& name) {                 \
    Next::getInstance()->uploadArchivesFile(path, name);                                             \
  }                                                                                                  \
  void Class::downloadArchivesFile(bool need, const std::string& path) {                             \
    Next::getInstance()->downloadArchivesFile(need, path);                                           \
  }                                                                                                  \
  void Class::closeRightAgeFloatView() { Next::getInstance()->closeRightAgeFloatView(); }            \
  void Class::setAccountChangeClose(bool close) { Next::getInstance()->setAccountChangeClose(close); } \
  void Class::submitGameProgressPoint(const std::string& point, const std::string& extra) {          \
    Next::getInstance()->submitGameProgressPoint(point, extra);                                      \
  }

// Each expansion defines every operation of one layer: TovixSDKImp passes to TovixSupportAndroid,
// and TovixSDK to TovixSDKImp. The next layer is looked up on every call instead of being stored,
// which is why instances can be replaced after a reset. A new operation needs an entry in the
// header's list, one in this macro and a body in TovixSupportAndroid.
TOVIX_FORWARD(TovixSDKImp, TovixSupportAndroid)
TOVIX_FORWARD(TovixSDK, TovixSDKImp)
#undef TOVIX_FORWARD

TovixSDKImp* TovixSDKImp::getInstance() {
  auto& slot = impSlot();
  if (!slot) slot = std::make_unique<TovixSDKImp>();
  return slot.get();
}

TovixSDK* TovixSDK::getInstance() {
  auto& slot = sdkSlot();
  if (!slot) slot = std::make_unique<TovixSDK>();
  return slot.get();
}

// Pointers obtained earlier from getInstance() are invalid after this and must be fetched again.
// The order of the three resets does not matter, because no layer holds a pointer to another. The
// listener's name is not sent again by itself, so a new activity needs a fresh setListener call.
void TovixSDK::ResetInstances() {
  supportSlot().reset();
  impSlot().reset();
  sdkSlot().reset();
}

}  // namespace tovixsdk
