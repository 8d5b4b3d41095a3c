// The character loader (names by figure, action and gender; the armature with the player
// controller inside it; missing files), the text helpers, components added by name, language
// sprites and the "UIGo" templates of GameToolUtil.
#include "util_fixture.h"

#include "i18n/language_process.h"
#include "net/http_msg_type.h"
#include "platform/ui/widgets.h"
#include "util/game_tool_util.h"
#include "util/tool_utils.h"

namespace lifeshell::testing {
namespace {

using Files = std::vector<std::pair<std::string, std::string>>;

// Writes the smallest skeleton data the tests need, one armature with one animation. The two names
// are separate because the data name can carry a figure type ("_3") that the animation name lacks.
std::string skeleton(const std::string& name, const std::string& animation) {
  return R"({"name":")" + name + R"(","armatures":[{"name":"Armature","animations":[{"name":")" + animation +
         R"(","duration":1,"playTimes":0}]}]})";
}

// The position and scale are deliberately not the neutral ones, so a test can see that the loader
// resets them. The script appends each id it is given to _G.shown, which records both how often
// and in which order it was called.
const char* kController = R"({"name":"PlayerController","transform":{"position":[5,5,0],"scale":[3,3,3]},
  "components":[{"type":"LuaBehaviour","fields":{"luaScript":"function ShowEffByRoleId(id) _G.shown = (_G.shown or '') .. id .. ';' end"}}]})";

class ToolUtilsTest : public UtilFixture {
 protected:
  // Installs a small set of files with gaps in it. Figure 2 has eating files for a male of type 1
  // and for a female of type 3, so asking for the other gender is a case of missing files.
  ToolUtilsTest() {
    const Files files = {
        {"Armatures/animation-hedgehog/02-eat-back-male/02-eat-back-male_Data.asset",
         skeleton("02-eat-back-male", "02-eat-back-male")},
        {"Armatures/animation-hedgehog_3/02-eat-back-female/02-eat-back-female_3_Data.asset",
         skeleton("02-eat-back-female_3", "02-eat-back-female")},
        {"Armatures/animation-hedgehog/boy/boy_Data.asset", skeleton("boy", "wave")},
        {"prefabs/PlayerController/package.txt", "root: prefabs\n"},
        {"prefabs/PlayerController/PlayerController.prefab", kController},
        {"UISprites/tags/english/tag_english_atlas.prefab",
         R"({"name":"tag_english_atlas","components":[{"type":"UIAtlas","fields":{"atlasName":"tag_english_atlas","sprites":["new"]}}]})"},
        {"UIGo/Card/package.txt", "root: UIGo\n"},
        {"UIGo/Card/Card.prefab", R"({"name":"Card"})"},
    };
    package({}, {}, files);
    stage = engine->createObject("Stage");
  }
  // The parent for loaded characters; the engine owns it.
  platform::SceneObject* stage = nullptr;
};

