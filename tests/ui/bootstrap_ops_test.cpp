// The bootstrap's toolkit operations: head pictures (figures and downloads with their cache),
// packaged pictures, language pictures, atlas sprites, armatures, the quit dialog and the
// focus-lost call of the common window, natively and from scripts.
#include "support/ui_fixture.h"

#include "core/app_quit_tips.h"
#include "i18n/language_process.h"
#include "platform/ui/widgets.h"
#include "platform/web/web_client.h"
#include "support/http_test_server.h"
#include "core/lua_bindings.h"

namespace lifeshell::testing {
namespace {

using platform::ui::TextureWidget;
using Files = std::vector<std::pair<std::string, std::string>>;

// Each call leaves its name in _G.calls, the table the tests read back through calls().
const char* kCommonUI = R"(
  function HideLoadSha() table.insert(_G.calls, "HideLoadSha") end
)";

// One armature whose walk lasts 0.5 s, plays once and raises the event "step" halfway, at 0.25 s.
const char* kSkeleton = R"({"name":"role","armatures":[{"name":"boy","animations":[
  {"name":"walk","duration":0.5,"playTimes":1,"events":[{"time":0.25,"name":"step"}]}]}]})";

// Runs the bootstrap operations against real packages, a local HTTP server and a web client that
// moves only with the engine's frames. Nearly every packaged picture has its own size, so the text
// from shown() tells which file a widget got.
class BootstrapOps : public WindowsFixture {
 protected:
  BootstrapOps() {
    scripts->addBindings([e = engine.get()](lua_State* L) {
      platform::ui::bindToolkit(L);
      platform::audio::bindAudio(L);
      platform::animation::bindAnimation(L);
      bindWindows(L);
      bindSound(L);
      bindUpdate(L, *e, {});  // the asset kinds the loaders give scripts
    });
    // The pictures differ in width or height on purpose: boy_3.png is 3x1 in figure_1 and 5x1 in
    // figure_2. The photo holds PNG bytes under a .jpg name.
    const Files files = {
        {"UISprites/figure_1/boy_3.png", updatetest::png(3, 1, 10)},
        {"UISprites/figure_2/boy_3.png", updatetest::png(5, 1, 20)},
        {"UISprites/shop/hat.png", updatetest::png(2, 1, 30)},
        {"UISprites/photo/p1.jpg", updatetest::png(2, 2, 40)},
        {"UISprites/collection_photo/c1.png", updatetest::png(2, 3, 50)},
        {"UISprites/multilingual/chinese/title.png", updatetest::png(7, 1, 60)},
        {"UISprites/multilingual/english/title.png", updatetest::png(6, 1, 70)},
        {"UISprites/common/common.prefab",
         R"({"name":"common","components":[{"type":"UIAtlas","fields":{"atlasName":"common","sprites":["btn","bg"]}}]})"},
        {"Armatures/role/role_Data.asset", kSkeleton},
    };
    package({{"CommonUI", kCommonUI, ""}, {"QuitTips", "", ""}}, {}, files);
    GameManager::startup.web = &web;
    // Downloads advance in poll(), once a frame. A test that waits for one has to keep running
    // frames, as runUntil does.
    engine->addFrameHook([this] { web.poll(); });
    game = engine->createObject("GameManager")->addComponent<GameManager>();
    clearCalls();
  }

  // The web client is a member of this class and the engine is inherited, so without the reset the
  // client would be destroyed first.
  ~BootstrapOps() override { engine.reset(); }  // routines holding requests go before the web client

  TextureWidget* widget(const std::string& name) {
    return engine->createObject(name)->addComponent<TextureWidget>();
  }

