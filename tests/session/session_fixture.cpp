/*
 * Builds a whole session for tests against one loopback HTTP server and takes it down again. The
 * constructor packages window templates whose Lua functions append what they are told to the
 * global `calls` table, then wires web client, game manager, simulated device, SDK hooks and
 * session in that order, since later steps use earlier ones. Tests script replies through the
 * route helpers, advance with `frames`, and read results from the recorded requests, the Lua table
 * or the open windows. Much of the wiring sits in static state, so the destructor resets it for
 * the next test.
 */
#include "session_fixture.h"

#include "core/config.h"
#include "core/config_loader.h"
#include "i18n/language_process.h"
#include "net/http_process.h"
#include "platform/json/json.h"
#include "platform/settings/settings.h"
#include "platform/ui/controls.h"
#include "sdk/game_sdk_interface.h"
#include "sdk/notification_center.h"
#include "sdk/sdk_wiring.h"
#include "sdk/tovix_sdk.h"
#include "session/session_wiring.h"
#include "update/update_ui.h"
#include "update/update_version_ui.h"

namespace lifeshell::testing {

namespace {

// Wraps Lua source as a one-component list. The source goes through `quote` because it holds
// newlines and double quotes, which would end the JSON string early if pasted in raw.
std::string script(const std::string& lua) {
  return R"([{"type":"LuaBehaviour","fields":{"luaScript":)" + platform::json::quote(lua) + "}}]";
}

// The names here are the targets of the `ref` paths in `kLoginComponent`, so renaming a child
// means changing both. "queue" starts inactive, which lets a test see it being shown.
const char* kLoginChildren = R"(
  {"name":"progress"}, {"name":"ageButtons"}, {"name":"anim"},
  {"name":"agePanel","children":[{"name":"tip","components":[{"type":"Label"}]}]},
  {"name":"enter","components":[{"type":"BoxCollider"},{"type":"Button"}]},
  {"name":"queue","active":false,"children":[{"name":"desc","components":[{"type":"Label"}]}]},
  {"name":"repair","components":[{"type":"LuaBehaviour","fields":{"luaScript":
    "function OnClick(arg) table.insert(_G.calls, 'repair ' .. arg.name .. ' ' .. tostring(arg.isFromUpdate)) end"}}]})";

// Refs are paths from the window's root: a nested node needs its parent, as in "queue/desc".
const char* kLoginComponent = R"([{"type":"LoginStartUI","fields":{
  "goProress":{"ref":"progress"}, "goAageNoticeNode":{"ref":"ageButtons"}, "goAgeNotice":{"ref":"agePanel"},
  "goAnim":{"ref":"anim"}, "gobtnEnter":{"ref":"enter"}, "queueEnterPanel":{"ref":"queue"},
  "labQueueDesc":{"ref":"queue/desc"}, "labAgeTip":{"ref":"agePanel/tip"}, "fixResourcesGo":{"ref":"repair"}}}])";

// Both dialogs with a callback park it in `_G.pending`, so a test can answer the dialog later by
// calling it. There is one slot: a second dialog replaces the callback of the first.
const char* kCommonUI = R"(
  local function note(s) table.insert(_G.calls, s) end
  function ShowNotifyDialog(title, text) note("notify " .. tostring(title) .. " | " .. text) end
  function ShowWeixinLoginDialog(text, cb) _G.pending = cb note("weixin " .. text .. " | " .. tostring(cb ~= nil)) end
  function ShowSelectDialog(text, cb) _G.pending = cb note("select " .. text) end
)";

const char* kMainUI = R"(
  function ShowAnimation(json) table.insert(_G.calls, "ShowAnimation " .. json) end
  function OpenWithMask() table.insert(_G.calls, "OpenWithMask") end
)";

