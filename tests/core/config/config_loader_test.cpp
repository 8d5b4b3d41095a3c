/*
 * Looks up texts, account names and module properties in packages written for the test, and
 * switches the language between lookups. TextShell writes the tables to a temporary directory,
 * bundles them and resets the loader, so the next ConfigLoader::It() works from these packages. A
 * lookup goes to the table of the language that LanguageProcess reports, which comes from the
 * prefs the shell plugs in. The loader, the prefs pointer and accountSource are static and shared
 * by the tests, so each test builds its shell before it touches them and the destructor clears
 * them.
 */
#include "core/config_loader.h"

#include <gtest/gtest.h>

#include "support/update_fixture.h"
#include "i18n/language_process.h"
#include "platform/ui/widgets.h"
#include "sdk/app_util.h"

namespace {

using namespace updatetest;
using lifeshell::ConfigLoader;
using lifeshell::LanguageProcess;
namespace pl = platform::log;

// Text tables, the list of tables and a module file, built into packages.
struct TextShell : Shell {
  // The directory content lives only as long as this constructor; the tests read the bundled
  // output. The order matters: bundle first, then restart, then the prefs, with Reset last, so
  // that no loader made before the packages were in place survives.
  TextShell() {
    TempDir content;
    const auto c = content.path();
    auto table = [&](const std::string& name, const std::string& json) {
      writeFile(c / "Texts" / name / "package.txt", "root: Texts\n");
      writeFile(c / "Texts" / name / (name + ".json"), json);
    };
    // The string is raw, so the JSON parser handles the escapes: \n in "shout" becomes a real line
    // break, while \\n in "lines" becomes a backslash and an n. Other entries cover a repeated
    // name, an empty name and an empty value.
    table("chinese_config", R"({"data":[
      {"name":"greet","value":"你好，世界！","location":"1,2","fontsize":"20"},
      {"name":"shout","value":"快跑！\n别停！"},
      {"name":"lines","value":"one\\ntwo\\n"},
      {"name":"Load_tip_1","value":"tip，one"},
      {"name":"","value":"nameless"},
      {"name":"dup","value":"first"},
      {"name":"Load_tip_2","value":"tip two"},
      {"name":"dup","value":"second"},
      {"name":"accountTypeName1","value":"游客"},
      {"name":"accountTypeName2","value":""},
      {"name":"accountTypeName4","value":"Facebook"},
      {"name":"ErrorCode_1001","value":"金币不足"},
      {"name":"goods_name_7","value":"铲子"},
      {"name":"goods_desc_7","value":"挖土"},
      {"name":"Commm_tip_01","value":"提示"},
      {"name":"onlyChinese","value":"只有中文"}]})");
    // Leaves out onlyChinese, the one named Chinese entry without an English partner; GenJson has
    // to report exactly that one.
    table("english_config", R"({"data":[{"name":"greet","value":"Hello"},{"name":"shout","value":"Run"},
      {"name":"lines","value":"l"},{"name":"Load_tip_1","value":"t"},{"name":"dup","value":"d"},
      {"name":"Load_tip_2","value":"t2"},{"name":"accountTypeName1","value":"Guest"},
      {"name":"ErrorCode_1001","value":"No gold"},{"name":"goods_name_7","value":"Spade"},
      {"name":"goods_desc_7","value":"Digs"},{"name":"Commm_tip_01","value":"Tip"},
      {"name":"accountTypeName2","value":""},{"name":"accountTypeName4","value":"Facebook"}]})");
    // LoadConfig() without an argument goes by this list; value is the name of the table to load.
    table("system_config", R"({"data":[{"Index":0,"Name":"cn","ID":1,"value":"chinese_config"},
                                       {"Index":1,"Name":"en","ID":2,"value":"english_config"}]})");
    // Record 8 has no price and there is no record 9, which gives the two different lookup errors.
    table("goods", R"({"7":{"name":"spade","price":12},"8":{"name":"rake"}})");
    // Valid JSON, but the record is a string and not an object, so the module counts as failed to
    // load.
    table("broken", R"({"7":"not a record"})");
    bundle(c, packaged);
    restart();
    LanguageProcess::prefs = prefs.get();
    ConfigLoader::Reset();
  }
  // prefs is a bare pointer into the shell. This body runs before the members are destroyed, so
  // the pointer is cleared while its target still exists.
  ~TextShell() {
    ConfigLoader::Reset();
    LanguageProcess::prefs = nullptr;
    ConfigLoader::accountSource = nullptr;
  }
};