  // What a widget shows: the picture's path below the packages (or its address) and its size.
  static std::string shown(const TextureWidget* w) {
    if (!w->mainTexture) return "nothing";
    std::string name = w->mainTexture->name;
    // Ten is the length of "uisprites/". The search is in lower case although the files were
    // packaged under "UISprites". A downloaded picture is named by its address, which lacks that
    // part and stays whole.
    if (auto at = name.find("uisprites/"); at != std::string::npos) name = name.substr(at + 10);
    return name + " " + std::to_string(w->mainTexture->width) + "x" + std::to_string(w->mainTexture->height);
  }

  template <class Done>
  bool runUntil(Done done) {
    // Each round of polling runs one frame, so engine time and the downloads move on while the
    // condition is awaited.
    return testsupport::pollUntil([&] { engine->runFrame(); }, done);
  }

  testsupport::HttpTestServer server;
  // The client takes its time from the engine, so its clock stands still between frames.
  platform::web::WebClient web{[this] { return engine->time(); }};
  GameManager* game = nullptr;
};

// A figure name is split at its underscores. "boy_3" has two parts and falls back to figure_1,
// while "boy_3_2" takes boy_3.png from figure_2.
TEST_F(BootstrapOps, FigureNamesPickTheFigureSetFromTheThirdPart) {
  struct Case {
    const char* name;
    const char* expected;
  };
  const Case cases[] = {
      {"boy_3", "figure_1/boy_3.png 3x1"},
      {"boy_3_2", "figure_2/boy_3.png 5x1"},
      {"boy_3_7", "nothing"},  // no such figure set: an empty widget
      {"girl_1", "nothing"},
  };
  for (const Case& c : cases) {
    TextureWidget* head = widget(c.name);
    // The widget starts with a texture, so "nothing" shows that LoadHead emptied it, not that it
    // never had one.
    head->mainTexture = std::make_shared<platform::ui::Texture>();
    game->LoadHead(std::string(c.name), "7", head, false);
    EXPECT_EQ(shown(head), c.expected) << c.name;
  }
  TextureWidget* head = widget("one part");
  game->LoadHead(std::string("boy"), "7", head, false);  // neither address nor figure: left as it was
  game->LoadHead(std::nullopt, "7", head, false);
  EXPECT_EQ(shown(head), "nothing");
  // Neither figure names nor the two unusable names may reach the network.
  EXPECT_EQ(server.requestCount(), 0u);
}

// The cache is keyed by the picture's address and filled when a download ends. Passing true as the
// last argument drops the entry and downloads again.
TEST_F(BootstrapOps, DownloadedHeadsAreCachedUntilRefreshed) {
  server.route("GET", "/head/7.png", {.body = updatetest::png(2, 2, 1)});
  const std::string url = server.url("/head/7.png");
  TextureWidget* first = widget("first");
  TextureWidget* second = widget("second");
  // Two calls before the first download has ended both download.
  game->LoadHead(url, "7", first, false);
  game->LoadHead(url, "7", second, false);
  ASSERT_TRUE(runUntil([&] { return first->mainTexture && second->mainTexture; }));
  // The second call found no cache entry yet and sent its own request; calls for the same address
  // are not merged.
  EXPECT_EQ(server.requestCount(), 2u);
  EXPECT_EQ(shown(first), url + " 2x2");
  ASSERT_EQ(MainPlayer::it->headCache.count(url), 1u);

  TextureWidget* cached = widget("cached");
  // No frame runs between this call and the check, so the texture has to be set inside LoadHead
  // itself.
  game->LoadHead(url, "7", cached, false);  // at once, without a request
  EXPECT_EQ(shown(cached), url + " 2x2");

  // The same address now answers with a 4x4 picture, so the size tells a new download from the
  // cached 2x2 one.
  server.route("GET", "/head/7.png", {.body = updatetest::png(4, 4, 1)});
  TextureWidget* refreshed = widget("refreshed");
  game->LoadHead(url, "7", refreshed, true);
  // Right after the call the widget is still empty and the old entry is gone: a refresh never
  // shows the stale picture first, and the cache stays without one until the download ends.
  EXPECT_FALSE(refreshed->mainTexture);
  EXPECT_EQ(MainPlayer::it->headCache.count(url), 0u);
  ASSERT_TRUE(runUntil([&] { return refreshed->mainTexture != nullptr; }));
  // Two first downloads and one refresh; the cached call added none.
  EXPECT_EQ(server.requestCount(), 3u);
  EXPECT_EQ(shown(refreshed), url + " 4x4");
  EXPECT_EQ(MainPlayer::it->headCache.at(url)->width(), 4);
}

