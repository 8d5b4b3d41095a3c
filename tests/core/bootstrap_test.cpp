// GameManager and Main: start order, the reply pump, controller scripts, Lua manager calls and
// announcement marks.
#include "support/core_fixture.h"

#include "core/global_process.h"
#include "core/task_manager.h"

namespace lifeshell::testing {
namespace {

using Bootstrap = CoreFixture;

// Adding the component runs the whole startup, since the results are checked with no frame run in
// between. The hooks and the application version must therefore be set before addComponent.
TEST_F(Bootstrap, StartOrderCreatesTheServicesAndTheSession) {
  std::vector<std::string> order;
  GameManager::startup.serverUrl = [] { return std::string("http://api.example"); };
  GameManager::startup.createHttpProcess = [&](GameManager&, const std::string& url) {
    order.push_back("http " + url);
  };
  // The hook reads MainPlayer::it at the moment it is called, so the recorded text shows whether
  // the session already existed. Moving session creation behind the upload or net step would
  // change the string and fail the order check.
  GameManager::startup.createUploadData = [&](GameManager&) {
    order.push_back(MainPlayer::it ? "upload after session" : "upload before session");
  };
  GameManager::startup.createNetProcess = [&](GameManager&) {
    order.push_back(MainPlayer::it ? "net after session" : "net before session");
  };
  GameManager::startup.createSoundProcess = [&](GameManager&) { order.push_back("sound"); };
  engine->application().setVersion("2.3.4");
  platform::SceneObject* go = engine->createObject("GameManager");
  GameManager* gm = go->addComponent<GameManager>();
  EXPECT_EQ(GameManager::Instance, gm);
  EXPECT_EQ(order, (std::vector<std::string>{"http http://api.example", "upload after session", "net after session",
                                             "sound"}));
  ASSERT_NE(MainPlayer::it, nullptr);
  EXPECT_EQ(MainPlayer::it->CurVersion, "2.3.4");
  EXPECT_EQ(engine->application().targetFrameRate(), 60);
  EXPECT_TRUE(engine->application().keepScreenAwake());
  EXPECT_TRUE(go->persistent());
  // The digest is expected as 32 lower-case hex digits, so a change of letter case or a lost
  // leading zero in a byte would fail here.
  EXPECT_EQ(GameManager::GetMd5("abc"), "900150983cd24fb0d6963f7d28e17f72");
}

TEST_F(Bootstrap, RepliesAreDeliveredOneEveryThirdFrameInQueueOrder) {
  engine->createObject("GameManager")->addComponent<GameManager>();
  std::vector<std::string> seen;
  // Each reply is stamped with the frame that delivered it, so one comparison checks both order
  // and pacing.
  auto record = [&](const std::string& text) {
    seen.push_back(text + "@" + std::to_string(engine->frameCount()));
  };
  MessageFix& queue = MessageFix::GetInstance();
  queue.RecivedDeal({"/a", "first", HttpCallBack(record)});
  queue.RecivedDeal({"/b", "dropped", HttpCallBack()});  // no callback: dequeued and dropped
  queue.RecivedDeal({"/c", "second", HttpCallBack(record)});
  engine->runFrames(10);
  // The entry without a callback still uses up a delivery slot: "first" goes out on frame 0, "/b"
  // is taken on frame 3 and "second" follows on frame 6. If empty entries were skipped for free,
  // the result would be "second@3".
  EXPECT_EQ(seen, (std::vector<std::string>{"first@0", "second@6"}));
  EXPECT_EQ(queue.size(), 0u);
}

TEST_F(Bootstrap, KeyCClearsThePreferencesOnlyWhenTheDebugSettingAllowsIt) {
  engine->createObject("GameManager")->addComponent<GameManager>();
  prefs->setString("language", "English");
  engine->input().keyTap("c");
  engine->runFrames(3);
  EXPECT_EQ(prefs->getString("language"), "English");
  EXPECT_FALSE(log.contains("clear"));

  // The setting is switched on after the component has started, so it has to be read when the key
  // is handled and not cached at startup.
  GameManager::startup.clearPrefsOnKeyC = true;
  engine->input().keyTap("c");
  engine->runFrames(3);
  EXPECT_FALSE(prefs->hasKey("language"));
  // Three frames ran after the tap, yet one tap must clear and log just once.
  EXPECT_EQ(log.count("clear"), 1u);
}

TEST_F(Bootstrap, ControllerScriptsAreLoadedAndLinkedAndReachLaterComponents) {
  GameManager::startup.loadText = [](const std::string& label, const std::string& asset) -> std::optional<std::string> {
    if (asset != label + ".txt") return std::nullopt;
    return "kind = '" + label + "'";
  };
  addMain();
  GameManager* gm = engine->createObject("GameManager")->addComponent<GameManager>();
  gm->StartGame();
  platform::SceneObject* holder = engine->find("loadResource");
  ASSERT_NE(holder, nullptr);
  EXPECT_TRUE(holder->persistent());
  EXPECT_EQ(gm->animationController.get<std::string>("kind"), "Texts/AnimationController.lua");
  EXPECT_EQ(gm->eventTipManager.field("warehouseStore").get<std::string>("kind"), "Texts/WarehouseStore.lua");
  // Links are compared by identity: the controllers must share the same table, so that state
  // changed through one is seen through another.
  EXPECT_TRUE(gm->warehouseStore.field("animationController").sameAs(gm->animationController));
  // A controller gets no link to itself.
  EXPECT_FALSE(gm->animationController.field("animationController").valid());

  addScript("LuaManager(Clone)", "");
  // This component is created after StartGame, so it shows that the controllers are also put into
  // environments made later.
  LuaBehaviour* later = addScript("Window", "");
  EXPECT_TRUE(later->scriptEnv.field("eventTipManager").sameAs(gm->eventTipManager));
  EXPECT_TRUE(later->scriptEnv.field("warehouseStore").sameAs(gm->warehouseStore));
}

TEST_F(Bootstrap, LuaManagerCallsGoThroughOnePlace) {
  Main::CallLuaMng("showpopui", "too early");  // nothing at all before the manager exists
  EXPECT_TRUE(log.texts().empty());
  // Unlike CallLuaMng, the two-argument call does report that the manager is absent.
  Main::CallLuaMngTwo("AddPanel", "{}", nullptr);
  EXPECT_TRUE(log.containsPart("\"AddPanel\" of the Lua manager cannot be called"));

  addMain();
  platform::SceneObject* target = engine->createObject("Target");
  addScript("LuaManager(Clone)", R"(
    got = {}
    function showpopui(text) got[#got + 1] = 'pop:' .. text end
    function CS2LuaEventNotice(name, value, go) got[#got + 1] = name .. value .. tostring(go) end
    function AddPanel(json, t) got[#got + 1] = json .. t.name end
    function OpenPanel(name, anim) got[#got + 1] = name .. anim end
  )");
  Main::CallLuaMng("showpopui", "{\"a\":1}");
  Main::CallLuaMngTwo("AddPanel", "[1]", target);
  // A null object must reach Lua as nil, which tostring turns into the "nil" at the end of
  // "IsUILockedTruenil".
  Main::CallLuaMngThree("CS2LuaEventNotice", "IsUILocked", "True", nullptr);
  Main::Instance->OpenPanel("MainUI", 2);
  // The message from the early AddPanel call is still in the log, and the next check compares the
  // full list.
  log.clear();
  Main::CallLuaMng("OnGetTask", "{}");
  EXPECT_EQ(log.texts(), std::vector<std::string>{"the script function \"OnGetTask\" of the Lua manager is missing"});
  // The script's global got is read back through luaMng, so this also shows that the calls ran in
  // that component's environment. The number 2 must arrive as an integer to give "MainUI2".
  EXPECT_EQ(eval("local m = Main.Instance.luaMng return table.concat(m.got, ' ')"),
            "pop:{\"a\":1} [1]Target IsUILockedTruenil MainUI2");
}

TEST_F(Bootstrap, AnnouncementMarksLiveInThePreferences) {
  Main* main = addMain();
  EXPECT_FALSE(main->checkIsshowBillborad());  // nothing fetched yet
  // With no announcements fetched, marking must write no keys.
  main->markBillbroadData();
  EXPECT_TRUE(prefs->keys().empty());
  // The first time does not fit in 32 bits, so it has to survive the trip through preference text
  // in full.
  main->GonggaoDatas = std::vector<GonggaoData>{{.channel = 1, .updatetime = 1700000000123},
                                                {.channel = 2, .updatetime = 5}};
  EXPECT_TRUE(main->checkIsNewByChannel(1));   // nothing stored yet
  EXPECT_FALSE(main->checkIsNewByChannel(3));  // no announcement for that channel
  // One channel with news is enough for a true result; after marking, both channels are up to date
  // and it turns false.
  EXPECT_TRUE(main->checkIsshowBillborad());
  main->markBillbroadData();
  EXPECT_EQ(prefs->getString("billborad_1"), "1700000000123");
  EXPECT_FALSE(main->checkIsNewByChannel(1));
  EXPECT_FALSE(main->checkIsshowBillborad());
  prefs->setString("billborad_2", "garbage");  // an unreadable mark counts as never seen
  EXPECT_TRUE(main->checkIsNewByChannel(2));
}

TEST_F(Bootstrap, ScriptsRaiseMainEventAndReachTheSingletons) {
  Main* main = addMain();
  std::vector<std::string> raised;
  main->MainEvent.add([&](const std::string& text) { raised.push_back(text); });
  engine->createObject("GameManager")->addComponent<GameManager>();
  // MainEvent is called with a dot and then with a colon. The colon form passes Main.Instance as
  // an extra first argument, which must not end up as the text. The boolean needs tostring because
  // Lua cannot concatenate booleans.
  EXPECT_EQ(eval("Main.Instance.MainEvent('gonggaoIsClosed') Main.Instance:MainEvent('again') "
                 "return Main.Instance.payment .. TaskCode.Cold .. MainPlayer.it.city .. "
                 "tostring(GameManager.Instance.isPause) .. SEventType.loginOk"),
            "20010seafalse4");
  EXPECT_EQ(raised, (std::vector<std::string>{"gonggaoIsClosed", "again"}));
  EXPECT_EQ(eval("local json = require 'rapidjson' return json.encode({1})"), "[1]");
}

TEST_F(Bootstrap, SingletonComponentsByName) {
  platform::SceneObject* first = engine->createObject("Global");
  // Adding by name returns a base pointer, hence the cast; the name must match the type cast to.
  auto* global = static_cast<GlobalProcess*>(first->addComponent("GlobalProcess"));
  platform::SceneObject* second = engine->createObject("Global2");
  second->addComponent("GlobalProcess");  // a later one removes its own object
  engine->runFrame();
  EXPECT_EQ(GlobalProcess::Instance(), global);
  EXPECT_EQ(engine->find("Global2"), nullptr);
  auto* task = static_cast<TaskManager*>(engine->createObject("Tasks")->addComponent("TaskManager"));
  EXPECT_EQ(TaskManager::it, task);
  EXPECT_EQ(eval("return TaskManager.it.sceneObject.name .. tostring(GlobalProcess.Instance.isDebug)"), "Tasksfalse");
  // Destroying the owner must also reset the static pointer, or later callers would reach a dead
  // component.
  engine->destroy(&task->sceneObject());
  engine->runFrame();
  EXPECT_EQ(TaskManager::it, nullptr);
}

}  // namespace
}  // namespace lifeshell::testing
