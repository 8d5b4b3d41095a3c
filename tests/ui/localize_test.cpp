// Language selection and the localizing components, on packaged text tables, atlases and pictures.
#include <gtest/gtest.h>

#include "core/config_loader.h"
#include "core/datas_manager.h"
#include "i18n/language_process.h"
#include "i18n/language_ui.h"
#include "i18n/localize.h"
#include "platform/ui/controls.h"
#include "sdk/notification_center.h"
#include "support/ui_fixture.h"

namespace lifeshell::testing {
namespace {

namespace ui = platform::ui;

// Supplies a Chinese and an English text table, a Chinese atlas and a Chinese picture, so each
// test can tell by the result which language's resource was used.
class Localize : public WindowsFixture {
 protected:
  Localize() {
    // The window prefab names its component by type, so the types must be in the registry before a
    // window is instantiated.
    RegisterLocalizeComponents(engine->registry());
    // LanguageProcess keeps a plain static pointer to the fixture's preferences, which is why the
    // destructor clears it again.
    LanguageProcess::prefs = prefs.get();
    const Files files = {
        {"Texts/chinese_config/package.txt", "root: Texts\n"},
        {"Texts/chinese_config/chinese_config.json",
         R"({"data":[{"name":"title","value":"标题","location":"12,abc"},{"name":"moved","value":"","location":"-3,40"},
                     {"name":"short","value":"x","location":"7"}]})"},
        {"Texts/english_config/package.txt", "root: Texts\n"},
        {"Texts/english_config/english_config.json", R"({"data":[{"name":"title","value":"Title"}]})"},
        {"UISprites/multilingualchinese/btns_chinese_atlas.prefab",
         R"({"name":"btns_chinese_atlas","components":[{"type":"UIAtlas","fields":{"atlasName":"btns_chinese_atlas","sprites":["ok","ok_cn"]}}]})"},
        {"UISprites/multilingual/chinese/banner.png", updatetest::png(7, 1, 60)},
    };
    package({{"MainUI", "", ""}, {"RoomUI", "", ""}, {"LanguageUI", "", kLanguageChildren, kLanguageComponents}}, {}, files);
    // Drops a loader that may already exist, so the next ConfigLoader::It() reads the tables
    // packaged here.
    ConfigLoader::Reset();
  }
  // This body runs before the members and the base fixture are destroyed, so neither static is
  // left holding something from a finished test.
  ~Localize() override {
    ConfigLoader::Reset();
    LanguageProcess::prefs = nullptr;
  }
  using Files = std::vector<std::pair<std::string, std::string>>;

  static constexpr const char* kLanguageComponents = R"([{"type":"LanguageUI","fields":{}}])";
  // Both toggles are in group 1, so turning one on turns the other off. The last test relies on
  // that, and on the path content/GroupObj/Title.
  static constexpr const char* kLanguageChildren = R"(
    {"name":"chinese","components":[{"type":"Toggle","fields":{"group":1}},{"type":"BoxCollider","fields":{}}]},
    {"name":"english","components":[{"type":"Toggle","fields":{"group":1}},{"type":"BoxCollider","fields":{}}]},
    {"name":"content","children":[{"name":"GroupObj","children":[{"name":"Title"}]},{"name":"DescLabel"}]})";

  platform::SceneObject* object(const std::string& name) {
    platform::SceneObject* g = engine->createObject(name);
    g->setActive(false);  // components get their fields before their first frame
    return g;
  }
  // Counts the times an object is enabled again.
  struct EnableCounter : platform::Component {
    // Public so that a test can set it back to zero once its setup is done and count only what
    // follows.
    int enabled = 0;
    void onEnable() override { ++enabled; }
  };
};

// With nothing saved the language is "chinese". The suffix does not need a known language:
// "klingon" is neither listed nor packaged and still gives "_en".
TEST_F(Localize, LanguageIsChineseUntilChosenAndUnknownOnesUseTheEnglishSuffix) {
  EXPECT_EQ(LanguageProcess::getLanguage(), "chinese");
  EXPECT_EQ(LanguageProcess::GetLanguageSuffix(), "_ch");
  EXPECT_EQ(MoreLanguage::GetLanguage(), "chinese");
  LanguageProcess::SaveConfig("klingon");
  EXPECT_EQ(LanguageProcess::GetLanguageSuffix(), "_en");
}