// Covers four ways to fail: an error status, a good reply that is not a picture, a refused
// connection and an address that is not a web address. Each must be logged and leave the widget's
// texture and the cache as they were.
TEST_F(BootstrapOps, AFailedDownloadChangesNeitherWidgetNorCache) {
  server.route("GET", "/missing.png", testsupport::HttpReply::text("no", 404));
  server.route("GET", "/page.png", testsupport::HttpReply::text("<html>not a picture</html>"));
  struct Case {
    std::string url;
    const char* logged;
  };
  const Case cases[] = {
      {server.url("/missing.png"), "was not downloaded: HTTP/1.1 404"},
      {server.url("/page.png"), "is not a picture"},
      {"http://127.0.0.1:" + std::to_string(testsupport::HttpTestServer::closedPort()) + "/h.png", "was not downloaded"},
      // A picture on this device, named by an address that merely mentions http, stays unread.
      {"file://" + (dir.path() / "local.png").string() + "?http", "is not a web address"},
  };
  // The local file exists and is a valid picture, so only the form of its address can be the
  // reason it is not loaded.
  updatetest::writeFile(dir.path() / "local.png", updatetest::png(1, 1, 1));
  for (const Case& c : cases) {
    // Without clearing, a message from an earlier case could satisfy the wait below; "was not
    // downloaded" is part of two of the expected texts.
    log.clear();
    TextureWidget* head = widget("head");
    auto before = std::make_shared<platform::ui::Texture>();
    // The test compares the pointer, so even replacing this texture with another empty one would
    // fail.
    head->mainTexture = before;
    game->LoadHead(c.url, "7", head, false);
    ASSERT_TRUE(runUntil([&] { return log.containsPart(c.logged); })) << c.url;
    // A few more frames after the log line let a late change to the widget or a repeated request
    // show itself.
    for (int i = 0; i < 3; ++i) engine->runFrame();
    EXPECT_EQ(head->mainTexture, before) << c.url;
    EXPECT_EQ(MainPlayer::it->headCache.count(c.url), 0u) << c.url;
  }
  // Only the missing picture and the HTML page reach this server, once each. The closed port and
  // the file address never do.
  EXPECT_EQ(server.requestCount(), 2u);  // not retried
}

// A script starts two downloads, then one of the widgets is destroyed before either can end. The
// nil name and nil widget in the last LoadHead call must be accepted too.
TEST_F(BootstrapOps, ScriptsLoadImagesIntoWidgetsEvenAfterTheWidgetIsGone) {
  server.route("GET", "/a.png", {.body = updatetest::png(3, 3, 1)});
  server.route("GET", "/b.png", {.body = updatetest::png(1, 1, 1)});
  TextureWidget* head = widget("Head");
  widget("Gone");
  eval("GameManager.Instance:loadImage('" + server.url("/a.png") + "', '7', SceneObject.Find('Head'):GetComponent('TextureWidget'))"
       " GameManager.Instance:loadImage('" + server.url("/b.png") + "', '7', SceneObject.Find('Gone'):GetComponent('TextureWidget'))"
       " GameManager.Instance:LoadHead(nil, '7', nil, false) return 0");
  // No frame has run since the requests began, so both downloads are still pending here.
  engine->destroyImmediate(engine->find("Gone"));
  // Two cache entries mean that the picture for the destroyed widget was still received and
  // stored, and that losing the widget did not stop the other download.
  ASSERT_TRUE(runUntil([&] { return MainPlayer::it->headCache.size() == 2; }));
  EXPECT_EQ(shown(head), server.url("/a.png") + " 3x3");
}

