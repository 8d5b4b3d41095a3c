/*
 * Answers the HTTP requests of a development server from configured and built-in replies, and
 * passes game connections on to a GameBackend. Backend is a thin front for State, which holds the
 * configuration, the issued sessions, the counters and the recorder. handleHttp tries faults,
 * control routes, downloads and telemetry in that order, then checks the form's signature and
 * hands it to the gateway, center or game API handler. Handlers return an Outcome, which is
 * recorded and turned into the HTTP reply. A login at the center issues the token that game API
 * calls and game connections are checked against. State takes no lock around its maps and
 * counters, so calls must not overlap.
 */
#include "backend.h"

#include <openssl/rand.h>

#include <boost/json.hpp>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <map>
#include <optional>
#include <set>
#include <sstream>

#include "files.h"
#include "form.h"
#include "frames.h"
#include "game_backend.h"
#include "platform/log/log.h"
#include "signature.h"

namespace devserver {
namespace {

namespace json = boost::json;

// The gateway and center prefixes are cut off before their handlers compare paths, so the queue is
// reached at "/gateway/gateway/logic/queue". The control prefix includes its last slash, which
// leaves names such as "records"; the telemetry path must match exactly.
constexpr std::string_view kGateway = "/gateway";
constexpr std::string_view kCenter = "/center";
constexpr std::string_view kControl = "/_dev/";
constexpr std::string_view kTelemetry = "/api";

// The number of characters of `text`; nothing when it is not UTF-8: a stray or missing
// continuation byte, an overlong form, a surrogate or a value past U+10FFFF.
std::optional<std::size_t> utf8Characters(std::string_view text) {
  // Indexed by sequence length: the smallest value that needs that many bytes. The bytes C0 80
  // decode to 0, which is below 0x80, and are refused as overlong.
  constexpr char32_t kSmallest[] = {0, 0, 0x80, 0x800, 0x10000};
  std::size_t characters = 0;
  for (std::size_t i = 0; i < text.size(); ++characters) {
    const unsigned char c = static_cast<unsigned char>(text[i]);
    // The leading bits give the length: 110 is two bytes, 1110 three, 11110 four. A continuation
    // byte in first place matches none of them and gives 0.
    const std::size_t length = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 0;
    if (length == 0 || i + length > text.size()) return std::nullopt;
    // The shift leaves just the payload bits of the first byte: 0x1F, 0x0F or 0x07 for two, three
    // or four bytes. E4 BD A0 starts as 4, becomes 0x13D and then 0x4F60, one character.
    char32_t value = length == 1 ? c : c & (0x7F >> length);
    for (std::size_t k = 1; k < length; ++k) {
      const unsigned char next = static_cast<unsigned char>(text[i + k]);
      if ((next >> 6) != 2) return std::nullopt;
      value = (value << 6) | (next & 0x3F);
    }
    if (value < kSmallest[length] || (value >= 0xD800 && value <= 0xDFFF) || value > 0x10FFFF) return std::nullopt;
    i += length;
  }
  return characters;
}

// Replies of the game API that are plain canned data. The login, the order and the clock are
// built in code below; a config "api" entry for the same path is merged over these.
constexpr const char* kDefaultApi = R"({
  "/app/task/getTask": {"result": {"taskCode": "0004", "taskId": 1, "eventCode": ""}},
  "/app/user/get": {"result": {"userlogin": "demo", "userName": "Demo", "photoLink": "", "userType": 1,
                               "userSource": 1, "deviceId": "", "userCode": "U100001", "flag": 0}},
  "/app/user/getRole": {"result": {"serverSame": true, "ageProcess": 0, "isFriend": false, "roleId": 1,
                                   "userId": 100001, "createTime": "2026-01-01 00:00:00", "gender": 0,
                                   "stage": 1, "maxAge": 100, "education": "", "totalSsets": 1000,
                                   "totalCharm": 0, "totalDonation": 0, "motto": "", "memorable": "",
                                   "nickname": "Demo", "daddyname": "", "age": 18, "smallchange": 0,
                                   "isEffect": false, "isMarry": false, "photoLink": "",
                                   "reincarnationCount": 0, "childNum": 0, "friendNum": 0,
                                   "birth": "2008-01-01", "userCode": "U100001", "marryStatus": 0,
                                   "totalGold": 100, "nutritional": 80, "foodPositionNum": 2, "bag": {}}},
  "/app/pay/getCapAll2": {"result": {"data": [
      {"productCode": "gold_60", "productType": 1, "money": 6, "shuliang": 60, "iosTuid": 101, "tuid": 1},
      {"productCode": "gold_300", "productType": 1, "money": 30, "shuliang": 300, "iosTuid": 102, "tuid": 2}],
    "activityList": [], "freeReceive": 0}},
  "/app/pay/googleplay": {"result": 1},
  "/app/system/share": {"result": "{http}/wx/home"},
  "/app/system/getConfigInfo": {"result": {}},
  "/app/system/endGuide": {"result": {}},
  "/app/announcement/list": {"result": []},
  "/app/mail/getNum": {"result": 0},
  "/app/mail/getMessageNum": {"result": 0},
  "/app/mail/getSalaryNum": {"result": 0},
  "/app/check/getFriendApplyNum": {"result": {"friend": 0, "qiuhun": 0}}
})";



