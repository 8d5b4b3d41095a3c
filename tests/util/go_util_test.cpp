// GOUtil: one download per address filling every waiting image, a failed or unreadable download
// forgotten so that a later call tries again, local paths refused; list filling, copies, tween
// kill and the endless material fade; DatasManager.LoadHead through Main's GOUtil.
#include "util_fixture.h"

#include "core/datas_manager.h"
#include "platform/engine/renderers.h"
#include "platform/ui/graphic.h"
#include "platform/ui/widgets.h"
#include "support/http_test_server.h"
#include "update/asset.h"
#include "util/go_util.h"

namespace lifeshell::testing {
namespace {

using platform::ui::Image;

// Runs a GOUtil on the fixture's engine against an HTTP server inside the test. Time passes in it
// when a test runs frames, so a test can look at the state between asking for a picture and
// getting it.
class GOUtilTest : public UtilFixture {
 protected:
  GOUtilTest() {
    util = engine->createObject("GameManager")->addComponent<GOUtil>(&web);
    // The reply is held back a little so that the address is still loading while further images
    // ask for it.
    server.route("GET", "/head.png", {.body = updatetest::png(4, 2, 200), .delaySeconds = 0.05});
    // This request is answered, but its body cannot be read as a picture. It fails at a later step
    // than a path without a route, which gets a 404.
    server.route("GET", "/text", testsupport::HttpReply::text("not a picture"));
  }
  // The image starts disabled, so " on" in shown() proves that the finished download enabled it.
  Image* image(const std::string& name) {
    auto* i = engine->createObject(name)->addComponent<Image>();
    i->setEnabled(false);
    return i;
  }
  // Without a texture the enabled state is not part of the text, so a test that cares about it has
  // to check enabled() itself.
  static std::string shown(const Image* i) {
    if (!i->texture) return "nothing";
    return std::to_string(i->texture->width) + "x" + std::to_string(i->texture->height) + (i->enabled() ? " on" : " off");
  }
  // Runs a frame per poll until done() holds. The result is false when that never happened, so
  // callers wrap it in ASSERT_TRUE and do not go on with half a state.
  bool runUntil(const std::function<bool()>& done) {
    return testsupport::pollUntil([&] { engine->runFrame(); }, done);
  }
  // Counts what reached the server, which shows requests that GOUtil's own state would not reveal.
  std::size_t requestsFor(const std::string& path) {
    std::size_t n = 0;
    for (const auto& r : server.requests()) n += r.path == path;
    return n;
  }