// The loaders switch the widget on when they are given a code, even if the picture is absent:
// "cap" ends up active with no texture. A null code leaves the widget inactive and empty.
TEST_F(BootstrapOps, PackagedPicturesShowTheWidget) {
  using Load = void (*)(GameManager&, const std::optional<std::string>&, TextureWidget*);
  // Lambdas without captures convert to one function pointer type, so a single table can cover
  // three loaders. LoadShopTexture takes a plain string, hence the dereference; its rows must
  // always hold a code.
  struct Case {
    Load load;
    std::optional<std::string> code;
    const char* expected;
    bool active;
  };
  const Case cases[] = {
      {[](GameManager& g, const std::optional<std::string>& c, TextureWidget* t) { g.LoadShopTexture(*c, t); }, "hat",
       "shop/hat.png 2x1", true},
      {[](GameManager& g, const std::optional<std::string>& c, TextureWidget* t) { g.LoadShopTexture(*c, t); }, "cap",
       "nothing", true},
      {[](GameManager& g, const std::optional<std::string>& c, TextureWidget* t) { g.LoadPhoto(c, t); }, "p1",
       "photo/p1.jpg 2x2", true},
      {[](GameManager& g, const std::optional<std::string>& c, TextureWidget* t) { g.LoadPhoto(c, t); }, std::nullopt,
       "nothing", false},
      {[](GameManager& g, const std::optional<std::string>& c, TextureWidget* t) { g.LoadCollection(c, t); }, "c1",
       "collection_photo/c1.png 2x3", true},
      {[](GameManager& g, const std::optional<std::string>& c, TextureWidget* t) { g.LoadCollection(c, t); },
       std::nullopt, "nothing", false},
  };
  for (const Case& c : cases) {
    TextureWidget* picture = widget("picture");
    // Starting inactive makes the active flag afterwards the loader's own doing.
    picture->sceneObject().setActive(false);
    c.load(*game, c.code, picture);
    EXPECT_EQ(shown(picture), c.expected) << c.code.value_or("null");
    EXPECT_EQ(picture->sceneObject().activeSelf(), c.active) << c.code.value_or("null");
  }
}

// The title is 7 wide in chinese and 6 in english, so the width names the language that was used.
TEST_F(BootstrapOps, LanguagePicturesFollowTheStoredLanguage) {
  EXPECT_EQ(eval("return Main.LoadLanguageSprite('title', '').width"), "7");  // nothing stored: chinese
  // The stored choice is read at the next load; no restart is needed.
  LanguageProcess::SaveConfig("english");
  EXPECT_EQ(eval("return Main.Instance:LoadLanguageSprite('title').texture.width"), "6");
  // A folder given by the caller is used as it stands, without a language folder: this is the 2x1
  // hat from the shop.
  EXPECT_EQ(eval("return Main.LoadLanguageSprite('hat', 'UISprites/shop').width"), "2");
  EXPECT_EQ(eval("return tostring(Main.LoadLanguageSprite('absent', nil))"), "nil");
  // The method form gives back nil itself for an absent picture, so scripts must test the result
  // before reading its texture.
  EXPECT_EQ(eval("return tostring(Main.Instance:LoadLanguageSprite('absent'))"), "nil");
  TextureWidget* title = widget("Title");
  EXPECT_EQ(eval("local w = SceneObject.Find('Title'):GetComponent('TextureWidget')"
                 " w.mainTexture = Main.LoadLanguageSprite('title', '') return w.hasTexture"),
            "true");
  EXPECT_EQ(shown(title), "multilingual/english/title.png 6x1");
  // Assigning nil from a script clears the native texture, and hasTexture follows it.
  EXPECT_EQ(eval("local w = SceneObject.Find('Title'):GetComponent('TextureWidget') w.mainTexture = nil"
                 " return w.hasTexture"),
            "false");
}