TEST(ConfigLoader, GetTextNormalisesAndRemovesEscapedLineBreaks) {
  TextShell shell;
  auto& loader = ConfigLoader::It();
  // The full-width comma turns into a comma and two spaces, the full-width exclamation mark into a
  // space, the mark and two spaces.
  EXPECT_EQ(loader.getText("greet"), "你好,  世界 !  ");
  // In front of a line break the mark gets no spaces, and the real line break stays.
  EXPECT_EQ(loader.getText("shout"), "快跑!\n别停 !  ");
  // Of two entries with one name, the later one wins.
  EXPECT_EQ(loader.getText("dup"), "second");
  EXPECT_EQ(loader.getText(lifeshell::TypeEnum::Commm_tip_01), "提示");
  // These three build the entry name from parts: ErrorCode_1001, goods_name_7 and goods_desc_7.
  EXPECT_EQ(loader.getErrorTip("1001"), "金币不足");
  EXPECT_EQ(loader.getNameText("goods", "7"), "铲子");
  EXPECT_EQ(loader.getModuleText("goods", "desc", 7), "挖土");
  EXPECT_EQ(loader.getText("missing"), std::nullopt);
  EXPECT_EQ(loader.getText(""), std::nullopt);  // the nameless entry was skipped

  // The raw stored value until the first getText removes the escaped line breaks for good.
  EXPECT_EQ(loader.getTextList("lines"), std::vector<std::string>{"one\\ntwo\\n"});
  EXPECT_EQ(loader.getText("lines"), "onetwo");
  EXPECT_EQ(loader.getTextList("lines"), std::vector<std::string>{"onetwo"});
  // The argument works as a prefix, and the values keep their full-width punctuation, unlike those
  // from getText.
  EXPECT_EQ(loader.getTextList("Load_tip_"), (std::vector<std::string>{"tip，one", "tip two"}));
  ASSERT_NE(loader.getOptionItem("greet"), nullptr);
  EXPECT_EQ(loader.getOptionItem("greet")->location, "1,2");
  EXPECT_EQ(loader.getOptionItem("nope"), nullptr);

  platform::SceneObject* object = shell.engine->createObject("label");
  auto* label = object->addComponent<platform::ui::Label>();
  loader.InitLabelText(object, "greet");
  EXPECT_EQ(label->text, "你好,  世界 !  ");
  // An unknown code empties the label; the text set just before must not stay on screen.
  loader.InitErrorTipText(object, "9999");
  EXPECT_EQ(label->text, "");
  loader.InitLabelModuleText(object, "goods", "name", "7");
  EXPECT_EQ(label->text, "铲子");
}

TEST(ConfigLoader, OneLanguageAtATimeUnlessTheListLoadsThemAll) {
  TextShell shell;
  auto& loader = ConfigLoader::It();
  // Loading by language replaces what was loaded: only english_config is left, its key being the
  // language name plus _config.
  loader.LoadConfig("english");
  EXPECT_EQ(loader.mModel.size(), 1u);
  EXPECT_TRUE(loader.mModel.count("english_config"));
  // The current language is still Chinese, whose table is gone.
  EXPECT_EQ(loader.getText("greet"), std::nullopt);
  EXPECT_TRUE(loader.getTextList("greet").empty());
  // Only the language changes here. The English table is already loaded, so the lookup works
  // without another load.
  LanguageProcess::SaveConfig("english");
  EXPECT_EQ(loader.getText("greet"), "Hello");
  EXPECT_EQ(loader.getText("onlyChinese"), std::nullopt);

  EXPECT_FALSE(loader.GenJson());  // needs both tables
  loader.LoadConfig();
  EXPECT_EQ(loader.mModel.size(), 2u);
  EXPECT_EQ(loader.mRoomModelConfig.data.size(), 2u);
  EXPECT_EQ(loader.mRoomModelConfig.data[1].Name, "en");
  // Writes the entries that Chinese has and English lacks. Fields absent from the source, here
  // location and fontsize, come out as empty strings.
  ASSERT_TRUE(loader.GenJson());
  EXPECT_EQ(readFile(shell.data / "new_chinese_config.txt"),
            R"({"data":[{"name":"onlyChinese","value":"只有中文","location":"","fontsize":""}]})");

  pl::Capture capture;
  // A failed load also drops the two tables loaded before, leaving no texts at all.
  loader.LoadConfig("klingon");
  EXPECT_TRUE(loader.mModel.empty());
  EXPECT_TRUE(capture.contains(pl::Level::Warning, "text table klingon_config is missing; no texts are loaded"));
}