// ResolveAnim works on its arguments alone, so this needs neither files nor an engine.
TEST(ToolUtilsNames, FigureActionAndGenderMakeTheFileDataAndAnimationNames) {
  struct Case {
    int figuretype, figure;
    const char* anim;
    // Decides the gender together with playerMale. The player's own role has the player's gender
    // and another role the opposite one, so role 7 beside a male player is female.
    std::int64_t role;  // the player's own is 1
    bool playerMale;
    const char* folder;
    const char* full;
    // Differs from full when the figure type is not 1: type 3 adds "_3" here and to the folder,
    // but not to the file or animation name.
    const char* data;
    const char* animation;
  };
  // The name is the figure in two digits, the action and the gender: figure 2 eating as a male
  // gives 02-eat-back-male. Figure 4 has "cold" turned into "sleep", while figure 2 keeps it.
  const Case cases[] = {
      {1, 2, "eat", 1, true, "Armatures/animation-hedgehog/", "02-eat-back-male", "02-eat-back-male", "02-eat-back-male"},
      {3, 2, "eat", 7, true, "Armatures/animation-hedgehog_3/", "02-eat-back-female", "02-eat-back-female_3",
       "02-eat-back-female"},
      {1, 4, "cold", 1, true, "Armatures/animation-hedgehog/", "04-sleep-male", "04-sleep-male", "04-sleep-male"},
      {1, 2, "cold", 1, false, "Armatures/animation-hedgehog/", "02-cold-female", "02-cold-female", "02-cold-female"},
      {2, 1, "sleep", 7, false, "Armatures/animation-hedgehog_2/", "01-sleep-male", "01-sleep-male_2", "01-sleep-male"},
      {1, 3, "drinktea", 7, true, "Armatures/animation-hedgehog/", "03-drinktea-female", "03-drinktea-female",
       "03-drinktea-female"},
      // Any other action adds no suffix and is played by its own name.
      {1, 2, "walk", 1, true, "Armatures/animation-hedgehog/", "02-male", "02-male", "walk"},
      {1, 2, "sit", 7, false, "Armatures/animation-hedgehog/", "02-male", "02-male", "sit"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.anim) + " " + c.full);
    // The 1 after the role is the player's own id, against which the role is compared.
    const auto r = ToolUtils::ResolveAnim(c.figuretype, c.figure, c.anim, c.role, 1, c.playerMale);
    EXPECT_EQ(r.folder, c.folder);
    EXPECT_EQ(r.fullName, c.full);
    EXPECT_EQ(r.dataName, c.data);
    EXPECT_EQ(r.animation, c.animation);
  }
}

TEST_F(ToolUtilsTest, LoadAnimBuildsTheArmatureWithThePlayerControllerInside) {
  // Role 1 below is the player's own, so this gender selects the "-male" files.
  setPlayer(1, GenderType::MAIL);
  platform::SceneObject* role = ToolUtils::LoadAnim(1, 2, "eat", stage, {0, -250, 0}, 1, 10);
  ASSERT_NE(role, nullptr);
  // The trace is written at warning level for a load that succeeds too. Its parts are the folder,
  // the data name, the animation and the parent's name.
  EXPECT_TRUE(log.contains(platform::log::Level::Warning,
                           "LoadAnim:Armatures/animation-hedgehog/02-eat-back-male:02-eat-back-male:02-eat-back-male:Stage:"));
  EXPECT_EQ(role->name(), "Armature");
  EXPECT_EQ(role->parent(), stage);
  EXPECT_EQ(role->localPosition(), (platform::Vector3{0, -250, 0}));
  // The loader gives the character this scale itself; the skeleton data names none.
  EXPECT_EQ(role->localScale(), (platform::Vector3{100, 100, 0}));
  auto* armature = role->getComponent<platform::animation::Armature>();
  ASSERT_NE(armature, nullptr);
  EXPECT_EQ(armature->lastAnimationName(), "02-eat-back-male");
  EXPECT_EQ(armature->sortingOrder, 10);
  EXPECT_EQ(armature->sortingMode, ToolUtils::kSortByOrder);
  platform::SceneObject* controller = role->findChild("PlayerController(Clone)");
  ASSERT_NE(controller, nullptr);
  // The prefab says 5, 5 and a scale of 3. Inside the character both are reset, so that the
  // controller sits exactly on it.
  EXPECT_EQ(controller->localPosition(), (platform::Vector3{0, 0, 0}));
  EXPECT_EQ(controller->localScale(), (platform::Vector3{1, 1, 1}));
  // The controller's script was told the role id once, during the load.
  EXPECT_EQ(eval("return _G.shown"), "1;");

  // A partner's character of figure type 3, from a script.
  EXPECT_EQ(eval("local go = ToolUtils.LoadAnim(3, 2, 'eat', SceneObject.Find('Stage'), Vector3(1, 2, 0), 7, 1)"
                 " return go:GetComponent('Armature').lastAnimationName .. ' ' .. _G.shown"),
            "02-eat-back-female 1;7;");
  EXPECT_TRUE(log.containsPart("LoadAnim:Armatures/animation-hedgehog_3/02-eat-back-female:02-eat-back-female_3:"));

  // By file name: the name is the data name too.
  EXPECT_EQ(eval("local go = ToolUtils.LoadAnim(1, 'boy', 'wave', nil, nil, 9, 0)"
                 " return go:GetComponent('Armature').lastAnimationName .. ' ' .. _G.shown"),
            "wave 1;7;9;");
  EXPECT_TRUE(log.contains(platform::log::Level::Warning, "LoadAnim2:Armatures/animation-hedgehog/boy:boy:wave::"));
}