// LoadUISprite always sets the sprite's name, but replaces the atlas only when another one is
// named. An atlas is made once and shared by every sprite that asks for it.
TEST_F(BootstrapOps, UISpritesTakeTheNamedAtlasOnlyWhenItChanges) {
  auto* sprite = engine->createObject("icon")->addComponent<platform::ui::Sprite>();
  Main::LoadUISprite(sprite, "btn", "common", "UISprites/common");
  // Kept as a plain pointer to compare identity later: an equal but newly made atlas would fail
  // the checks below.
  platform::ui::Atlas* atlas = sprite->atlas.get();
  ASSERT_NE(atlas, nullptr);
  EXPECT_TRUE(sprite->isValid());
  // The atlas lives on a scene object that is not active, so it serves sprites without taking part
  // in the scene.
  EXPECT_FALSE(atlas->sceneObject().activeInHierarchy());

  Main::LoadUISprite(sprite, "bg", "common", "UISprites/common");  // same atlas: kept
  // With an empty atlas name the folder does not matter. The sprite keeps its atlas and takes the
  // new name, which that atlas does not hold.
  Main::LoadUISprite(sprite, "gone", "", "UISprites/other");         // no atlas named: kept
  EXPECT_EQ(sprite->atlas.get(), atlas);
  EXPECT_EQ(sprite->spriteName, "gone");
  EXPECT_FALSE(sprite->isValid());  // a sprite the atlas lacks

  auto* other = engine->createObject("other")->addComponent<platform::ui::Sprite>();
  Main::LoadUISprite(other, "bg", "common", "UISprites/common");
  EXPECT_EQ(other->atlas.get(), atlas);  // one live atlas for every sprite

  // A named atlas that cannot be found is different from an empty name: the old atlas is dropped,
  // the sprite name is still set, and the failure is logged.
  EXPECT_EQ(eval("local s = SceneObject.Find('icon'):GetComponent('Sprite')"
                 " Main.LoadUISprite(s, 'btn', 'missing', 'UISprites/common')"
                 " return tostring(s.atlas) .. ' ' .. s.spriteName"),
            "nil btn");
  EXPECT_TRUE(log.containsPart("no atlas missing in UISprites/common"));
}

// A script builds the armature under a parent, with position, scale and sorting order, and listens
// to its events. The native calls then cover an armature that does not play and two that cannot be
// built.
TEST_F(BootstrapOps, ArmaturesAreBuiltPlacedPlayedAndHeardByScripts) {
  platform::SceneObject* parent = engine->createObject("Stage");
  EXPECT_EQ(eval(R"(
    _G.heard = {}
    local go = Main.LoadArmature("Armatures/role", "role", "walk", "boy", SceneObject.Find("Stage"),
                                 Vector3(1, 2, 0), Vector3(2, 2, 1), 5, 1)
    local arm = go:GetComponent("Armature")
    for _, kind in ipairs({"frameEvent", "complete"}) do
      Main.Instance:AddArmatureEventListener(arm, kind, function(k, e)
        table.insert(_G.heard, k .. ":" .. e.animationName .. ":" .. e.name)
      end)
    end
    return go.name .. " " .. go.parent.name .. " " .. go.localPosition.y .. " " .. go.localScale.x .. " " ..
           arm.sortingOrder .. " " .. tostring(arm.isPlaying))"),
            "boy Stage 2.0 2.0 5 true");
  // Forty frames outlast the 0.5 s walk. It plays once, so "step" is heard a single time, followed
  // by one completion whose event name is empty.
  for (int i = 0; i < 40; ++i) engine->runFrame();
  EXPECT_EQ(eval("return table.concat(_G.heard, ',')"), "frameEvent:walk:step,complete:walk:");

  platform::SceneObject* still =
      Main::LoadArmature("Armatures/role", "role", "", "boy", nullptr, {}, platform::Vector3::one(), 0, 0);
  ASSERT_NE(still, nullptr);
  EXPECT_EQ(still->parent(), nullptr);
  EXPECT_FALSE(still->getComponent<platform::animation::Armature>()->isPlaying());
  // Counted before the failing calls, to show that an unknown armature or skeleton leaves no
  // half-built child behind.
  const std::size_t objects = parent->childCount();
  EXPECT_EQ(Main::LoadArmature("Armatures/role", "role", "walk", "girl", parent, {}, {}, 0, 0), nullptr);
  EXPECT_EQ(Main::LoadArmature("Armatures/role", "nobody", "walk", "boy", parent, {}, {}, 0, 0), nullptr);
  EXPECT_EQ(parent->childCount(), objects);
}