TEST(ConfigLoader, AccountNamesSkipMissingAndEmptyTexts) {
  TextShell shell;
  auto& loader = ConfigLoader::It();
  // The keys are the numbers after accountTypeName. Number 2 has an empty text and number 3 has no
  // entry, so both are left out.
  EXPECT_EQ(loader.accountName, (std::map<std::string, std::string>{{"1", "游客"}, {"4", "Facebook"}}));
  EXPECT_EQ(loader.GetAccountName(), "");
  ConfigLoader::accountSource = [] { return 4; };
  EXPECT_EQ(loader.GetAccountName(), "Facebook");
  // Number 2 was left out of the map, so the answer is empty, as it is with no source set.
  ConfigLoader::accountSource = [] { return 2; };
  EXPECT_EQ(loader.GetAccountName(), "");
}

TEST(ConfigLoader, ModulePropertiesAndTheirLogLines) {
  TextShell shell;
  auto& loader = ConfigLoader::It();
  pl::Capture capture;
  EXPECT_EQ(loader.getModulePropValue("goods", "name", 7), "spade");
  // The JSON holds the number 12; properties are handed out as text.
  EXPECT_EQ(loader.getModulePropValue("goods", "price", 7), "12");
  // The record exists but the property doesn't, so the error names the property; for the absent
  // record 9 it names the id.
  EXPECT_EQ(loader.getModulePropValue("goods", "price", 8), std::nullopt);
  EXPECT_TRUE(capture.contains(pl::Level::Error, "未找到属性： price ，请确认json数据goods属性是否存在！"));
  EXPECT_EQ(loader.getModulePropValue("goods", "name", 9), std::nullopt);
  EXPECT_TRUE(capture.contains(pl::Level::Error, "未找到tuid： 9 ，请确认json数据goodstuid是否存在！"));
  EXPECT_EQ(loader.getModulePropValue("nothing", "name", 1), std::nullopt);
  EXPECT_TRUE(capture.contains(pl::Level::Error, "加载：nothing  失败！请确认其json数据是否存在！"));
  EXPECT_EQ(loader.getModulePropValue("broken", "name", 7), std::nullopt);
  EXPECT_TRUE(capture.contains(pl::Level::Error, "加载：broken  失败！请确认其json数据是否存在！"));
  // Only goods is kept. The two failed modules leave no entry behind.
  EXPECT_EQ(loader.ModuleConfigs.size(), 1u);
  loader.ResetConfigModules();
  EXPECT_TRUE(loader.ModuleConfigs.empty());
}

TEST(LanguageProcess, StoredLanguageSuffixesAndTests) {
  TextShell shell;
  EXPECT_EQ(LanguageProcess::getLanguage(), "chinese");
  EXPECT_EQ(LanguageProcess::GetLanguageSuffix(), "_ch");
  EXPECT_TRUE(LanguageProcess::isChinese());
  // With nothing stored, this leaves the default language in the prefs.
  LanguageProcess::LoadConfig();
  EXPECT_EQ(shell.prefs->getString("language"), "chinese");
  struct Case {
    const char* language;
    const char* suffix;
  };
  // The unknown language is stored and returned as given; only its suffix falls back to the
  // English one.
  const Case cases[] = {{"chinesetraditional", "_chtra"}, {"english", "_en"}, {"korean", "_ko"}, {"french", "_fr"},
                        {"russian", "_ru"},             {"japanese", "_ja"}, {"klingon", "_en"}};
  for (const Case& c : cases) {
    LanguageProcess::SaveConfig(c.language);
    EXPECT_EQ(LanguageProcess::getLanguage(), c.language);
    EXPECT_EQ(LanguageProcess::GetLanguageSuffix(), c.suffix) << c.language;
  }
  LanguageProcess::SaveConfig("english");
  EXPECT_TRUE(LanguageProcess::isEnglish());
  EXPECT_FALSE(LanguageProcess::isChinese());
  LanguageProcess::LoadConfig();
  EXPECT_EQ(LanguageProcess::language, "english");
  // An empty stored language reads as the default, not as an empty name.
  LanguageProcess::SaveConfig("");
  EXPECT_EQ(LanguageProcess::getLanguage(), "chinese");
  // A second call returns the component made by the first, so there is one persistent object.
  auto* created = LanguageProcess::Create(*shell.engine);
  EXPECT_EQ(LanguageProcess::Create(*shell.engine), created);
  EXPECT_TRUE(created->sceneObject().persistent());
  EXPECT_EQ(created->sceneObject().name(), "LanguageManager");
}

}  // namespace