TEST_F(Localize, CUILocalizeFillsLabelSpriteTextureAndPosition) {
  struct Case {
    const char* key;
    platform::Vector3 start;
    platform::Vector3 placed;
    const char* text;  // what the label shows afterwards
  };
  // Text and position are applied independently: "moved" has an empty value and keeps "old", yet
  // its location is used. A location holds x and y only, so z stays 3 in each case.
  const Case cases[] = {
      {"title", {1, 2, 3}, {12, 2, 3}, "标题"},  // "12,abc": only x moves
      {"moved", {1, 2, 3}, {-3, 40, 3}, "old"},  // an empty value leaves the label
      {"short", {1, 2, 3}, {1, 2, 3}, "x"},      // one part: no move
      {"absent", {1, 2, 3}, {1, 2, 3}, "old"},
  };
  for (const Case& c : cases) {
    platform::SceneObject* g = object(c.key);
    // The start position is set while the object is inactive, so the localizing step finds it in
    // place and can keep the parts it does not replace.
    g->setLocalPosition(c.start);
    g->addComponent<ui::Label>()->text = "old";
    g->addComponent<CUILocalize>()->key = c.key;
    g->setActive(true);
    engine->runFrame();
    EXPECT_EQ(g->getComponent<ui::Label>()->text, c.text) << c.key;
    EXPECT_EQ(g->localPosition(), c.placed) << c.key;
  }

  platform::SceneObject* button = object("okButton");
  auto* sprite = button->addComponent<ui::Sprite>();
  sprite->spriteName = "ok";
  auto* b = button->addComponent<ui::Button>();
  auto* loc = button->addComponent<CUILocalize>();
  // For Chinese, "btns" resolves to the packaged atlas "btns_chinese_atlas". The key is left empty
  // here on purpose, to be filled from the sprite name.
  loc->atlasName = "btns";
  button->setActive(true);
  engine->runFrame();
  ASSERT_TRUE(sprite->atlas.get());
  EXPECT_EQ(sprite->atlas.get()->atlasName, "btns_chinese_atlas");
  EXPECT_EQ(loc->key, "ok");  // taken from the sprite
  EXPECT_EQ(b->pressedSprite, "ok");
  EXPECT_EQ(b->hoverSprite, "ok");

  platform::SceneObject* picture = object("banner");
  auto* widget = picture->addComponent<ui::TextureWidget>();
  auto* pb = picture->addComponent<ui::Button>();
  // A dark tint, so that the white asserted below can only come from localizing the picture.
  pb->defaultColor = {0.2f, 0.2f, 0.2f, 1};
  picture->addComponent<CUILocalize>()->key = "banner";
  picture->setActive(true);
  engine->runFrame();
  ASSERT_TRUE(widget->mainTexture);
  // The packaged banner is 7 pixels wide, which identifies the loaded texture as that file.
  EXPECT_EQ(widget->mainTexture->width, 7);
  EXPECT_EQ(pb->defaultColor, (platform::Color{1, 1, 1, 1}));
}