const char* kLuaManager = R"(
  local function note(s) table.insert(_G.calls, s) end
  function showpopui(t) note("showpopui " .. t) end
  function OnGetTask(t) note("OnGetTask") end
  function OpenPanelwithJsonParam(n, a, j) note("OpenPanelwithJsonParam " .. n .. " " .. tostring(a) .. " " .. j) end
  function OpenPanel(n, a) note("OpenPanel " .. n) end
  function CS2LuaEventNotice(name, value, go) note("CS2LuaEventNotice " .. name .. " " .. value) end
)";

}  // namespace

// `NNLoadUI` is registered first because the "LoadUI" template names it as a component type.
SessionFixture::SessionFixture() {
  NNLoadUI::Register(engine->registry());
  package({{"LoginStartUI", "", kLoginChildren, kLoginComponent},
           {"CommonUI", "", "", script(kCommonUI)},
           {"MainUI", "", "", script(kMainUI)},
           {"BeginUI", "", ""},
           {"LoadUI", "", "", R"([{"type":"NNLoadUI"}])"},
           {"WaitingUI", "", ""},
           {"LockedUI", "", ""}});
  scripts->runtime().run(kLuaManager, "test Lua manager", Main::Instance->luaMng);
  windowRoot->parent()->addComponent<platform::ui::PointerInput>();

  // The client takes its time from the engine, so its timeouts follow simulated frames and not the
  // wall clock.
  web = std::make_unique<platform::web::WebClient>([this] { return engine->time(); });
  // The frame hook and the HTTP factory below keep this raw pointer, so the client has to outlive
  // the engine that runs them.
  platform::web::WebClient* client = web.get();
  engine->addFrameHook([client] { client->poll(); });
  servers.userCenterServer.Url = server.url("/center");
  servers.gateWayServer.Url = server.url("/gw");
  servers.centerId = 7;

  Config::DESKey = kSigningKey;
  // Stored as a function, so the address is built when the game manager asks for it.
  GameManager::startup.serverUrl = [this] { return server.url("/game"); };
  GameManager::startup.createHttpProcess = [client](GameManager& gm, const std::string& url) {
    HttpProcess::Create(gm.engine(), *client, url, {});
  };
  platform::SceneObject* gm = engine->createObject("GameManager");
  game = gm->addComponent<GameManager>();
  // The device's settings are given inline. `kVsign` is spliced in as the user's "vsign", so tests
  // can compare against the same constant.
  const auto settings = platform::Settings::parse(std::string(R"({"device": {"androidId": "9774d56d682e549c",
      "metadata": {"TOVIX_GAMEID": "game-7", "TOVIX_PLATFORM": "plat-3"},
      "sdkUser": {"userId": "10001", "userName": "ann", "vsign": ")") + kVsign + R"(", "time": "170"}}})");
  phone = StartDeviceSide(*engine, *settings, *gm);
  SetSdkHooks(ShellSdkHooks(*engine, &servers));
  StartSession(*engine, servers, *scripts);
  // Read after `StartSession`; the pointer is a plain copy and does not follow a later change of
  // `MainPlayer::it`.
  player = MainPlayer::it;
  engine->runFrame();  // the SDK receiver registers
}

// The order matters: the engine goes before the web client because its frame hook polls that
// client through a raw pointer. The static hooks, config, URL and tagged event handlers are reset
// last, or they would carry over into the next test.
SessionFixture::~SessionFixture() {
  phone.reset();
  engine.reset();
  web.reset();
  StopSession();
  SetSdkHooks({});
  StopDeviceSide();
  Config::Reset();
  ConfigLoader::Reset();
  HttpProcess::url.clear();
  EventManager::Instance().RemoveEventHandlerByTag("session test");
}

void SessionFixture::frames(int count) {
  for (int i = 0; i < count; ++i) {
    // Polls without running a frame, so engine time stands still while a reply is on its way. The
    // wait is capped at five wall seconds; after that the frame runs even with a request still
    // open.
    testsupport::pollUntil([&] { web->poll(); }, [&] { return web->activeCount() == 0; }, std::chrono::seconds(5));
    engine->runFrame();
  }
}