// substr cuts at the end of the text, so a text shorter than the prefix simply compares unequal.
bool startsWith(std::string_view text, std::string_view prefix) {
  return text.substr(0, prefix.size()) == prefix;
}

// Malformed JSON is treated like an empty text: the caller gets the fallback and no error.
json::value parseOr(const std::string& text, json::value fallback) {
  if (text.empty()) return fallback;
  boost::system::error_code ec;
  json::value v = json::parse(text, ec);
  return ec ? fallback : v;
}

// The search goes on behind the inserted text, so a replacement that itself contains `from` is not
// expanded again. `from` must not be empty, or the loop would never end.
void replaceAll(std::string& text, std::string_view from, std::string_view to) {
  for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size())) {
    text.replace(at, from.size(), to);
  }
}

json::value substitute(const json::value& v, const std::string& http, const std::string& ws) {
  switch (v.kind()) {
    case json::kind::string: {
      std::string s(v.as_string());
      replaceAll(s, "{http}", http);
      replaceAll(s, "{ws}", ws);
      return json::value(s);
    }
    case json::kind::array: {
      json::array out;
      for (const auto& item : v.as_array()) out.push_back(substitute(item, http, ws));
      return out;
    }
    case json::kind::object: {
      json::object out;
      for (const auto& kv : v.as_object()) out[kv.key()] = substitute(kv.value(), http, ws);
      return out;
    }
    default:
      return v;
  }
}

// The merge is one level deep: an overlaid key replaces the whole value. A config entry
// {"resultcode": 0} for "/app/mail/getNum" therefore drops the default's "result", and the reply
// carries null there. An overlay that is no object changes nothing.
void mergeInto(json::object& base, const json::value& overlay) {
  if (!overlay.is_object()) return;
  for (const auto& kv : overlay.as_object()) base[kv.key()] = kv.value();
}

// The body format of the form routes. Here `code` is 1 for success and 0 or a negative number for
// a refusal; it is separate from the HTTP status, which stays 200 unless a handler sets it.
std::string envelope(int code, std::string_view message, json::value result) {
  json::object o;
  o["resultcode"] = code;
  o["message"] = message;
  o["result"] = std::move(result);
  return json::serialize(o);
}

// Matches parts of names in either case, so "access_token" and "cToken" are both covered; "vsign"
// has to be the whole name.
bool isSecretField(std::string_view name) {
  std::string lower(name);
  std::transform(lower.begin(), lower.end(), lower.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return lower.find("token") != std::string::npos || lower.find("pwd") != std::string::npos ||
         lower.find("password") != std::string::npos || lower == "vsign";
}

// Form fields for the record, with credentials masked: the record is for reading what
// happened, and must not hand out working tokens.
json::object recordedForm(const Form& form) {
  json::object o;
  for (const auto& [name, value] : form) {
    // Of a repeated field the first value is the one recorded.
    if (o.contains(name)) continue;
    // An empty credential is left visible as empty, so the record tells a missing one from one
    // that was sent.
    o[name] = (isSecretField(name) && !value.empty()) ? "***" : value;
  }
  return o;
}

// Sixteen random bytes as hex text. An empty string means the generator failed, and the caller
// must not use it as a token.
std::string randomToken() {
  unsigned char bytes[16];
  if (RAND_bytes(bytes, sizeof bytes) != 1) return {};
  return toHex(std::string_view(reinterpret_cast<const char*>(bytes), sizeof bytes));
}

// The user a session token was issued to; the game login compares its uid with the one the client
// sends.
struct Issued {
  std::string username;
  std::string uid;
};


// What a handler decided about a request. Only status and body go to the client; route, signature
// and resultcode serve the record and the log. resultcode stays unset for replies without an
// envelope, such as downloads.
struct Outcome {
  int status = 200;
  std::string body;
  std::string route;
  std::string signature = "none";
  std::optional<int> resultcode;
};

}  // namespace

