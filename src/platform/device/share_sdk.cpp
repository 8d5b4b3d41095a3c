/*
 * Answers share, login and profile requests on later frames, as a phone SDK would, without
 * contacting anything. Each request becomes a Pending entry stamped with the frame it falls due,
 * and a frame hook hands due entries to the handlers of their kind. Scripted answers wait in one
 * queue per kind and are used up when a request is made, not when it is delivered, so they must be
 * set before the request. The file also converts between Value and JSON text, which the settings
 * reader uses for lists and profiles.
 */
#include "platform/device/share_sdk.h"

#include <boost/json.hpp>

#include <algorithm>

#include "platform/log/log.h"
#include "platform/settings/settings.h"

namespace platform::device {

namespace json = boost::json;

const char* share::stateName(State state) {
  switch (state) {
    case State::Begin: return "Begin";
    case State::Success: return "Success";
    case State::Fail: return "Fail";
    case State::Cancel: return "Cancel";
    // The text differs from the enumerator's spelling, so code that compares names must match this
    // exact form.
    case State::BeginUpload: return "BeginUPLoad";
  }
  return "Unknown";
}

namespace {

json::value toBoost(const Value& v) {
  switch (v.kind()) {
    case Value::Kind::Bool: return *v.asBool();
    case Value::Kind::Int: return *v.asInt();
    case Value::Kind::Number: return *v.asNumber();
    case Value::Kind::Text: return json::string(*v.asText());
    case Value::Kind::List: {
      json::array a;
      for (const Value& item : v.items()) a.push_back(toBoost(item));
      return a;
    }
    case Value::Kind::Record: {
      json::object o;
      // Assigning by key means a repeated key keeps its last value.
      for (const auto& [key, member] : v.members()) o[key] = toBoost(member);
      return o;
    }
    // Kinds without a case above are written as JSON null.
    default: return nullptr;
  }
}

Value fromBoost(const json::value& v) {
  switch (v.kind()) {
    case json::kind::bool_: return Value::boolean(v.get_bool());
    case json::kind::int64: return Value::integer(v.get_int64());
    case json::kind::uint64: return Value::integer(static_cast<std::int64_t>(v.get_uint64()));
    case json::kind::double_: return Value::number(v.get_double());
    case json::kind::string: return Value::text(std::string(v.get_string()));
    case json::kind::array: {
      std::vector<Value> items;
      for (const auto& item : v.get_array()) items.push_back(fromBoost(item));
      return Value::list(std::move(items));
    }
    case json::kind::object: {
      std::vector<std::pair<std::string, Value>> members;
      for (const auto& [key, member] : v.get_object()) members.emplace_back(std::string(key), fromBoost(member));
      return Value::record(std::move(members));
    }
    default: return {};
  }
}

Value demoWechatProfile() {
  return Value::record({{"res", Value::record({{"openid", Value::text("wx-demo-openid")},
                                              {"headimgurl", Value::text("https://example.invalid/head.png")},
                                              {"nickname", Value::text("Demo")}})},
                        {"sex", Value::integer(1)},
                        {"unionid", Value::text("wx-demo-unionid")}});
}

Value demoFacebookProfile() {
  return Value::record({{"id", Value::text("1000001")},
                        {"name", Value::text("Demo")},
                        {"picture", Value::record({{"data", Value::record({{"url", Value::text(
                                                                                "https://example.invalid/fb.png")}})}})}});
}

}  // namespace

std::string toJson(const Value& value) { return json::serialize(toBoost(value)); }

// Parse errors come back through the error code instead of an exception. A caller can't tell bad
// text from a literal null, since both give an empty Value.
Value fromJson(std::string_view text) {
  boost::system::error_code ec;
  const json::value parsed = json::parse(text, ec);
  if (ec) return {};
  return fromBoost(parsed);
}

ShareConfig::ShareConfig() : wechatProfile(demoWechatProfile()), facebookProfile(demoFacebookProfile()) {}

ShareConfig ShareConfig::fromSettings(const Settings& s) {
  ShareConfig c;
  if (s.has("device.share.installed")) {
    // A configured list replaces the default set instead of adding to it, so "[22]" leaves just
    // platform 22 installed. Entries that are not integers are skipped.
    c.installed.clear();
    const Value list = fromJson(s.json("device.share.installed"));
    for (const Value& item : list.items())
      if (auto n = item.asInt()) c.installed.insert(static_cast<int>(*n));
  }
  // At least one frame must pass, so that a caller has its request id before the answer arrives; a
  // setting of 0 or -5 becomes 1.
  c.answerFrames = std::max(1, static_cast<int>(s.integer("device.share.answerFrames", c.answerFrames)));
  // A profile that is present but is not valid JSON turns into Null; the demo profile stays only
  // when the key is absent.
  if (s.has("device.share.wechatProfile")) c.wechatProfile = fromJson(s.json("device.share.wechatProfile"));
  if (s.has("device.share.facebookProfile")) c.facebookProfile = fromJson(s.json("device.share.facebookProfile"));
  return c;
}

// The hook captures this, so the client must stay at one address, and the engine must outlive it
// because the destructor takes the hook out again.
ShareClient::ShareClient(Engine& engine, ShareConfig config) : engine_(engine), config_(std::move(config)) {
  hook_ = engine_.addFrameHook([this] { deliverDue(); });
}

ShareClient::~ShareClient() { engine_.removeFrameHook(hook_); }

// Drops the listeners only. Requests still pending fall due as before and find nobody to call,
// though a successful authorisation is still recorded.
void ShareClient::clearHandlers() {
  auth_.clear();
  share_.clear();
  userInfo_.clear();
  friends_.clear();
  follow_.clear();
  restore_ = nullptr;
}

std::vector<ShareClient::Handler>& ShareClient::handlers(Op op) {
  switch (op) {
    case Op::Auth: return auth_;
    case Op::UserInfo: return userInfo_;
    case Op::Share: return share_;
    case Op::Friends: return friends_;
    case Op::Follow: return follow_;
  }
  return auth_;
}

// Calls queue up: scripting Fail and then Cancel for one kind makes its next request fail and the
// one after it cancel.
void ShareClient::scriptNext(Op op, share::State state, Value result) {
  scripted_[op].emplace_back(state, std::move(result));
}

// Takes the next id and queues one answer, with a scripted state and result replacing both usual
// ones. `later` adds frames on top of answerFrames.
int ShareClient::request(Op op, int platform, share::State usual, Value result, int later) {
  const int id = nextId_++;
  auto& queue = scripted_[op];
  if (!queue.empty()) {
    usual = queue.front().first;
    result = std::move(queue.front().second);
    queue.pop_front();
  }
  pending_.push_back({engine_.frameCount() + config_.answerFrames + later, op, id, usual, platform, std::move(result)});
  return id;
}

int ShareClient::authorize(int platform) {
  const int id = request(Op::Auth, platform, share::State::Success, Value::record());
  return id;
}

int ShareClient::getUserInfo(int platform) {
  // Any platform other than Facebook gets the WeChat profile.
  const Value& profile = platform == share::kFacebook ? config_.facebookProfile : config_.wechatProfile;
  return request(Op::UserInfo, platform, share::State::Success, profile);
}

int ShareClient::getFriendList(int platform) {
  return request(Op::Friends, platform, share::State::Success, Value::record({{"friends", Value::list()}}));
}

int ShareClient::addFriend(int platform, const std::string& account) {
  return request(Op::Follow, platform, share::State::Success, Value::record({{"account", Value::text(account)}}));
}

int ShareClient::shareContent(int platform, ShareContent content) {
  shares_.emplace_back(platform, std::move(content));
  // Reads the id without taking it; request() below takes the same one, so both answers carry one
  // id and no other request may come between. With answerFrames 1, a share made on frame 10 begins
  // on 11 and ends on 12. A script changes only the ending.
  const int id = nextId_;
  // The client reports that the share began, then how it ended.
  pending_.push_back({engine_.frameCount() + config_.answerFrames, Op::Share, id, share::State::Begin, platform,
                      Value::record()});
  return request(Op::Share, platform, share::State::Success, Value::record({{"platform", Value::integer(platform)}}), 1);
}

void ShareClient::restoreScene(RestoreScene scene) {
  if (restore_) restore_(scene);
}

void ShareClient::deliverDue() {
  // Answers of one frame in the order asked; handlers may ask for more (answered later).
  std::vector<Pending> due;
  // Moves due entries to the back with their order kept. On frame 11, entries due 12, 11a, 11b
  // become 12, 11a, 11b or the like; popping from the back and inserting at the front then yields
  // 11a before 11b.
  std::stable_partition(pending_.begin(), pending_.end(), [&](const Pending& p) { return p.frame > engine_.frameCount(); });
  while (!pending_.empty() && pending_.back().frame <= engine_.frameCount()) {
    due.insert(due.begin(), std::move(pending_.back()));
    pending_.pop_back();
  }
  for (const Pending& p : due) {
    // Recorded before the handlers run, so isAuthorized() already holds inside them.
    if (p.op == Op::Auth && p.state == share::State::Success) authorized_.insert(p.platform);
    // Copied because a handler may subscribe another or clear them all, which would invalidate a
    // loop over the member itself.
    const std::vector<Handler> listeners = handlers(p.op);
    for (const Handler& h : listeners) h(p.reqId, p.state, p.platform, p.result);
  }
}

}  // namespace platform::device