// Main's helpers act on the object or window they are given. An object without an animator is
// reported in the log and the script goes on: the ClosePanel call after it still takes effect.
TEST_F(BootstrapOps, ScriptsSetAnimatorBooleansAndClosePanels) {
  engine->createObject("Door")->addComponent<platform::animation::Animator>();
  WindowsManager::OpenWindow("QuitTips");
  // Drops what opening the window recorded, so that only the closing is compared.
  clearCalls();
  eval("Main.Instance:SetBool(SceneObject.Find('Door'), 'open', true)"
       " Main.Instance:SetBool(SceneObject.Find('GameManager'), 'open', true)"
       " Main.Instance:ClosePanel('QuitTips') return 0");
  EXPECT_TRUE(engine->find("Door")->getComponent<platform::animation::Animator>()->getBool("open"));
  EXPECT_TRUE(log.containsPart("SetBool open: GameManager has no animator"));
  EXPECT_EQ(manager->GetWindowObj("QuitTips"), nullptr);
  EXPECT_EQ(calls(), (std::vector<std::string>{"closeWindow QuitTips"}));
}

// CloseSelf removes the window and leaves the application running, while AppQuit asks the
// application to quit. The first half closes the window, so the second has to open it again.
TEST_F(BootstrapOps, TheQuitDialogClosesItselfOrQuits) {
  platform::SceneObject* dialog = loader->OpenUIElas("QuitTips", {}, false);
  ASSERT_NE(dialog, nullptr);
  auto* tips = dialog->addComponent<AppQuitTips>();
  tips->CloseSelf();
  EXPECT_EQ(manager->GetWindowObj("QuitTips"), nullptr);
  EXPECT_FALSE(engine->application().quitRequested());

  dialog = loader->OpenUIElas("QuitTips", {}, false);
  dialog->addComponent("AppQuitTips");  // by type name, as templates make it
  // The lookup by path also shows where the window is placed: below the camera's windows object
  // under WindowsRoot.
  eval("SceneObject.Find('WindowsRoot/Camera/windows/QuitTips'):GetComponent('AppQuitTips'):AppQuit() return 0");
  EXPECT_TRUE(engine->application().quitRequested());
}

// The call is made on losing focus, not on gaining it, and only if the common window is open.
TEST_F(BootstrapOps, LosingFocusHidesTheCommonWindowsLoadingShade) {
  // The loop at the end fails on any error line, so messages from the setup must go first.
  log.clear();
  engine->setFocus(false);  // no common window: nothing to call, nothing to report
  WindowsManager::OpenWindow("CommonUI");
  // Opening the window may record calls of its own; clearing leaves just those caused by the focus
  // changes.
  clearCalls();
  engine->setFocus(true);
  EXPECT_TRUE(calls().empty());
  engine->setFocus(false);
  EXPECT_EQ(calls(), (std::vector<std::string>{"HideLoadSha"}));
  for (const auto& line : log.lines()) EXPECT_NE(line.level, platform::log::Level::Error) << line.text;
}

}  // namespace
}  // namespace lifeshell::testing