// Everything that changes between requests. It must stay at one address, because the callback
// given to `game` captures `this`; Backend ensures that by holding it through a pointer.
struct Backend::State {
  Config config;
  std::string http = "http://127.0.0.1";
  std::string ws = "ws://127.0.0.1";
  GameControl control;
  Recorder recorder;

  json::object update;
  json::value news;
  json::object api;

  std::map<std::string, std::size_t> queueSteps;  // device -> polls answered
  std::map<std::string, Issued> sessions;          // token -> who
  std::vector<std::string> feedbacks;              // the players' feedback texts, in order
  std::map<std::string, std::string> userTokens;   // username -> current token
  std::map<std::string, std::string> userIds;      // username -> uid
  long nextUid = 100001;
  long nextBill = 1;
  std::set<std::string> harvestedOrders;
  // Declared after config and recorder because members are initialised in declaration order and it
  // is built from both. The callback looks into the live map, so a token that a newer login has
  // replaced no longer counts.
  GameBackend game{config, recorder, [this](const std::string& token) { return sessions.count(token) > 0; }};

  // Lays the configured JSON over the built-in defaults: upgrade info key by key, the API table
  // path by path, while configured news replaces the default list as a whole.
  explicit State(Config c) : config(std::move(c)) {
    // {http} and {ws} stay in the text until a reply is made, as the addresses may be set after
    // construction. "[platform]" is not filled in here and reaches the client as it stands.
    update = json::object{{"appAssetVersion", "auto"},
                          {"appVersion", ""},
                          {"updateContent", ""},
                          {"forceUpgrade", "0"},
                          {"url", "{http}" + config.downloadsPrefix + "/[platform]"},
                          {"wsserver", "{ws}"},
                          {"downloadUrl", "{http}" + config.downloadsPrefix + "/app.apk"}};
    mergeInto(update, parseOr(config.updateJson, json::object{}));
    news = parseOr(config.newsJson,
                   json::array{json::object{{"channel", 0},
                                            {"newsContent", "The dev server is up."},
                                            {"newsSort", 1},
                                            {"newsTitle", "Dev server"},
                                            {"tuid", 1},
                                            {"updatetime", 1767225600000LL},
                                            {"version", "1.0.5"}}});
    api = parseOr(kDefaultApi, json::object{}).as_object();
    mergeInto(api, parseOr(config.apiJson, json::object{}));
  }

  json::value fill(const json::value& v) const { return substitute(v, http, ws); }

  // ---- records and logs -------------------------------------------------------------------

  void recordHttp(const HttpRequest& req, std::string_view path, const Form* form, const Outcome& out) {
    json::object o;
    o["kind"] = "http";
    o["method"] = req.method;
    o["path"] = path;
    o["route"] = out.route;
    o["agent"] = req.userAgent;
    if (form) o["form"] = recordedForm(*form);
    o["signature"] = out.signature;
    o["status"] = out.status;
    if (out.resultcode) o["resultcode"] = *out.resultcode;
    // Each record is one serialized JSON object; the control route relies on that when it joins
    // records into an array without parsing them.
    recorder.add(json::serialize(o));
    if (out.resultcode) {
      platform::log::Logf("[devserver] {} {} -> {} resultcode {}", req.method, path, out.status, *out.resultcode);
    } else {
      platform::log::Logf("[devserver] {} {} -> {}", req.method, path, out.status);
    }
  }

  // ---- routes ------------------------------------------------------------------------------

  Outcome reply(std::string route, int code, std::string_view message, json::value result) {
    // Placeholders are filled in the result only; the message is sent as given.
    Outcome out;
    out.route = std::move(route);
    out.resultcode = code;
    out.body = envelope(code, message, fill(result));
    return out;
  }

