/*
 * Plays the phone for the game: it answers activity calls by name, keeps what was asked of the
 * system services in lists that can be read back, and simulates the publisher SDK's replies. An
 * SDK call is checked against a table of argument kinds, recorded, and turned into messages for
 * the registered listener object. Those messages wait in a queue ordered by due frame, and a frame
 * hook hands them over once the engine's frame count reaches them. The listener name must be set
 * before an SDK call, since answers without one are dropped with a warning.
 */
#include "platform/device/device.h"

#include <stb/stb_image_write.h>

#include <boost/json.hpp>

#include <algorithm>
#include <filesystem>
#include <iterator>
#include <fstream>
#include <sstream>

#include "platform/json/json.h"
#include "platform/log/log.h"
#include "platform/settings/settings.h"

namespace platform::device {

namespace {

std::string boolText(bool b) { return b ? "true" : "false"; }

// Unknown text counts as Default rather than as an error.
ComponentState stateFromText(const std::string& text) {
  if (text == "enabled") return ComponentState::Enabled;
  if (text == "disabled") return ComponentState::Disabled;
  return ComponentState::Default;
}

// A JSON object from (key, already-encoded JSON value) pairs, in order.
std::string object(std::initializer_list<std::pair<std::string_view, std::string>> members) {
  std::string out = "{";
  for (const auto& [key, value] : members) {
    // Length 1 is just the opening brace, so only the first member goes without a comma. Values
    // are inserted as they are: a text must have been through q() first, a flag or number must
    // not.
    if (out.size() > 1) out += ",";
    out += json::quote(key);
    out += ":";
    out += value;
  }
  return out + "}";
}
// The members of a JSON object whose values are texts (other values as their JSON text).
std::vector<std::pair<std::string, std::string>> flatObject(const std::string& text) {
  std::vector<std::pair<std::string, std::string>> out;
  boost::system::error_code ec;
  const boost::json::value v = boost::json::parse(text, ec);
  // Text that does not parse, or is not an object, gives an empty list instead of an exception.
  // Otherwise {"a":1,"b":"x"} gives a with "1" and b with "x".
  if (ec || !v.is_object()) return out;
  for (const auto& member : v.as_object()) {
    const auto& value = member.value();
    out.emplace_back(std::string(member.key()),
                     value.is_string() ? std::string(value.as_string()) : boost::json::serialize(value));
  }
  return out;
}

std::string q(std::string_view text) { return json::quote(text); }

// The argument kinds a method takes: 's' text, 'b' flag.
struct Signature {
  std::string_view method;
  // One letter per argument, in order, so the length is also the argument count: "bs" is a flag
  // followed by a text.
  std::string_view kinds;
};
// A requestSdk name must be listed here to reach sdkRequest, which indexes its arguments without
// checking. Shortening an entry can therefore break the code that reads a[0] or a[1] there.
constexpr Signature kSdkMethods[] = {
    {"requestSdkInit", ""},
    {"requestSdkLogin", ""},
    {"requestSdkLogout", ""},
    {"requestSdkExitGame", ""},
    {"requestSdkUserCenter", ""},
    {"requestSdkCloseRightAgeFloatView", ""},
    {"requestSdkSubmitRoleInfo", "sssssssssss"},
    {"requestSdkPay", "sssssssssssssss"},
    {"requestSdkRewardAd", "s"},
    {"requestSdkInterstitialAd", "s"},
    {"requestSdkUploadArchivesFile", "ss"},
    {"requestSdkDownloadArchivesFile", "bs"},
    {"requestSdkCloseAccountChange", "b"},
    {"requestSdkGameProgressPoint", "ss"},
};

// An int fits neither letter, so a call that passes one is refused by every signature in use here.
bool matches(std::string_view kinds, const std::vector<Arg>& args) {
  if (kinds.size() != args.size()) return false;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const bool text = std::holds_alternative<std::string>(args[i]);
    const bool flag = std::holds_alternative<bool>(args[i]);
    if ((kinds[i] == 's' && !text) || (kinds[i] == 'b' && !flag)) return false;
  }
  return true;
}

std::string argText(const Arg& arg) {
  if (const auto* s = std::get_if<std::string>(&arg)) return *s;
  if (const auto* b = std::get_if<bool>(&arg)) return boolText(*b);
  return std::to_string(std::get<int>(arg));
}

// Used for a wrong argument kind as well as a wrong name or count, so the number in the text can
// be one the operation does accept.
CallResult noSuchMethod(std::string_view method, std::size_t count) {
  return {{}, "java.lang.NoSuchMethodError: no method " + std::string(method) + " taking " +
                  std::to_string(count) + " arguments"};
}

}  // namespace