TEST_F(ToolUtilsTest, ACharacterWithoutFilesIsNullAndGetsNoController) {
  setPlayer(1, GenderType::FEMAIL);
  // Taken before the loads, so that a half-built object left under the stage would show in the
  // count.
  const std::size_t before = stage->childCount();
  // The player is not male: her own role's eating files are "-female", which the set lacks.
  EXPECT_EQ(ToolUtils::LoadAnim(1, 2, "eat", stage, {}, 1, 0), nullptr);
  // The trace is there although the load failed, so the log names the folder that was looked for.
  EXPECT_TRUE(log.containsPart("LoadAnim:Armatures/animation-hedgehog/02-eat-back-female:"));
  EXPECT_EQ(eval("return tostring(ToolUtils.LoadAnim(1, 9, 'walk', nil, nil, 1, 0))"), "nil");
  EXPECT_EQ(eval("return tostring(ToolUtils.LoadAnim(1, 'nobody', 'walk', nil, nil, 1, 0))"), "nil");
  EXPECT_TRUE(log.containsPart("LoadAnim2:Armatures/animation-hedgehog/nobody:nobody:walk::"));
  EXPECT_EQ(stage->childCount(), before);
  // The controller's script never ran, so no controller was made for a character that does not
  // exist.
  EXPECT_EQ(eval("return tostring(_G.shown)"), "nil");
}

TEST(ToolUtilsTexts, FormatStartsWithAndTrim) {
  EXPECT_EQ(ToolUtils::Format(std::string("Hello {who}"), "who", "Lee"), "Hello Lee");
  // Each occurrence of the name is replaced, and a placeholder with another name stays as it is.
  EXPECT_EQ(ToolUtils::Format(std::string("{a}{a} {b}"), "a", "x"), "xx {b}");
  // A missing text gives an empty one, so callers need no check of their own.
  EXPECT_EQ(ToolUtils::Format(std::nullopt, "who", "Lee"), "");
  struct Case {
    const char* raw;
    const char* target;
    bool starts;
  };
  // An empty target is a prefix of any text, the empty one included. A target longer than the text
  // is refused and not read past its end.
  for (const Case& c : {Case{"", "", true}, {"", "a", false}, {"abc", "", true}, {"abc", "ab", true},
                        {"abc", "abcd", false}, {"学校", "学", true}}) {
    EXPECT_EQ(ToolUtils::CheckStringStartWith(c.raw, c.target), c.starts) << c.raw << " / " << c.target;
  }
  // Tabs and line ends are removed at the edges like spaces, while the space between the letters
  // stays.
  EXPECT_EQ(ToolUtils::TrimString(std::string("  a b \t\n")), "a b");
  EXPECT_EQ(ToolUtils::TrimString(std::string(" \t ")), "");
  EXPECT_EQ(ToolUtils::TrimString(std::nullopt), "");
}