  testsupport::HttpTestServer server;
  // Belongs to the GameManager object and must not be deleted here.
  GOUtil* util = nullptr;
};

TEST_F(GOUtilTest, OneRequestPerAddressFillsEveryWaitingImage) {
  const std::string url = server.url("/head.png");
  Image* first = image("first");
  Image* second = image("second");
  Image* gone = image("gone");
  util->DownloadImage(url, first);
  util->DownloadImage(url, second);
  util->DownloadImage(url, gone);
  // No frame has run since the three calls, so this image is still in the waiting list when its
  // object goes.
  engine->destroyImmediate(&gone->sceneObject());  // a waiting image that went away is skipped
  // The entry exists as soon as the first call returns; at() would throw if it did not.
  EXPECT_TRUE(util->downloadSprites.at(url).isDownloading);
  // A download that succeeds keeps its entry and clears the flag, while one that fails removes the
  // entry. The tests therefore wait for different things.
  ASSERT_TRUE(runUntil([&] { return !util->downloadSprites.at(url).isDownloading; }));
  EXPECT_EQ(shown(first), "4x2 on");
  EXPECT_EQ(shown(second), "4x2 on");
  EXPECT_EQ(first->sprite, url);
  EXPECT_EQ(requestsFor("/head.png"), 1u);
  const auto& icon = util->downloadSprites.at(url);
  EXPECT_TRUE(icon.waitUseImages.empty());
  ASSERT_NE(icon.sprite, nullptr);
  // The pivot is in pixels: 4 / 2 = 2 across and 2 / 2 = 1 up.
  EXPECT_EQ(icon.sprite->pivotX, 2.0f);  // the centre of the whole picture
  EXPECT_EQ(icon.sprite->pivotY, 1.0f);

  // A known address fills at once, from the cache.
  Image* later = image("later");
  util->DownloadImage(url, later);
  // Checked before another frame runs, so the image must have been filled inside the call itself.
  EXPECT_EQ(shown(later), "4x2 on");
  // Gives a second request, had one been started, time to reach the server before the count is
  // read.
  engine->runFrames(5);
  EXPECT_EQ(requestsFor("/head.png"), 1u);
}

TEST_F(GOUtilTest, AFailedDownloadIsForgottenAndTriedAgainLater) {
  struct Case {
    std::string path;
    const char* why;
  };
  // One address fails with its HTTP status and the other after a good reply, when the body is
  // read. Both must end in the same state.
  for (const Case& c : {Case{"/missing.png", "was not downloaded: HTTP/1.1 404"}, Case{"/text", "is not a picture"}}) {
    SCOPED_TRACE(c.path);
    const std::string url = server.url(c.path);
    Image* first = image("first");
    Image* waiting = image("waiting");
    util->DownloadImage(url, first);
    util->DownloadImage(url, waiting);
    // Failure shows as a missing entry. Were the entry kept, the next call would find the address
    // known and not ask again.
    ASSERT_TRUE(runUntil([&] { return !util->downloadSprites.contains(url); }));
    EXPECT_EQ(shown(first), "nothing");
    EXPECT_EQ(shown(waiting), "nothing");
    EXPECT_FALSE(waiting->enabled());
    EXPECT_TRUE(log.containsPart("picture " + url + " " + c.why));
    // Asked again: a new request.
    util->DownloadImage(url, first);
    EXPECT_TRUE(util->downloadSprites.at(url).isDownloading);
    ASSERT_TRUE(runUntil([&] { return !util->downloadSprites.contains(url); }));
    // The two images of the first round shared one request and the repeated call made the second,
    // so the count is two and not three.
    EXPECT_EQ(requestsFor(c.path), 2u);
  }
  // Now the picture is there: the same address loads.
  const std::string url = server.url("/missing.png");
  // Takes the place of the missing path, so the earlier failures and this success concern the very
  // same address.
  server.route("GET", "/missing.png", {.body = updatetest::png(3, 3, 9)});
  Image* retry = image("retry");
  util->DownloadImage(url, retry);
  // contains() has to come first, since at() throws without an entry. An entry that vanished would
  // mean that the download failed again.
  ASSERT_TRUE(runUntil([&] { return util->downloadSprites.contains(url) && !util->downloadSprites.at(url).isDownloading; }));
  EXPECT_EQ(shown(retry), "3x3 on");
}

TEST_F(GOUtilTest, OnlyWebAddressesAreFetched) {
  Image* i = image("local");
  for (const char* address : {"/etc/hostname", "file:///etc/hostname", "ftp://127.0.0.1/x.png", ""}) {
    util->DownloadImage(address, i);
    // A refused address leaves no entry behind, so nothing is left marked as loading.
    EXPECT_FALSE(util->downloadSprites.contains(address)) << address;
  }
  EXPECT_TRUE(log.containsPart("picture /etc/hostname is not a web address; not downloaded"));
  EXPECT_EQ(shown(i), "nothing");
}

TEST_F(GOUtilTest, DatasManagerLoadsTheProfilesHeadThroughMainsGOUtil) {
  // LoadHead reaches GOUtil through Main, so this has to be set before the script calls it.
  Main::Instance->goUtil = util;
  auto* datas = engine->createObject("Datas")->addComponent<DatasManager>();
  datas->userData.photoLink = server.url("/head.png");
  engine->createObject("head")->addComponent<Image>();
  eval("DatasManager.Instance:LoadHead(SceneObject.Find('head'):GetComponent('Image')) return 0");
  Image* head = engine->find("head")->getComponent<Image>();
  // Waits for the texture itself, because the script's call hands no state back to the test.
  ASSERT_TRUE(runUntil([&] { return head->texture != nullptr; }));
  EXPECT_EQ(shown(head), "4x2 on");
  EXPECT_EQ(eval("return tostring(Main.Instance.goUtil == SceneObject.Find('GameManager'):GetComponent('GOUtil'))"), "true");
}

TEST_F(GOUtilTest, ListsAreFilledFromTheTemplateAndTheRestHidden) {
  platform::SceneObject* list = engine->createObject("List");
  platform::SceneObject* item = engine->createObject("0", list);  // the template is child 0
  // The template is scaled so that the check below can tell an item's own scale of 1 from one
  // copied from the template.
  item->setLocalScale({2, 2, 2});
  // The first callback runs for the items in use and the second for newly made ones. fill is kept
  // in _G because a local of this chunk is gone when a later eval calls it.
  eval(R"(
    _G.made, _G.seen = {}, {}
    local list = SceneObject.Find('List')
    local function fill(n)
      GOUtil.LoadPrefabList(list:Find('0'), list, n,
        function(go) table.insert(_G.seen, go.name) end,
        function(go) table.insert(_G.made, go.name) end)
    end
    _G.fill = fill
    fill(3)
    return 0)");
  EXPECT_EQ(eval("return table.concat(_G.made, ',') .. ' / ' .. table.concat(_G.seen, ',')"), "1,2,3 / 1,2,3");
  // Three items and the template, which stays in the list as child 0.
  ASSERT_EQ(list->childCount(), 4u);
  EXPECT_EQ(list->findChild("2")->localScale(), (platform::Vector3{1, 1, 1}));
  // A shorter list makes nothing and hides items 2 and 3. They are kept, which lets the next call
  // use them again.
  eval("_G.made, _G.seen = {}, {} _G.fill(1) return 0");
  EXPECT_EQ(eval("return table.concat(_G.made, ',') .. ' / ' .. table.concat(_G.seen, ',')"), " / 1");
  EXPECT_TRUE(list->findChild("1")->activeSelf());
  EXPECT_FALSE(list->findChild("2")->activeSelf());
  EXPECT_FALSE(list->findChild("3")->activeSelf());
  // Items 1 to 3 are shown again and one is made, so made holds 4 alone while seen holds all four.
  eval("_G.made, _G.seen = {}, {} _G.fill(4) return 0");
  EXPECT_EQ(eval("return table.concat(_G.made, ',') .. ' / ' .. table.concat(_G.seen, ',')"), "4 / 1,2,3,4");
  EXPECT_TRUE(list->findChild("3")->activeSelf());
}

TEST_F(GOUtilTest, CopiesKillsAndTheEndlessFade) {
  platform::SceneObject* parent = engine->createObject("Shelf");
  platform::SceneObject* cup = engine->createObject("Cup", parent);
  cup->setLocalPosition({3, 4, 0});
  cup->setActive(false);
  // The copy gets the cup's parent and local position but is switched on, although the cup itself
  // is off.
  platform::SceneObject* copy = GOUtil::CloneGo(cup);
  ASSERT_NE(copy, nullptr);
  EXPECT_EQ(copy->parent(), parent);
  EXPECT_EQ(copy->localPosition(), (platform::Vector3{3, 4, 0}));
  EXPECT_TRUE(copy->activeSelf());

  auto* renderer = cup->addComponent<platform::MeshRenderer>();
  auto texture = std::make_shared<Texture2D>("wood", 1, 1, nullptr);
  GOUtil::SetMainTexture(cup, texture.get());
  EXPECT_EQ(renderer->mainTexture, "wood");

  // The cup was switched off for the copy check and has to be active again before its material
  // fades.
  cup->setActive(true);
  util->DOFade(renderer, 0, 1);
  // Sixty frames make a second. The counts add up: after 31 frames the fade is halfway, after 61
  // down, after 121 up again and after 151 on its way down once more.
  engine->runFrames(31);  // half a second: on its way down
  EXPECT_GT(renderer->color.a, 0.05f);
  EXPECT_LT(renderer->color.a, 0.95f);
  engine->runFrames(30);  // a second: down
  EXPECT_LT(renderer->color.a, 0.05f);
  engine->runFrames(60);  // and back up: it does not end
  EXPECT_GT(renderer->color.a, 0.95f);
  engine->runFrames(30);
  EXPECT_LT(renderer->color.a, 0.95f);
  // Returns how many tweens were stopped. With false the value stays where the fade had brought
  // it.
  EXPECT_EQ(util->Kill(renderer, false), 1);
  const float stopped = renderer->color.a;
  engine->runFrames(10);
  EXPECT_EQ(renderer->color.a, stopped);

  tweens->localMove(*cup, {10, 0, 0}, 1);
  // With true the tween is finished on the spot: no frame has run since it began, yet the cup
  // stands at its end, x = 10.
  EXPECT_EQ(eval("return SceneObject.Find('GameManager'):GetComponent('GOUtil'):Kill(SceneObject.Find('Shelf/Cup'), true)"),
            "1");
  EXPECT_EQ(cup->localPosition().x, 10);
}

}  // namespace
}  // namespace lifeshell::testing