// Fallbacks are mostly read from the fresh DeviceConfig itself, so defaults are changed in the
// struct and not here. The Android id is set only when its key exists, which keeps "no id" apart
// from an empty one.
DeviceConfig DeviceConfig::fromSettings(const Settings& s) {
  DeviceConfig c;
  if (s.has("device.androidId")) c.androidId = s.text("device.androidId");
  c.packageName = s.text("app.identifier", c.packageName);
  // Metadata names and alias names hold dots, so these objects are read whole rather than by
  // dotted path.
  for (const auto& [key, value] : flatObject(s.json("device.metadata"))) c.metadata[key] = value;
  c.apiLevel = static_cast<int>(s.integer("device.apiLevel", c.apiLevel));
  c.batteryLevel = static_cast<int>(s.integer("device.batteryLevel", c.batteryLevel));
  if (s.has("device.launcherAliases")) {
    // A configured list replaces the built-in aliases instead of adding to them; an alias left out
    // of it is then an unknown component.
    c.launcherAliases.clear();
    for (const auto& [key, value] : flatObject(s.json("device.launcherAliases")))
      c.launcherAliases[key] = stateFromText(value);
  }
  c.fileProviderAuthority = s.text("device.fileProviderAuthority");
  c.externalStorage = s.text("device.externalStorage");
  c.storagePermissionGranted = s.flag("device.storagePermission", c.storagePermissionGranted);
  c.sdkUser.userId = s.text("device.sdkUser.userId");
  c.sdkUser.userName = s.text("device.sdkUser.userName");
  c.sdkUser.vsign = s.text("device.sdkUser.vsign");
  c.sdkUser.time = s.text("device.sdkUser.time");
  c.answerFrames = static_cast<int>(s.integer("device.sdk.answerFrames", c.answerFrames));
  c.loginFails = s.flag("device.sdk.loginFails", c.loginFails);
  c.payFails = s.flag("device.sdk.payFails", c.payFails);
  c.payFailMessage = s.text("device.sdk.payFailMessage", c.payFailMessage);
  c.rewardedAdFails = s.flag("device.sdk.rewardedAdFails", c.rewardedAdFails);
  c.adInitFails = s.flag("device.sdk.adInitFails", c.adInitFails);
  c.exitConfirmed = s.flag("device.sdk.exitConfirmed", c.exitConfirmed);
  c.realNameVerified = s.flag("device.realName.verified", c.realNameVerified);
  c.adult = s.flag("device.realName.adult", c.adult);
  c.age = static_cast<int>(s.integer("device.realName.age", c.age));
  c.location = LocationConfig::fromSettings(s);
  c.share = ShareConfig::fromSettings(s);
  return c;
}

// The location and share members read config_, not the parameter, which has been moved from by
// then. This relies on config_ being declared before them in the class.
SimulatedDevice::SimulatedDevice(Engine& engine, DeviceConfig config)
    : engine_(engine), config_(std::move(config)), location_(config_.location), share_(engine, config_.share) {
  // Location advances before messages are delivered, so a receiver that looks at it during
  // delivery finds this frame's state.
  hook_ = engine_.addFrameHook([this] {
    location_.tick(engine_.time());
    deliverDue();
  });
}

// The hook captured this object's address; left in place, the next frame would call into a
// destroyed device.
SimulatedDevice::~SimulatedDevice() { engine_.removeFrameHook(hook_); }

// --- the activity ---

CallResult SimulatedDevice::call(std::string_view method, const std::vector<Arg>& args) {
  if (method == "setListenerObjectName") {
    if (!matches("s", args)) return noSuchMethod(method, args.size());
    // May be called again to change the receiver. Answers already queued keep the name they were
    // sent with.
    listener_ = std::get<std::string>(args[0]);
    log::Logf("device: listener object is \"{}\"", listener_);
    return {};
  }
  if (method == "ShowToast") {
    if (!matches("s", args)) return noSuchMethod(method, args.size());
    showToast(std::get<std::string>(args[0]));
    // The result is the battery reading, not anything about the toast: the level as text, "100" by
    // default, unless a replacement text is configured.
    return {config_.batteryText.empty() ? std::to_string(config_.batteryLevel) : config_.batteryText, {}};
  }
  for (const auto& sig : kSdkMethods) {
    if (sig.method != method) continue;
    if (!matches(sig.kinds, args)) return noSuchMethod(method, args.size());
    return sdkRequest(method, args);
  }
  return noSuchMethod(method, args.size());
}

