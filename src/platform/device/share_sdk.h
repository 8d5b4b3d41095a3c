#pragma once
// The social share SDK of the phone, simulated: which platform clients are installed, account
// authorisation (a profile, a cancel or a failure), user info, shares (begin, then success,
// failure or cancel), friend lists and follows, and the restore-scene record an app link opens
// with. Answers come a frame or more later to the handlers subscribed to each event, in the
// order they subscribed; tests and scripts choose the next answers (scriptNext).
//
// Platform numbers, response states and content kinds are the SDK's own numbers. Result tables
// are platform::Value records. Main thread only; deterministic.
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "platform/engine/engine.h"
#include "platform/engine/value.h"

namespace platform {
class Settings;
}

namespace platform::device {

namespace share {
constexpr int kSinaWeibo = 1, kQZone = 6, kFacebook = 10, kTwitter = 11, kGooglePlus = 14, kWechat = 22,
              kWechatMoments = 23, kQQ = 24, kAlipaySocial = 50;
enum class State { Begin = 0, Success = 1, Fail = 2, Cancel = 3, BeginUpload = 4 };
constexpr int kImage = 2, kWebpage = 4, kMiniProgram = 11;
const char* stateName(State state);
}  // namespace share

// A result table as JSON text (records keep their order) and a JSON text as a table (Null for
// text that is not JSON).
std::string toJson(const Value& value);
Value fromJson(std::string_view json);

// What a share carries; unset texts stay empty.
struct ShareContent {
  int contentType = 0;
  std::string title, text, url, imageUrl, imagePath;
  std::string facebookQuote, facebookHashtag;
  std::string miniProgramUserName, miniProgramPath;
  int miniProgramType = 0;
  bool miniProgramWithShareTicket = false;
};

struct ShareConfig {
  ShareConfig();
  // Platforms whose clients are installed and usable.
  std::set<int> installed{share::kWechat, share::kWechatMoments, share::kFacebook, share::kQQ, share::kQZone,
                          share::kSinaWeibo, share::kTwitter, share::kAlipaySocial};
  // The profiles user info answers with (WeChat's under "res" as its SDK nests them); demo
  // profiles by default.
  Value wechatProfile;
  Value facebookProfile;
  int answerFrames = 1;  // frames between a request and its answer (at least 1)
  // Reads device.share.{installed (list of platform numbers), answerFrames, wechatProfile,
  // facebookProfile}.
  static ShareConfig fromSettings(const Settings& settings);
};

class ShareClient {
 public:
  using Handler = std::function<void(int reqId, share::State state, int platform, const Value& result)>;
  struct RestoreScene {
    std::string path;
    std::optional<Value> customParams;
  };

  ShareClient(Engine& engine, ShareConfig config);
  ~ShareClient();
  ShareClient(const ShareClient&) = delete;
  ShareClient& operator=(const ShareClient&) = delete;

  ShareConfig& config() { return config_; }

  // Subscriptions; each event calls its handlers in the order they were added.
  void onAuth(Handler h) { auth_.push_back(std::move(h)); }
  void onShare(Handler h) { share_.push_back(std::move(h)); }
  void onUserInfo(Handler h) { userInfo_.push_back(std::move(h)); }
  void onFriends(Handler h) { friends_.push_back(std::move(h)); }
  void onFollow(Handler h) { follow_.push_back(std::move(h)); }
  void setRestoreSceneListener(std::function<void(const RestoreScene&)> listener) { restore_ = std::move(listener); }
  void clearHandlers();

  bool isClientValid(int platform) const { return config_.installed.count(platform) > 0; }
  bool isAuthorized(int platform) const { return authorized_.count(platform) > 0; }
  // Requests; each returns its request id and answers later.
  int authorize(int platform);
  void cancelAuthorize(int platform) { authorized_.erase(platform); }
  int getUserInfo(int platform);
  int getFriendList(int platform);
  int addFriend(int platform, const std::string& account);
  // A share answers Begin, then (a frame later) Success unless scripted otherwise.
  int shareContent(int platform, ShareContent content);
  // The app was opened through a link: tells the restore-scene listener now.
  void restoreScene(RestoreScene scene);

  enum class Op { Auth, UserInfo, Share, Friends, Follow };
  // The next request of `op` ends with `state` and `result` instead of its usual answer.
  void scriptNext(Op op, share::State state, Value result = Value::record());

  // Every share handed over, with its platform, in order.
  const std::vector<std::pair<int, ShareContent>>& shares() const { return shares_; }
  int requests() const { return nextId_ - 1; }

 private:
  struct Pending {
    std::int64_t frame;
    Op op;
    int reqId;
    share::State state;
    int platform;
    Value result;
  };
  int request(Op op, int platform, share::State usual, Value result, int later = 0);
  void deliverDue();
  std::vector<Handler>& handlers(Op op);

  Engine& engine_;
  ShareConfig config_;
  Engine::HookId hook_ = 0;
  std::vector<Handler> auth_, share_, userInfo_, friends_, follow_;
  std::function<void(const RestoreScene&)> restore_;
  std::set<int> authorized_;
  std::map<Op, std::deque<std::pair<share::State, Value>>> scripted_;
  std::deque<Pending> pending_;
  std::vector<std::pair<int, ShareContent>> shares_;
  int nextId_ = 1;
};

}  // namespace platform::device
