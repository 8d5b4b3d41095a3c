/*
 * Answers the game protocol without touching a socket: the caller passes in received bytes and
 * gets back encoded frames plus a verdict on the connection. Each connection has its own frame
 * reader, while the reply table and the message counters are shared by the whole backend. A
 * complete frame is recorded, answered by onFrame, and then counted by applyRules, which may end
 * the connection. A connection must be opened before its data is accepted, and closing it discards
 * its state.
 */
#include "game_backend.h"

#include <boost/json.hpp>

#include <map>

#include "frames.h"
#include "platform/log/log.h"

namespace devserver {
namespace {

namespace json = boost::json;

// Answers to game messages whose server body repeats the client's (or adds a leading code).
constexpr const char* kDefaultMessages = R"({
  "4504": {"body": [{"int": 1}, {"echo": true}]},
  "4505": {"body": [{"echo": true}]},
  "4506": {"body": [{"int": 1}, {"int": 0}]},
  "4507": {"body": [{"echo": true}]},
  "4508": {"body": [{"echo": true}]},
  "4509": {"body": [{"echo": true}]},
  "4510": {"body": [{"echo": true}]},
  "4511": {"body": [{"echo": true}]},
  "4512": {"body": [{"echo": true}]},
  "4513": {"body": [{"echo": true}]},
  "4514": {"body": [{"echo": true}]}
})";

// Builds a message body from a reply description: a list of {"int"}, {"id"}, {"text"},
// {"bool"}, {"hex"} or {"echo": true} (the request body as it came).
std::optional<std::string> buildBody(const json::value& items, std::string_view request) {
  // The result is the pieces joined in list order: with {"int": 1}, {"echo": true} and the request
  // "abc" it is 00 00 00 01 61 62 63. An empty list gives an empty body. One unknown or mistyped
  // item rejects the whole description, so a half-built body is not sent.
  if (!items.is_array()) return std::nullopt;
  std::string out;
  for (const auto& item : items.as_array()) {
    // Each item must have exactly one key, because the key selects the encoding and only the first
    // pair is looked at.
    if (!item.is_object() || item.as_object().size() != 1) return std::nullopt;
    const auto& kv = *item.as_object().begin();
    std::string_view kind = kv.key();
    const json::value& v = kv.value();
    BodyWriter piece;
    if (kind == "int" && v.is_int64()) {
      piece.writeInt(static_cast<std::int32_t>(v.as_int64()));
    } else if (kind == "id" && v.is_int64()) {
      piece.writeId(v.as_int64());
    } else if (kind == "id" && v.is_string()) {
      // A string id is written as it stands, without a check for digits, so a config can also send
      // an id that does not parse.
      piece.writeText(std::string_view(v.as_string()));
    } else if (kind == "text" && (v.is_string() || v.is_null())) {
      // JSON null becomes absent text, which is encoded differently from an empty string.
      piece.writeText(v.is_null() ? std::nullopt : std::optional<std::string_view>(v.as_string()));
    } else if (kind == "bool" && v.is_bool()) {
      piece.writeBool(v.as_bool());
    } else if (kind == "echo" && v.is_bool()) {
      // Echo and hex bytes are appended raw, with no presence byte or length, and skip the writer.
      // An echo of false adds nothing.
      if (v.as_bool()) out.append(request);
      continue;
    } else if (kind == "hex" && v.is_string()) {
      auto bytes = fromHex(v.as_string());
      if (!bytes) return std::nullopt;
      out += *bytes;
      continue;
    } else {
      return std::nullopt;
    }
    out += piece.bytes();
  }
  return out;
}

struct GameConnection {
  // The reader has to be per connection: a partly received frame waits in it for the next message
  // of the same peer.
  FrameReader reader;
  std::string peer;
  std::string userId;
};

}  // namespace