// --- operating system ---

std::optional<std::string> SimulatedDevice::secureSetting(std::string_view name) const {
  if (name == "android_id") return config_.androidId;
  return std::nullopt;
}

const std::map<std::string, std::string>* SimulatedDevice::applicationMetaData(std::string_view package) const {
  // The pointer leads into config_, so it lasts as long as the device and shows later changes made
  // through config().
  return package == config_.packageName ? &config_.metadata : nullptr;
}

CallResult SimulatedDevice::componentEnabledSetting(std::string_view component) const {
  const auto it = config_.launcherAliases.find(std::string(component));
  if (it == config_.launcherAliases.end())
    return {{}, "java.lang.IllegalArgumentException: Unknown component: " + std::string(component)};
  // The state travels as its number in text form: Enabled comes back as "1".
  return {std::to_string(static_cast<int>(it->second)), {}};
}

CallResult SimulatedDevice::setComponentEnabledSetting(std::string_view component, ComponentState state, int) {
  const auto it = config_.launcherAliases.find(std::string(component));
  if (it == config_.launcherAliases.end())
    return {{}, "java.lang.IllegalArgumentException: Unknown component: " + std::string(component)};
  // Setting the state a component already has succeeds without being counted: Default to Enabled
  // to Enabled again counts one change.
  if (it->second != state) {
    it->second = state;
    ++componentChanges_;
  }
  return {};
}

CallResult SimulatedDevice::uriForFile(std::string_view authority, std::string_view path) const {
  const std::string declared =
      config_.fileProviderAuthority.empty() ? config_.packageName + ".fileprovider" : config_.fileProviderAuthority;
  if (authority != declared)
    return {{}, "java.lang.IllegalArgumentException: Couldn't find meta-data for provider with authority " +
                    std::string(authority)};
  // Only the last part of the path goes into the URI: "/a/b/game.apk" ends in "/files/game.apk".
  // The file itself is not looked for.
  const std::string name = std::filesystem::path(path).filename().string();
  return {"content://" + declared + "/files/" + name, {}};
}

CallResult SimulatedDevice::startActivity(const Intent& intent) {
  // Recorded before the checks, so an intent that fails below still shows up in
  // startedActivities().
  started_.push_back(intent);
  if (intent.action == kActionView && intent.type == kPackageArchiveType) {
    std::string path;
    if (intent.data.rfind("file://", 0) == 0) {
      path = intent.data.substr(7);
    } else if (intent.data.rfind("content://", 0) == 0) {
      if ((intent.flags & kFlagGrantReadUriPermission) == 0)
        return {{}, "java.lang.SecurityException: no read permission for " + intent.data};
      // A content URI holds no file path to take out, so the list of installs gets the whole URI.
      path = intent.data;
    } else {
      return {{}, "android.content.ActivityNotFoundException: No Activity found to handle " + intent.data};
    }
    installs_.push_back(path);
    log::Logf("device: package installer asked to install {}", intent.data);
  }
  return {};
}

void SimulatedDevice::sendBroadcast(const Intent& intent) {
  // Other broadcasts leave no trace. The URI is stored as given, with its prefix.
  if (intent.action == kActionMediaScannerScanFile) scanned_.push_back(intent.data);
}

bool SimulatedDevice::checkSelfPermission(std::string_view permission) const {
  // Storage writing is the only permission that can be refused; any other name counts as granted.
  return permission != kWriteExternalStorage || config_.storagePermissionGranted;
}

void SimulatedDevice::requestPermissions(std::vector<std::string> permissions, int) {
  // Asking changes no permission: checkSelfPermission() answers the same afterwards until the
  // configuration changes.
  permissionRequests_.push_back(std::move(permissions));
}