TEST_F(ToolUtilsTest, ScriptsAddOnlyRegisteredComponentsAndDebugErrorsFollowTheSwitch) {
  // The third argument is optional; the call with os.execute below leaves it out.
  EXPECT_EQ(eval("local c = ToolUtils.AddComponent(SceneObject.Find('Stage'), 'Sprite', 'Assembly-CSharp')"
                 " return tostring(c ~= nil)"),
            "true");
  EXPECT_NE(stage->getComponent<platform::ui::Sprite>(), nullptr);
  // The name is looked up among the component types. One that is not there gives nil and a log
  // line, with nothing added.
  EXPECT_EQ(eval("return tostring(ToolUtils.AddComponent(SceneObject.Find('Stage'), 'os.execute'))"), "nil");
  EXPECT_TRUE(log.containsPart("AddComponent: no component type os.execute"));

  // The switch is still off here, so this text must not reach the log. The next call turns it on
  // from the script.
  eval("ToolUtils.ShowDebugByError('quiet') return 0");
  eval("ToolUtils.DEBUG = true ToolUtils.ShowDebugByError('loud') return 0");
  EXPECT_FALSE(log.containsPart("quiet"));
  EXPECT_TRUE(log.contains(platform::log::Level::Error, "loud"));
  // The flag is static and would stay on for the tests that follow.
  ToolUtils::DEBUG = false;
}

TEST_F(ToolUtilsTest, LanguageSpritesComeFromTheLanguagesAtlas) {
  // The language becomes part of the folder and of the atlas name: "tags" gives
  // UISprites/tags/english and "tag" gives tag_english_atlas.
  LanguageProcess::SaveConfig("english");
  auto* sprite = stage->addComponent<platform::ui::Sprite>();
  // The sprite has no atlas yet, so the answer is false even for a name whose files exist.
  EXPECT_FALSE(ToolUtils::ChangeAtlas(sprite, std::string("tag_english_atlas")));
  ToolUtils::LoadLanguageSprite(sprite, "new", "tag", "tags");
  EXPECT_TRUE(log.contains(platform::log::Level::Log, "UISprites/tags/english:tag_english_atlas"));
  ASSERT_NE(sprite->atlas.get(), nullptr);
  EXPECT_EQ(sprite->spriteName, "new");
  // The same call as before the load now gives true. Another name, no name and no sprite all give
  // false.
  EXPECT_TRUE(ToolUtils::ChangeAtlas(sprite, std::string("tag_english_atlas")));
  EXPECT_FALSE(ToolUtils::ChangeAtlas(sprite, std::string("other")));
  EXPECT_FALSE(ToolUtils::ChangeAtlas(sprite, std::nullopt));
  EXPECT_FALSE(ToolUtils::ChangeAtlas(nullptr, std::string("tag_english_atlas")));
}

TEST_F(ToolUtilsTest, GameToolUtilLoadsAndCachesWindowTemplates) {
  auto card = GameToolUtil::findPrefabs("Card");
  ASSERT_NE(card, nullptr);
  // The same pointer as before: the second call is answered from prefabsDic.
  EXPECT_EQ(GameToolUtil::findPrefabs("Card"), card);
  EXPECT_EQ(GameToolUtil::prefabsDic.size(), 1u);
  EXPECT_EQ(GameToolUtil::findPrefabs("Missing"), nullptr);
  // A name without files is not stored, so the cache still holds Card alone.
  EXPECT_EQ(GameToolUtil::prefabsDic.size(), 1u);
  EXPECT_EQ(eval("return GameToolUtil.loadGameObject('Card').name"), "Card(Clone)");
  // Compares the screen's height to width with that of 750 x 1334: 2340 / 1080 is 2.167, 1334 /
  // 750 is 1.779, and the first divided by the second is 1.218.
  EXPECT_NEAR(GameToolUtil::getTimes(1080, 2340), 1.218, 0.001);
  EXPECT_NEAR(GameToolUtil::getTimes(750, 1334), 1.0, 1e-9);
  // A width of zero gives 0, so callers never see the result of a division by zero.
  EXPECT_EQ(GameToolUtil::getTimes(0, 1334), 0);
}

}  // namespace
}  // namespace lifeshell::testing
