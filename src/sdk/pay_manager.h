#pragma once
// Purchases and the other platform services handed to the native side, and the receiver of
// their results: the product list, ordering from the game server and paying through the
// platform SDK, store confirmations, rewarded ads, the publisher SDK's account events, role
// reports, the device location and three small device services. Results become calls of named
// Lua functions (through the Lua manager) or of the pay window's script.
//
// It sits on the scene object "GameManager", which the native side sends its messages to.
#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "net/http_models.h"
#include "platform/engine/object.h"

namespace platform {
class ComponentRegistry;
class Routine;
}  // namespace platform

namespace lifeshell {

class PayManager final : public platform::Component {
 public:
  static constexpr const char* kTypeName = "PayManager";
  static constexpr const char* kPayWindowPath = "WindowsRoot/Camera/windows/PayMoneyUI";
  static PayManager* instance;
  static void Register(platform::ComponentRegistry& registry);

  using TextCallback = std::function<void(const std::string&)>;

  std::string payUrl = "http://127.0.0.1/app/pay/unifie";
  std::string targetObj = "GameManager";
  int productType = 0;
  std::map<int, std::string> payNames;
  bool FreeReceive = false;
  std::vector<ChargeProductResult::Activity> ProductActs;
  int sendPosCount = 0;
  std::string amapLocate;
  TextCallback locateCB;
  TextCallback rewardVideoCB;
  TextCallback OnRewardVideoSuccessAct;

  // --- operations ---
  void GetChargeProduct(std::function<void()> act = {});
  void InitGoods(const std::vector<ChargeProductResult::Product>& list);
  void IintActivitys(std::vector<ChargeProductResult::Activity> list) { ProductActs = std::move(list); }
  void InitFreeReceive(bool flag) { FreeReceive = flag; }
  void OpenPay(int tuid, int payType);
  void TimeOutPayFinish();
  void GooglePayFinish(const std::string& content, const std::string& signature);
  void InitAD(const std::string& param);
  void ShowRewardVideo(const std::string& tag);
  void StartLocate(TextCallback callback, const std::string& content);
  void CreateRole(const std::string& nickname);
  void EnterGame();
  void LevelUp(int age);
  void NoviceProcess(const std::string&) {}
  std::string ChangeIcon(const std::string& alias, const std::vector<std::string>& others);
  void InstallApk(const std::string& path);
  void SavePhoto(const std::string& path, const std::string& name);

  // --- receivers of native messages (one text each) ---
  void PayFinish(const std::string& flag);
  void OnIosPayFinish(const std::string& result);
  void OnInitPrice(const std::string& text);
  void OnLocationFinish(const std::string& result);
  void OnRewardVideoSuccess(const std::string& tag);
  void OnRewardVideoClose(const std::string& tag);
  void OnRewardVideoFail(const std::string& message);
  void onLoginResult(const std::string& result);
  void onSwitchAccount(const std::string& result);
  void OnSDKLogout(const std::string& result);
  void savePhotoFinish(const std::string&) {}

 protected:
  void awake() override;
  void start() override;
  void onDestroy() override;
  bool onMessage(std::string_view method, std::string_view argument) override;

 private:
  platform::Routine goodsRoutine(std::vector<ChargeProductResult::Product> list);
  platform::Routine timeOutRoutine();
  void onGoodsPurchase(const std::string& signData, const std::string& signature);
  const std::string& platformName() const;
};

}  // namespace lifeshell