std::optional<images::Image> SimulatedDevice::decodeFile(const std::string& path) const {
  // Binary mode keeps the bytes unaltered on systems that translate line ends in text files.
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  std::ostringstream bytes;
  bytes << in.rdbuf();
  return images::decode(bytes.str());
}

bool SimulatedDevice::compressJpeg(const images::Image& image, int quality, const std::string& path) const {
  if (image.width <= 0 || image.height <= 0 || !image.rgba) return false;
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  if (!out) return false;
  // The encoder delivers the JPEG in pieces and passes the stream's address back as the context
  // each time.
  const auto write = [](void* context, void* data, int size) {
    static_cast<std::ofstream*>(context)->write(static_cast<const char*>(data), size);
  };
  const int ok = stbi_write_jpg_to_func(write, &out, image.width, image.height, 4, image.rgba.get(), quality);
  out.flush();
  // The callback cannot report a failed write to the encoder, so the stream is checked too, after
  // the flush has pushed out buffered bytes. A full disk thus gives false even when encoding went
  // well.
  return ok != 0 && out.good();
}

// --- publisher SDK ---

void SimulatedDevice::scriptNext(std::string method, std::vector<std::pair<std::string, std::string>> answers) {
  // Scripts queue up per operation, and each request uses up one, oldest first.
  scripted_[std::move(method)].push_back(std::move(answers));
}

void SimulatedDevice::failNextPayment(std::string message, std::string orderId) {
  payFailures_.emplace_back(std::move(message), std::move(orderId));
}

void SimulatedDevice::answer(std::string method, std::string json) {
  if (listener_.empty()) {
    log::Warningf("device: no listener object for the SDK message {}", method);
    return;
  }
  // The minimum of one frame means an answer never arrives inside the request that caused it, even
  // with answerFrames set to 0.
  sendMessage(listener_, std::move(method), std::move(json), std::max(1, config_.answerFrames));
}

CallResult SimulatedDevice::sdkRequest(std::string_view method, const std::vector<Arg>& args) {
  SdkRequest request{std::string(method), {}};
  for (const auto& arg : args) request.args.push_back(argText(arg));
  // Stores a copy, because the arguments are still read below through the local request.
  requests_.push_back(request);
  log::Logf("device: {}({} arguments)", method, args.size());
  const auto& a = request.args;

  // A script replaces all the usual behaviour, including a queued payment failure, which then
  // stays for the next unscripted payment.
  if (auto it = scripted_.find(method); it != scripted_.end() && !it->second.empty()) {
    auto answers = std::move(it->second.front());
    it->second.pop_front();
    for (auto& [name, json] : answers) answer(std::move(name), std::move(json));
    return {};
  }

  const auto& user = config_.sdkUser;
  if (method == "requestSdkInit") {
    // Both init answers fall due on the same frame and keep this order, so the advertising result
    // follows the init success.
    answer("onInitSuccess", "{}");
    if (config_.adInitFails)
      answer("onAdInitFailure", object({{"msg", q("advertising is not available")}}));
    else
      answer("onAdInitSuccess", "{}");
  } else if (method == "requestSdkLogin") {
    if (config_.loginFails) {
      answer("onLoginFailure", object({{"msg", q("login cancelled")}}));
    } else {
      answer("onLoginSuccess", object({{"userId", q(user.userId)},
                                       {"userName", q(user.userName)},
                                       {"vsign", q(user.vsign)},
                                       {"time", q(user.time)}}));
      // The flags and the age go in unquoted, as JSON booleans and a number, unlike the user's
      // fields above.
      answer("onGetRealNameStatusSuccess", object({{"isReal", boolText(config_.realNameVerified)},
                                                   {"isAdult", boolText(config_.adult)},
                                                   {"age", std::to_string(config_.age)}}));
    }
  } else if (method == "requestSdkLogout") {
    answer("onLogoutSuccess", "{}");
  } else if (method == "requestSdkExitGame") {
    answer(config_.exitConfirmed ? "onExitGame" : "onContinueGame", "{}");
  } else if (method == "requestSdkUserCenter") {
    answer("onOpenUserCenterSuccess", "{}");
  } else if (method == "requestSdkSubmitRoleInfo") {
    answer("onSubmitRoleInfoSuccess", "{}");
  } else if (method == "requestSdkPay") {
    // These indices exist because call() has already matched the full argument list of the
    // operation.
    const std::string& productId = a[0];
    const std::string& orderId = a[1];
    // Queued failures come before the configured outcome, one per payment. With one queued and
    // payFails off, the first payment fails and the second succeeds.
    if (!payFailures_.empty()) {
      auto [message, id] = std::move(payFailures_.front());
      payFailures_.pop_front();
      answer("onPayFailure", object({{"orderId", q(id.empty() ? orderId : id)}, {"msg", q(message)}}));
    } else if (config_.payFails) {
      answer("onPayFailure", object({{"orderId", q(orderId)}, {"msg", q(config_.payFailMessage)}}));
    } else {
      answer("onPaySuccess", object({{"orderId", q(orderId)}, {"productId", q(productId)}, {"msg", q("success")}}));
    }
  } else if (method == "requestSdkRewardAd") {
    const std::string placement = q(a[0]);
    if (config_.rewardedAdFails) {
      answer("onRewardedAdPlayFailure",
             object({{"placementId", placement}, {"msg", q("no fill")}, {"isDisconnected", "false"}}));
    } else {
      // All four messages fall due on the same frame and arrive in this order, so the reward comes
      // before the closing message.
      for (const char* m : {"onRewardedAdStartPlay", "onRewardedAdEndPlay", "onRewardedAdReward", "onRewardedAdClosed"})
        answer(m, object({{"placementId", placement}}));
    }
  } else if (method == "requestSdkInterstitialAd") {
    const std::string placement = q(a[0]);
    for (const char* m : {"onInterstitialAdShow", "onInterstitialAdStardPlay", "onInterstitialAdEndPlay",
                          "onInterstitialAdClosed"})
      answer(m, object({{"placementId", placement}}));
  } else if (method == "requestSdkUploadArchivesFile") {
    answer("onUploadArchivesFileSuccess", "{}");
  } else if (method == "requestSdkDownloadArchivesFile") {
    // The path is the second argument; the flag before it does not affect the answer.
    answer("onDownloadArchivesFileSuccess",
           object({{"downloadAddress", q(config_.archiveDownloadAddress)}, {"filePath", q(a[1])}}));
  } else if (method == "requestSdkGameProgressPoint") {
    answer("onSubmitGameProgressPointSuccess", "{}");
  }
  // requestSdkCloseRightAgeFloatView and requestSdkCloseAccountChange have no answer.
  return {};
}