// `code` changes only the inner result: the outer "resultcode" stays 1, so a refused lookup still
// looks like a well-formed reply. The returned "serverUrl" leads back to this same server under
// "/game", where `routeLogin` puts the second step.
std::string SessionFixture::lookupReply(int code) const {
  return R"({"resultcode":1,"message":"","result":{"code":)" + std::to_string(code) + R"(,"token":")" + kCenterToken +
         R"(","uid":"u-42","serverUrl":")" + server.url("/game") + R"("}})";
}

void SessionFixture::routeLogin(const std::string& loginReply) {
  server.route("POST", "/center/auth/tovixLogin", HttpReply::json(lookupReply(0)));
  server.route("POST", "/game/app/account/resloginUnqiue", HttpReply::json(loginReply));
}

std::vector<HttpRequestRecord> SessionFixture::requestsTo(const std::string& path) const {
  std::vector<HttpRequestRecord> out;
  for (const auto& r : server.requests())
    if (r.path == path) out.push_back(r);
  return out;
}

namespace {
// Decodes form encoding: "a%2Bb+c" becomes "a+b c". A "%" with fewer than two characters after it
// is copied as it stands; two characters that don't start with a hex digit make `stoi` throw.
std::string unescape(const std::string& s) {
  std::string out;
  for (std::size_t i = 0; i < s.size(); ++i) {
    if (s[i] == '+') {
      out += ' ';
    } else if (s[i] == '%' && i + 2 < s.size()) {
      out += static_cast<char>(std::stoi(s.substr(i + 1, 2), nullptr, 16));
      i += 2;
    } else {
      out += s[i];
    }
  }
  return out;
}
}  // namespace

// Splits before decoding, so an escaped "&" or "=" stays inside its value. "a=1&b" gives (a, 1)
// and (b, ""); an empty body gives no pairs, and a trailing "&" adds one pair of empty strings.
std::vector<std::pair<std::string, std::string>> SessionFixture::fields(const std::string& body) {
  std::vector<std::pair<std::string, std::string>> out;
  std::size_t at = 0;
  while (at <= body.size() && !body.empty()) {
    std::size_t end = body.find('&', at);
    if (end == std::string::npos) end = body.size();
    const std::string pair = body.substr(at, end - at);
    const std::size_t eq = pair.find('=');
    out.emplace_back(unescape(pair.substr(0, eq)), eq == std::string::npos ? "" : unescape(pair.substr(eq + 1)));
    at = end + 1;
  }
  return out;
}

// The first match wins when a name repeats. The marker returned for an absent field keeps it
// distinct from a field sent empty.
std::string SessionFixture::field(const std::string& body, const std::string& name) {
  for (const auto& [k, v] : fields(body))
    if (k == name) return v;
  return "<missing>";
}

void SessionFixture::texts(const std::map<std::string, std::string>& table) {
  // The table is picked by the language at the time of the call, so a test that switches language
  // must do so first.
  TextTable& t = ConfigLoader::It().mModel[LanguageProcess::getLanguage() + "_config"];
  for (const auto& [name, value] : table) t.set(name, RoomOptionItem{name, value, "", ""});
}

// Returns null if the window can't be opened, or if it has no `LoginStartUI` after the four
// frames.
LoginStartUI* SessionFixture::openLogin() {
  platform::SceneObject* window = LoginStartUI::OpenWindow();
  if (!window) return nullptr;
  frames(4);  // start, the SDK's answer
  return window->getComponent<LoginStartUI>();
}

bool SessionFixture::windowOpen(const std::string& name) const {
  platform::SceneObject* w = manager->GetWindowObj(name);
  // A window that exists but is hidden, itself or through a parent, counts as closed.
  return w && w->activeInHierarchy();
}

}  // namespace lifeshell::testing