struct GameBackend::Impl {
  // Config and recorder are held by reference, so both must outlive the backend.
  const Config& config;
  Recorder& recorder;
  std::function<bool(const std::string&)> tokenKnown;
  // Reply descriptions keyed by the message code in decimal.
  json::object messages;
  // A map keeps its elements in place, so the reference that onData holds stays valid if other
  // connections are added.
  std::map<int, GameConnection> games;
  int nextGame = 1;
  std::map<int, int> received;  // code -> messages of that code so far, over all connections

  Impl(const Config& c, Recorder& r, std::function<bool(const std::string&)> known)
      : config(c), recorder(r), tokenKnown(std::move(known)) {
    messages = json::parse(kDefaultMessages).as_object();
    if (!config.messagesJson.empty()) {
      boost::system::error_code ec;
      json::value extra = json::parse(config.messagesJson, ec);
      if (!ec && extra.is_object()) {
        // An entry replaces the default for its code as a whole and is not merged with it. With
        // "4505": {"code": 4600} the default echo is gone, and the answer is code 4600 with an
        // empty body. A value that is not an object, such as null, switches the reply off.
        for (const auto& kv : extra.as_object()) messages[kv.key()] = kv.value();
      }
    }
  }

  void recordGame(int id, std::string_view event, std::optional<int> code, std::string_view body,
                  json::object extra = {}) {
    json::object o;
    o["kind"] = "ws";
    o["event"] = event;
    o["connection"] = id;
    // Opening and closing have no message code and record neither size nor body. For messages,
    // "bytes" keeps the full length even though the hex dump covers at most the first 256 bytes.
    // Logins get no dump, because the raw body contains the session token.
    if (code) {
      o["code"] = *code;
      o["bytes"] = body.size();
      if (!extra.contains("login")) o["body"] = toHex(body.substr(0, 256));
    }
    for (auto& kv : extra) o[kv.key()] = kv.value();
    recorder.add(json::serialize(o));
  }

  // Despite the name nothing is transmitted here: the frame is recorded as outgoing and returned,
  // and the caller has to deliver it.
  std::string send(int id, int code, std::string_view body) {
    recordGame(id, "out", code, body);
    return encodeFrame(code, body);
  }

  // The config's "after" rules: once the n-th message of a code has been answered, the
  // connection it came on is dropped, closed or told of another login. They make the
  // connection failures of the end-to-end runs happen at a known point.
  void applyRules(int id, int code, GameOutput& out) {
    // The count rises for each handled message, answered or not, and is not reset when a
    // connection closes. With a rule for code 4505 and nth 2, the first 4505 gives seen = 1 and is
    // skipped; the second fires the rule, even on another connection, and the third no longer
    // matches.
    int seen = ++received[code];
    for (const auto& rule : config.gameRules) {
      if (rule.code != code || rule.nth != seen) continue;
      platform::log::Logf("[devserver] after message {} #{}: {}", code, seen, rule.action);
      if (rule.action == "drop") {
        out.end = GameOutput::End::Drop;
      } else if (rule.action == "close") {
        out.end = GameOutput::End::Close;
      } else if (rule.action == "otherlogin") {
        // This frame follows the regular answer, and the connection stays open unless another rule
        // ends it.
        out.frames.push_back(send(id, kOtherLogin, BodyWriter().writeInt(1).bytes()));
      }
    }
  }