  // The CRC text from the main manifest, or an empty string when there is no download folder, no
  // manifest or no CRC line. The file is read anew on each call, so a rebuilt bundle is announced
  // without a restart.
  std::string mainChecksum() const {
    if (config.downloadsRoot.empty()) return {};
    // With the platform folder "Android" and no configured name this gives
    // "Android/Android.manifest".
    std::string rel = config.mainManifest.empty()
                          ? config.platformFolder + "/" + config.platformFolder + ".manifest"
                          : config.mainManifest;
    FileResult file = findFile(config.downloadsRoot, rel);
    if (file.status != FileLookup::Found) {
      platform::log::Warningf("[devserver] no main manifest at {}", rel);
      return {};
    }
    std::ifstream in(file.path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    std::string s = text.str();
    std::size_t at = s.find("CRC: ");
    if (at == std::string::npos) return {};
    std::size_t end = s.find('\n', at);
    // The 5 is the length of "CRC: ". For "CRC: 1234\r\n" at offset 0 the newline is at 10, so
    // five characters are taken, "1234\r", and the carriage return is dropped next.
    std::string value = s.substr(at + 5, end == std::string::npos ? std::string::npos : end - at - 5);
    if (!value.empty() && value.back() == '\r') value.pop_back();
    return value;
  }

  Outcome gateway(std::string_view sub, const Form& form) {
    if (sub == "/gateway/routing/getCenterInfo/" || sub == "/gateway/routing/getCenterInfo") {
      return reply("gateway.routing", 1, "", json::object{{"centerId", config.centerId}, {"centerUrl", config.centerUrl}});
    }
    if (sub == "/gateway/logic/queue") {
      std::string device = fieldOr(form, "deviceId");
      if (device.empty()) return reply("gateway.queue", 0, "deviceId missing", nullptr);
      // A device seen for the first time starts at step 0. With ranks 5, 2, 0 its polls get 5, 2,
      // 0 and then 0 for good. The rank list must not be empty, as size() - 1 would wrap around.
      std::size_t& step = queueSteps[device];
      int rank = config.queueRanks[std::min(step, config.queueRanks.size() - 1)];
      ++step;
      return reply("gateway.queue", 1, "", json::object{{"rank", rank}});
    }
    return unknown("gateway", sub);
  }

  Outcome center(std::string_view sub, const Form& form) {
    if (sub == "/tool/upgrade/getAppUpgradeInfo") {
      // Works on a copy, so "auto" stays in the template and the checksum is looked up again for
      // the next request. A fixed version from the config passes unchanged.
      json::object map = update;
      json::value& version = map["appAssetVersion"];
      if (version.is_string() && version.as_string() == "auto") version = mainChecksum();
      return reply("center.upgrade", 1, "",
                   json::object{{"clientIp", "127.0.0.1"}, {"success", "true"}, {"map", map}});
    }
    if (sub == "/tool/gamenews/getByVersion") return reply("center.news", 1, "", news);
    if (sub == "/stats/base/deviceStats") return reply("center.deviceStats", 1, "", json::object{});
    if (sub == "/auth/tovixLogin") return lookup(form);
    return unknown("center", sub);
  }

  // The user center's login: gives the user a new token and a uid that stays the same from login
  // to login while the server runs.
  Outcome lookup(const Form& form) {
    std::string username = fieldOr(form, "username");
    if (username.empty()) return reply("center.login", 0, "1007", nullptr);
    // A configured code lets a client meet a failed lookup: the envelope still says 1, the code is
    // inside the result, and no session is made.
    if (config.lookupCode != 0) return reply("center.login", 1, "", json::object{{"code", config.lookupCode}});
    std::string token = randomToken();
    if (token.empty()) {
      Outcome out = reply("center.login", 0, "no token", nullptr);
      out.status = 500;
      return out;
    }
    // try_emplace leaves a known user's uid alone, and the counter moves only for a new one: the
    // first name gets 100001, a second 100002, and the first name again 100001.
    auto [uidIt, fresh] = userIds.try_emplace(username, std::to_string(nextUid));
    if (fresh) ++nextUid;
    // A new login ends the previous session of the same user.
    if (auto old = userTokens.find(username); old != userTokens.end()) sessions.erase(old->second);
    // Both maps have to change together: the token kept here is what the next login uses to find
    // and erase this session.
    userTokens[username] = token;
    sessions[token] = Issued{username, uidIt->second};
    return reply("center.login", 1, "",
                 json::object{{"code", 0}, {"token", token}, {"uid", uidIt->second}, {"serverUrl", config.serverUrl}});
  }

  bool isPublic(std::string_view path) const {
    return std::find(config.publicPaths.begin(), config.publicPaths.end(), path) != config.publicPaths.end();
  }

  // Checks the session first, then tries the built-in paths, and last the table of configured
  // replies, whose keys are full paths.
  Outcome gameApi(std::string_view path, const Form& form) {
    std::string route = "api";
    if (config.checkToken && !isPublic(path)) {
      std::string token = fieldOr(form, "access_token");
      if (token.empty() || !sessions.count(token)) {
        platform::log::Warningf("[devserver] {} without a valid session token", path);
        // The refusal is in the envelope only; the HTTP status remains 200.
        return reply(route, -401, "session expired", nullptr);
      }
    }
    const json::value* entry = api.if_contains(path);
    // Gives null when the entry or the key is missing, so the handlers can take the pointer as an
    // optional overlay.
    auto part = [&](const char* key) -> const json::value* {
      return entry && entry->is_object() ? entry->as_object().if_contains(key) : nullptr;
    };

    // Login and order lay a part of the config entry over their built-in reply. Harvest and clock
    // step aside entirely when an entry exists, and feedback does not look at one.
    if (path == "/app/account/resloginUnqiue") return gameLogin(form, part("result"));
    if (path == "/app/pay/unifie") return order(form, part("order"));
    if (path == "/app/fruit/harvestGuo" && !entry) return harvest(form);
    if (path == "/app/feedback/insert") return feedback(form);
    if (path == "/app/system/getNowTime" && !entry) {
      auto now = std::chrono::duration_cast<std::chrono::milliseconds>(
          std::chrono::system_clock::now().time_since_epoch());
      return reply(route, 1, "", static_cast<std::int64_t>(now.count()));
    }
    if (!entry || !entry->is_object()) return unknown(route, path);
    const json::value* code = part("resultcode");
    const json::value* message = part("message");
    const json::value* result = part("result");
    // Whatever an entry leaves out gets a default: code 1, an empty message and a null result.
    return reply(route, code && code->is_int64() ? static_cast<int>(code->as_int64()) : 1,
                 message && message->is_string() ? std::string_view(message->as_string()) : "",
                 result ? *result : json::value(nullptr));
  }

  // The player's feedback: kept in memory; an empty or blank text, one longer than 2000
  // characters or one that is not UTF-8 is refused with its error code.
  Outcome feedback(const Form& form) {
    const char* route = "api.feedback";
    const std::string text = fieldOr(form, "content");
    const std::optional<std::size_t> length = utf8Characters(text);
    // The encoding is checked first because the length limit counts characters, which malformed
    // text does not have. An empty text passes here with length 0 and is refused as blank below.
    if (!length) return reply(route, 0, "1203", nullptr);
    const std::size_t characters = *length;
    if (text.find_first_not_of(" \t\r\n") == std::string::npos) return reply(route, 0, "1201", nullptr);
    // Characters, not bytes: 2000 three-byte characters, 6000 bytes, are still accepted.
    if (characters > 2000) return reply(route, 0, "1202", nullptr);
    feedbacks.push_back(text);
    platform::log::Logf("[devserver] feedback {} received ({} characters)", feedbacks.size(), characters);
    // Texts are only ever appended, so the count after the push serves as an id that starts at 1
    // and is not reused.
    return reply(route, 1, "", json::object{{"id", feedbacks.size()}});
  }

  // Opens the game with the token from the center's login and sends that token back. With
  // checkToken off, whatever token and uid the client sends are accepted.
  Outcome gameLogin(const Form& form, const json::value* extra) {
    const char* route = "api.login";
    std::string token = fieldOr(form, "cToken");
    std::string uid = fieldOr(form, "cUid");
    if (config.checkToken) {
      auto it = sessions.find(token);
      // Knowing a token is not enough: it must also have been issued for the uid sent with it.
      if (token.empty() || it == sessions.end() || it->second.uid != uid) {
        platform::log::Warning("[devserver] game login with a token the user center did not issue");
        return reply(route, 0, "1007", nullptr);
      }
    }
    json::object data{{"token", token},   {"version", 1},         {"iosVersion", 1},
                      {"payType", 1},     {"adUrl", ""},          {"apkVersion", ""},
                      {"apkIosVersion", ""}, {"androidDownload", ""}, {"iosDownload", ""},
                      {"isnext", false},  {"wsserver", "{ws}"}};
    // Applied last, so the config can replace any of these keys, the token included.
    if (extra) mergeInto(data, *extra);
    return reply(route, 1, "", data);
  }

  // A harvest order is taken once: the same order code again, or none, is refused.
  Outcome harvest(const Form& form) {
    const std::string code = fieldOr(form, "orderCode");
    if (code.empty()) return reply("api.harvest", 0, "no orderCode", nullptr);
    // insert tests and records the code in one step; `second` is false when the code was already
    // there.
    if (!harvestedOrders.insert(code).second) return reply("api.harvest", 0, "already harvested", nullptr);
    // "harvested" counts the orders of all players since the start, not just this one's.
    return reply("api.harvest", 1, "", json::object{{"orderCode", code}, {"harvested", static_cast<std::int64_t>(harvestedOrders.size())}});
  }

  // The order reply carries its eight order keys at the top level, beside the envelope: the
  // publisher SDK reads the reply as one flat object, so nested keys would be lost.
  Outcome order(const Form& form, const json::value* roleValues) {
    std::string tuid = fieldOr(form, "tuid");
    if (tuid.empty()) return reply("api.order", 0, "1013", nullptr);
    // The first bill is DEV1000001 and the next DEV1000002. A request without tuid returns before
    // this and uses up no number.
    std::string bill = "DEV" + std::to_string(1000000 + nextBill++);
    json::object o;
    o["resultcode"] = 1;
    o["message"] = "";
    o["result"] = bill;
    o["productId"] = tuid;
    o["billNo"] = bill;
    json::object role{{"roleId", "1"}, {"roleName", "Demo"}, {"level", "1"},
                      {"vip", "0"},    {"balance", "0"},     {"currency", "0"}};
    if (roleValues) mergeInto(role, *roleValues);
    // The role values go in last, so a configured "order" key with the name of an earlier one,
    // such as "billNo", replaces it.
    for (const auto& kv : role) o[kv.key()] = kv.value();
    Outcome out;
    out.route = "api.order";
    out.resultcode = 1;
    // Serialized directly instead of through reply(), since the envelope has no room for extra
    // top-level keys; placeholders in configured order values are therefore not filled.
    out.body = json::serialize(o);
    return out;
  }

  // The common answer for a path without a handler or entry. It is an ordinary envelope with code
  // 0, not an HTTP 404, and the warning shows which path needs a config entry.
  Outcome unknown(std::string route, std::string_view path) {
    platform::log::Warningf("[devserver] no reply configured for {}", path);
    return reply(std::move(route), 0, "1013", nullptr);
  }

  // Accepts a POST whose "data" field is a JSON object; anything else gets status 400. `form` is
  // null when the body could not be parsed, which ends in the same refusal.
  Outcome telemetryRoute(const HttpRequest& req, const Form* form) {
    Outcome out;
    out.route = "telemetry";
    const std::string* data = form ? field(*form, "data") : nullptr;
    boost::system::error_code ec;
    json::value parsed = data ? json::parse(*data, ec) : json::value();
    if (req.method != "POST" || !data || ec || !parsed.is_object()) {
      out.status = 400;
      out.resultcode = 0;
      out.body = envelope(0, "expected a form field data holding a JSON object", nullptr);
      return out;
    }
    // Stored in its serialized form rather than as received, so that the telemetry list can be
    // joined as JSON.
    recorder.addTelemetry(json::serialize(parsed));
    out.resultcode = 1;
    out.body = envelope(1, "", nullptr);
    return out;
  }

  // Serves the test controls below the control prefix. `record` tells the caller whether to record
  // the request: a GET is left out, so reading the records does not add to them.
  Outcome controlRoute(const HttpRequest& req, std::string_view sub, const Form* form, bool* record) {
    Outcome out;
    out.route = "control";
    *record = req.method != "GET";
    // The items are JSON texts already, so joining them with commas yields a valid array; no items
    // give "[]".
    auto list = [](const std::vector<std::string>& items) {
      std::string body = "[";
      for (std::size_t i = 0; i < items.size(); ++i) body += (i ? "," : "") + items[i];
      return body + "]";
    };
    if (req.method == "GET" && sub == "records") {
      out.body = list(recorder.records());
      return out;
    }
    if (req.method == "GET" && sub == "telemetry") {
      out.body = list(recorder.telemetry());
      return out;
    }
    if (req.method == "POST" && form) {
      if (startsWith(sub, "ws/")) {
        std::string action(sub.substr(3));
        int code = 0;
        std::string body;
        GameAction what = GameAction::Send;
        if (action == "otherlogin") {
          long value = std::strtol(fieldOr(*form, "code", "1").c_str(), nullptr, 10);
          code = GameBackend::kOtherLogin;
          body = BodyWriter().writeInt(static_cast<std::int32_t>(value)).bytes();
        } else if (action == "send") {
          long value = std::strtol(fieldOr(*form, "code", "0").c_str(), nullptr, 10);
          auto bytes = fromHex(fieldOr(*form, "hex"));
          // The default "0" fails this range check, which makes the code a required field.
          if (value <= 0 || value > 32767 || !bytes) return badControl(out, "expected code (1-32767) and hex");
          code = static_cast<int>(value);
          body = *bytes;
        } else if (action == "close") {
          what = GameAction::Close;
        } else if (action == "drop") {
          what = GameAction::Drop;
        } else {
          return badControl(out, "unknown game action");
        }
        // Before a control function is set the action still succeeds and reports 0 connections.
        int count = control ? control(what, code, body) : 0;
        out.resultcode = 1;
        out.body = envelope(1, "", json::object{{"connections", count}});
        return out;
      }
      if (sub == "faults") {
        Fault f;
        f.path = fieldOr(*form, "path");
        f.status = static_cast<int>(std::strtol(fieldOr(*form, "status", "503").c_str(), nullptr, 10));
        // Without "times" the fault stays until it is cleared; a positive number is how often it
        // strikes.
        f.times = static_cast<int>(std::strtol(fieldOr(*form, "times", "-1").c_str(), nullptr, 10));
        if (f.path.empty() || f.status < 400 || f.status > 599) return badControl(out, "expected path and status");
        config.faults.push_back(f);
        out.resultcode = 1;
        out.body = envelope(1, "", nullptr);
        return out;
      }
      if (sub == "faults/clear") {
        config.faults.clear();
        out.resultcode = 1;
        out.body = envelope(1, "", nullptr);
        return out;
      }
    }
    out.status = 404;
    out.resultcode = 0;
    out.body = envelope(0, "unknown control route", nullptr);
    return out;
  }

  // Turns `out` into a 400 reply and returns it, so that a caller can refuse in a single return
  // statement.
  Outcome& badControl(Outcome& out, std::string_view message) {
    out.status = 400;
    out.resultcode = 0;
    out.body = envelope(0, message, nullptr);
    return out;
  }

  // Finds the first fault for exactly this path that has uses left, and spends one. With times 2
  // two requests fail and the third passes; a negative count is not reduced. A used-up entry is
  // skipped, so a later one for the same path can take over.
  bool takeFault(std::string_view path, int* status) {
    for (auto& f : config.faults) {
      if (f.path != path || f.times == 0) continue;
      if (f.times > 0) --f.times;
      *status = f.status;
      return true;
    }
    return false;
  }

};

Backend::Backend(Config config) : state_(std::make_unique<State>(std::move(config))) {}
// Defined here and not in the header because unique_ptr needs the complete State to delete it.
Backend::~Backend() = default;

// May be called after construction: the addresses are put in when a reply is made, not when the
// config is read.
void Backend::setAddresses(std::string http, std::string ws) {
  state_->http = std::move(http);
  state_->ws = std::move(ws);
}

void Backend::setGameControl(GameControl control) { state_->control = std::move(control); }

Recorder& Backend::recorder() { return state_->recorder; }

int Backend::heartbeatMs() const { return state_->config.heartbeatMs; }

HttpReply Backend::handleHttp(const HttpRequest& req) {
  State& s = *state_;
  HttpReply reply;
  auto [rawPath, query] = splitTarget(req.target);
  auto decoded = percentDecode(rawPath, false);
  std::string path = decoded ? *decoded : std::string(rawPath);
  Outcome out;
  // The common exit: records the request, then moves the body into the reply, so it can run only
  // once per request. Content type and file fields must be set on `reply` before it is called.
  auto finish = [&](const Form* form) {
    s.recordHttp(req, path, form, out);
    reply.status = out.status;
    reply.body = std::move(out.body);
    return reply;
  };
  if (!decoded) {
    out.status = 400;
    out.route = "bad";
    out.body = envelope(0, "malformed path", nullptr);
    return finish(nullptr);
  }

  int faultStatus = 0;
  // Looked at before any route, so downloads and control routes can be made to fail too. Neither
  // the form nor the signature has been read by then.
  if (s.takeFault(path, &faultStatus)) {
    out.status = faultStatus;
    out.route = "fault";
    platform::log::Warningf("[devserver] {} answered with the configured fault {}", path, faultStatus);
    reply.contentType = "text/plain";
    out.body = "fault injected by the dev server\n";
    return finish(nullptr);
  }

  std::optional<Form> form;
  if (req.method == "POST") {
    form = parseForm(req.body);
  } else {
    // Other methods get an empty form, so a null form further down means just one thing: a POST
    // whose body is malformed.
    form = Form{};
  }

  // With the controls switched off such a path goes on to the routes below like any other.
  if (s.config.control && startsWith(path, kControl)) {
    bool record = false;
    out = s.controlRoute(req, std::string_view(path).substr(kControl.size()), form ? &*form : nullptr, &record);
    if (!record) {
      reply.status = out.status;
      reply.body = std::move(out.body);
      return reply;
    }
    return finish(form ? &*form : nullptr);
  }

  const std::string& prefix = s.config.downloadsPrefix;
  // The slash test keeps neighbours out: a prefix "/files" takes "/files" and "/files/a" but not
  // "/files2". Without a download folder the block is skipped.
  if (!s.config.downloadsRoot.empty() &&
      (path == prefix || (startsWith(path, prefix) && path[prefix.size()] == '/'))) {
    out.route = "download";
    if (req.method != "GET" && req.method != "HEAD") {
      out.status = 405;
      reply.contentType = "text/plain";
      out.body = "GET or HEAD only\n";
      return finish(nullptr);
    }
    FileResult file = findFile(s.config.downloadsRoot, std::string_view(path).substr(prefix.size()));
    if (file.status == FileLookup::Found) {
      // The body stays empty; the reply names the file and its size instead of loading it into
      // memory.
      reply.filePath = file.path.string();
      reply.fileSize = file.size;
      reply.contentType = "application/octet-stream";
      return finish(nullptr);
    }
    if (file.status == FileLookup::Refused) platform::log::Warningf("[devserver] refused download path {}", path);
    out.status = file.status == FileLookup::Refused ? 403 : 404;
    reply.contentType = "text/plain";
    out.body = out.status == 403 ? "outside the download folder\n" : "no such file\n";
    return finish(nullptr);
  }

  // Answered ahead of the signature check, so telemetry posts need no signature even when a
  // signing key is configured.
  if (path == kTelemetry) {
    out = s.telemetryRoute(req, form ? &*form : nullptr);
    return finish(form ? &*form : nullptr);
  }

  // The added slash makes the prefix end at a path segment, so "/gatewayx" is no gateway path.
  bool toGateway = startsWith(path, std::string(kGateway) + "/");
  bool toCenter = startsWith(path, std::string(kCenter) + "/");
  bool toApi = startsWith(path, "/app/");
  if (!toGateway && !toCenter && !toApi) {
    out.status = 404;
    out.route = "none";
    reply.contentType = "text/plain";
    out.body = "no such route\n";
    return finish(nullptr);
  }
  // Needed before the signature check and the handlers below, which all use the form without
  // testing it.
  if (!form) {
    out.status = 400;
    out.route = "bad";
    out.resultcode = 0;
    out.body = envelope(0, "malformed form body", nullptr);
    return finish(nullptr);
  }

  // The signature is computed over the parsed form and compared with the Authorization header.
  // Without a signing key the check is skipped and the record says "unchecked".
  std::string signature = "unchecked";
  if (!s.config.signingKey.empty()) {
    std::string expected = signForm(*form, s.config.signingKey);
    if (!req.authorization || req.authorization->empty()) {
      signature = "missing";
    } else {
      signature = signatureMatches(expected, *req.authorization) ? "ok" : "bad";
    }
    if (signature != "ok") {
      platform::log::Errorf("[devserver] {} {}: {} signature, request refused", req.method, path, signature);
      out = s.reply("signature", 0, "signature " + signature, nullptr);
      // Set after reply(), because that builds a fresh Outcome whose signature is "none"; the same
      // holds after the handlers below.
      out.signature = signature;
      return finish(&*form);
    }
  }

  if (toGateway) {
    out = s.gateway(std::string_view(path).substr(kGateway.size()), *form);
  } else if (toCenter) {
    out = s.center(std::string_view(path).substr(kCenter.size()), *form);
  } else {
    out = s.gameApi(path, *form);
  }
  out.signature = signature;
  return finish(&*form);
}

// This and the game calls below only pass through; the number returned here is the session the
// other calls expect.
int Backend::openGame(std::string_view peer) { return state_->game.open(peer); }

GameOutput Backend::onGameData(int session, std::string_view data) { return state_->game.onData(session, data); }

std::string Backend::outgoing(int session, int code, std::string_view body) {
  return state_->game.outgoing(session, code, body);
}

void Backend::closeGame(int session, std::string_view how) { state_->game.close(session, how); }

}  // namespace devserver