// --- messages ---

void SimulatedDevice::sendMessage(std::string object, std::string method, std::string text, int frames) {
  Message message{std::move(object), std::move(method), std::move(text)};
  // An immediate message overtakes everything still queued, and its receiver runs before this call
  // returns.
  if (frames <= 0) {
    deliver(message);
    return;
  }
  // The frame hook runs at the start of a frame, so a message due on frame f is delivered
  // before that frame's updates.
  // Kept in due order; messages due on the same frame keep the order they were sent in.
  const std::int64_t due = engine_.frameCount() + frames;
  // Searches from the back and stops at the first entry that is not due later. With entries due on
  // 5, 7 and 7, a message due on 6 goes after the 5, and one due on 7 goes last.
  auto at = pending_.end();
  while (at != pending_.begin() && std::prev(at)->first > due) --at;
  pending_.emplace(at, due, std::move(message));
}

void SimulatedDevice::deliverDue() {
  // Messages queued during delivery are due at least one frame after the current count, so they
  // cannot keep the loop going.
  const std::int64_t frame = engine_.frameCount();
  // Delivery may queue more messages (a receiver calling the SDK again); those wait for their
  // own frame.
  while (!pending_.empty() && pending_.front().first <= frame) {
    // Taken out of the queue before delivery, since a receiver may add to the queue and so
    // invalidate references into it.
    Message message = std::move(pending_.front().second);
    pending_.pop_front();
    deliver(message);
  }
}

void SimulatedDevice::deliver(const Message& message) {
  // Recorded before the lookup, so delivered() also holds messages that found no object or no
  // receiver. The object is looked up only now, so one created after sending can still receive the
  // message.
  delivered_.push_back(message);
  SceneObject* target = engine_.find(message.object);
  if (!target) {
    log::Warningf("device: SendMessage: object {} not found", message.object);
    return;
  }
  if (!target->sendMessage(message.method, message.text))
    log::Warningf("device: SendMessage: {} has no receiver for {}", message.object, message.method);
}

}  // namespace platform::device