  void onFrame(int id, GameConnection& conn, const Frame& frame, std::vector<std::string>& out) {
    if (frame.code == kLogin) {
      // The reads must follow the client's field order. Fields that are not needed are still read,
      // to move the position on to the token.
      BodyReader r(frame.body);
      std::int64_t userId = r.readId();
      auto nickname = r.readText();
      std::int64_t roleId = r.readId();
      r.readId();  // familyId
      r.readId();  // marryId
      auto token = r.readText();
      // The record shows only whether a token was given, as "***", not the token itself.
      json::object login{{"userId", userId}, {"nickname", nickname ? *nickname : ""}, {"roleId", roleId},
                         {"token", token && !token->empty() ? "***" : ""}, {"readable", r.ok()}};
      // Recording comes before the checks, so a rejected login leaves a trace as well.
      recordGame(id, "in", frame.code, frame.body, json::object{{"login", login}});
      int code = config.gameLoginCode;
      if (!r.ok()) {
        platform::log::Warning("[devserver] unreadable game login body");
        code = 0;
      } else if (config.checkToken && (!token || !tokenKnown(*token))) {
        platform::log::Warning("[devserver] game login with an unknown session token");
        code = 0;
      }
      if (code == config.gameLoginCode) conn.userId = std::to_string(userId);
      platform::log::Logf("[devserver] game login of user {}: code {}", userId, code);
      out.push_back(send(id, kLogin, BodyWriter().writeInt(code).bytes()));
      return;
    }
    recordGame(id, "in", frame.code, frame.body);
    // Heartbeats are handled ahead of the reply table, so config entries for these two codes have
    // no effect. The peer's reply to our own heartbeat ends the exchange and gets no answer.
    if (frame.code == kHeartBeat) {
      out.push_back(send(id, kHeartReply, {}));
      return;
    }
    if (frame.code == kHeartReply) return;
    const json::value* spec = messages.if_contains(std::to_string(frame.code));
    if (!spec || !spec->is_object()) {
      platform::log::Logf("[devserver] game message {} has no reply", frame.code);
      return;
    }
    const json::object& o = spec->as_object();
    int replyCode = frame.code;
    if (const json::value* c = o.if_contains("code"); c && c->is_int64()) replyCode = static_cast<int>(c->as_int64());
    const json::value* items = o.if_contains("body");
    // A missing "body" means an empty body, while a malformed one yields nothing and leaves the
    // message unanswered.
    auto body = items ? buildBody(*items, frame.body) : std::optional<std::string>(std::string());
    if (!body) {
      platform::log::Errorf("[devserver] the reply to game message {} is malformed in the config", frame.code);
      return;
    }
    out.push_back(send(id, replyCode, *body));
  }
};

GameBackend::GameBackend(const Config& config, Recorder& recorder, std::function<bool(const std::string&)> tokenKnown)
    : impl_(std::make_unique<Impl>(config, recorder, std::move(tokenKnown))) {}

GameBackend::~GameBackend() = default;

int GameBackend::open(std::string_view peer) {
  Impl& s = *impl_;
  // Ids start at 1 and are not reused, so records of different connections stay apart.
  int id = s.nextGame++;
  s.games[id].peer = std::string(peer);
  s.recordGame(id, "open", std::nullopt, {}, json::object{{"peer", peer}});
  platform::log::Logf("[devserver] game connection {} opened from {}", id, peer);
  return id;
}

GameOutput GameBackend::onData(int session, std::string_view data) {
  Impl& s = *impl_;
  GameOutput out;
  auto it = s.games.find(session);
  // Data for an unknown or already closed connection yields no frames and no end.
  if (it == s.games.end()) return out;
  GameConnection& conn = it->second;
  conn.reader.feed(data);
  // One message may complete several frames, or none; a remainder stays in the reader for the next
  // call.
  while (auto frame = conn.reader.next()) {
    s.onFrame(session, conn, *frame, out.frames);
    s.applyRules(session, frame->code, out);
    if (out.end != GameOutput::End::None) return out;  // nothing is read after the end
  }
  // Checked after the loop, so frames that came before the bad length have been answered and their
  // replies are still returned.
  if (conn.reader.broken()) {
    platform::log::Error("[devserver] unreadable game frame length, closing the connection");
    out.end = GameOutput::End::Protocol;
  }
  return out;
}

std::string GameBackend::outgoing(int session, int code, std::string_view body) {
  return impl_->send(session, code, body);
}

void GameBackend::close(int session, std::string_view how) {
  Impl& s = *impl_;
  // Closing twice is harmless: the second erase removes nothing, and no second "close" is
  // recorded.
  if (!s.games.erase(session)) return;
  s.recordGame(session, "close", std::nullopt, {}, json::object{{"how", how}});
  platform::log::Logf("[devserver] game connection {} closed ({})", session, how);
}

}  // namespace devserver