TEST_F(Localize, MoreLanguageShowsItsListEntryAndFollowsTheLanguageEvent) {
  std::vector<ui::Label*> labels;
  for (int i = 0; i < 2; ++i) {  // two of them: both follow the event
    platform::SceneObject* g = object("more" + std::to_string(i));
    labels.push_back(g->addComponent<ui::Label>());
    // The entries are ordered by language: Chinese first, English second. The number added to each
    // text shows that a label uses its own list.
    g->addComponent<MoreLanguage>()->Texts = {"中文" + std::to_string(i), "English" + std::to_string(i), "한국어"};
    g->setActive(true);
  }
  engine->runFrame();
  EXPECT_EQ(labels[0]->text, "中文0");
  LanguageProcess::SaveConfig("english");
  // Handlers run inside the post, so the labels are checked without running a frame.
  EventManager::Instance().PostNotification(SEventType::changeLanguage);
  EXPECT_EQ(labels[0]->text, "English0");
  EXPECT_EQ(labels[1]->text, "English1");
  LanguageProcess::SaveConfig("french");  // not in languageIndex: the first entry
  EventManager::Instance().PostNotification(SEventType::changeLanguage);
  EXPECT_EQ(labels[1]->text, "中文1");
  engine->destroyImmediate(&labels[0]->sceneObject());
  engine->destroyImmediate(&labels[1]->sceneObject());
  // Each destroyed component has to remove its own handler. When the last one goes, the event's
  // entry leaves the table as well, so a count of 0 proves that both unsubscribed.
  EXPECT_EQ(EventManager::Instance().eventTable().count(static_cast<int>(SEventType::changeLanguage)), 0u);

  // Without lists: the language data of the key (the object's name), else the key beside a picture.
  auto* data = engine->createObject("Datas")->addComponent<DatasManager>();
  data->languageData["greeting"] = {"greeting", "hello there", "", ""};
  // Neither Texts nor key is set on this component, which makes it fall back to the object's name
  // as its key.
  platform::SceneObject* g = object("greeting");
  auto* label = g->addComponent<ui::Label>();
  auto* more = g->addComponent<MoreLanguage>();
  g->setActive(true);
  engine->runFrame();
  EXPECT_EQ(more->key, "greeting");
  EXPECT_EQ(label->text, "hello there");
  platform::SceneObject* banner = object("banner");
  auto* bannerLabel = banner->addComponent<ui::Label>();
  banner->addComponent<ui::TextureWidget>();
  banner->addComponent<MoreLanguage>();
  // The only packaged banner is the Chinese one, so the language must be switched back before the
  // object wakes and looks for its picture. "banner" has no language data either, hence the label
  // shows the bare key.
  LanguageProcess::SaveConfig("chinese");
  banner->setActive(true);
  engine->runFrame();
  EXPECT_EQ(bannerLabel->text, "banner");
  EXPECT_TRUE(banner->getComponent<ui::TextureWidget>()->mainTexture);
}

TEST_F(Localize, ChoosingALanguageReloadsTextsAndRefreshesTheOpenMainWindowOnly) {
  // Loading the Chinese table first gives the language change something to discard; otherwise the
  // mModel check below would hold without any reload.
  ConfigLoader::It();  // the Chinese table
  platform::SceneObject* main = WindowsManager::OpenWindow("MainUI");
  platform::SceneObject* room = WindowsManager::OpenWindow("RoomUI");
  ASSERT_TRUE(main && room);
  auto* mainCount = main->addComponent<EnableCounter>();
  auto* roomCount = room->addComponent<EnableCounter>();
  platform::SceneObject* window = LanguageUI::OpenWindow();
  ASSERT_TRUE(window);
  engine->runFrame();
  auto* chinese = window->findChild("chinese")->getComponent<ui::Toggle>();
  auto* english = window->findChild("english")->getComponent<ui::Toggle>();
  EXPECT_TRUE(chinese->value());  // LoadValue shows the current language
  EXPECT_FALSE(english->value());
  auto* title = window->find("content/GroupObj/Title")->addComponent<EnableCounter>();
  // Opening the windows and adding the counters can already have raised them, so counting starts
  // here.
  mainCount->enabled = roomCount->enabled = title->enabled = 0;

  // The click goes through the toggle group: english turns on and chinese turns off, and each
  // change reaches the language window.
  english->onPointerClick();
  EXPECT_EQ(LanguageProcess::getLanguage(), "english");
  EXPECT_EQ(ConfigLoader::It().getText("title").value_or(""), "Title");
  // The old table must leave the loader, not just be covered by the English one.
  EXPECT_EQ(ConfigLoader::It().mModel.count("chinese_config"), 0u);
  // The main window is enabled again once, although two toggles changed, and the room window is
  // left alone.
  EXPECT_EQ(mainCount->enabled, 1);
  EXPECT_EQ(roomCount->enabled, 0);
  // The chinese toggle went off too: the title was refreshed for both changes.
  EXPECT_EQ(title->enabled, 2);
}

}  // namespace
}  // namespace lifeshell::testing
