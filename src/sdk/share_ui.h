#pragma once
// The share windows over the SDK facade: ShareUI, opened after a screenshot, shares it once per
// platform and opening and reports each share to the scripts as a reward event, or saves it
// to the album; Share2UI sends the invitation link; MySDK is the older component with
// pass-through device calls and a camera render to the album.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/engine/object.h"
#include "platform/engine/routine.h"
#include "ui/windows_manager.h"

namespace platform {
class Camera;
class ComponentRegistry;
}

namespace lifeshell {

class ShareUI final : public WindowBase {
 public:
  static constexpr const char* kTypeName = "ShareUI";
  using SharedCallback = std::function<void(int platformType)>;

  platform::Weak<platform::SceneObject> scrollView;
  SharedCallback sharedCallback;
  std::function<void()> CloseCallback;
  std::int64_t tuid = -1;
  int type = -1;
  bool iscanclick = true;
  platform::RoutineHandle waitclickRoutine;
  std::vector<int> sharedlist;

  // Opens the window "ShareUI" of the main type; null when it cannot be opened.
  static ShareUI* OpenWindow();
  void Initdata(SharedCallback sharedcall, std::function<void()> closeCall, std::int64_t tuid, int type);
  void resetData();

  void ClickMoments();
  void ClickWeiXin();
  void ClickAliPay();
  void ClickWeiBo();
  void ClickFaceBook();
  void ClickTwitter();
  void ClickQQ();
  void ClickQZone();
  void ClickIOSShare() { ClickWeiXin(); }
  void ClickAlbum();
  void OnClose();
  void onShareSuccesGetReward(int platformType, std::int64_t tuid, int type);

 protected:
  // Binds the buttons below the window by name ("moments", "weixin", ... "album", "close").
  void awake() override;

 private:
  void clickPlatform(int platformType, const char* logLine);
  void lockClicks();
  platform::Routine clickLock();
};

class Share2UI final : public WindowBase {
 public:
  static constexpr const char* kTypeName = "Share2UI";
  platform::Weak<platform::SceneObject> scrollView;

  static Share2UI* OpenWindow();
  void HideWindow();
  void InitData();
  void ClickWeiXin();
  void ClickFaceBook();
  void ClickAliPay();
  void ClickMoments() {}
  void ClickWeiBo() {}
  void ClickTwitter() {}
  void ClickQQ() {}
  void ClickQZone() {}

 protected:
  void awake() override;

 private:
  std::string invitation() const;
};

class MySDK final : public platform::Component {
 public:
  static constexpr const char* kTypeName = "MySDK";
  std::string filename = "Sc";
  std::string amapLocate = "0|0";
  std::function<void(const std::string&)> locateCB;

  std::string GetUUid();
  void InstallApk(const std::string& path);
  void InitPay(const std::string& payIds);
  void Pay(const std::string& payId);
  void StartLocate(std::function<void(const std::string&)> cb, const std::string& content);
  void OnLocationFinish(const std::string& result);
  // Local year, month, day, hour, minute and second as decimal numbers without separators.
  static std::string GetCurTime();
  // Renders `camera` into a picture of the rectangle's size and saves it to the album folder.
  void GetFenXiangImg(int platformType, const platform::Camera* camera, float x, float y, float width, float height,
                      bool noShare);
  void WeixinPay(const std::string&) {}
  void AlipayPay(const std::string&) {}
  void WXLogin(std::function<void(const std::string&)>) {}
  void ShareLocalImg(int, const std::string&) {}
  void BaoCunJiePing() {}
  void ShareIMG(int, float, float, float, float) {}

 private:
  platform::Routine fenXiangImg(int platformType, const platform::Camera* camera, int width, int height);
};

void RegisterShareWindows(platform::ComponentRegistry& registry);

}  // namespace lifeshell
