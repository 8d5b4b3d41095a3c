/*
 * Parses JSON object templates, instantiates them and checks that the copies are complete before
 * any component wakes up. Link does the observing: its awake writes its label and the objects it
 * refers to into a journal, so a field or reference set too late would appear as a missing value.
 * The fixture registers Link by name before each test, because templates and copies create
 * components through the registry. The last test copies a live object tree and checks which
 * references are redirected into the copy.
 */
#include "platform/engine/object_template.h"
#include "platform/log/log.h"
#include "recorder.h"

#include <gtest/gtest.h>

using namespace platform;

namespace {

// Notes what it sees when it wakes up, to show that fields and references are set first.
struct Link : Component {
  std::string label;
  int count = 0;
  Weak<SceneObject> target;
  Weak<Link> peer;
  std::vector<std::string>* seen = nullptr;
  // Static because templates create Link by its registered name, which leaves the test no moment
  // to give an instance its journal before awake runs.
  inline static std::vector<std::string>* journal = nullptr;

 protected:
  // Writes name:label:target path:peer name, with "-" for a reference that is not set.
  void awake() override {
    if (journal)
      journal->push_back(sceneObject().name() + ":" + label + ":" +
                         (target ? target->path() : std::string("-")) + ":" +
                         (peer ? peer->sceneObject().name() : std::string("-")));
  }
};

// A reference is a path below the template's own root, such as "Server/Inner". "peer" also names
// an object, but its field refers to a Link, so it resolves to the Link component on "Common". The
// root refers to children listed after it, so references can be filled in only once the tree
// exists.
const char* kTemplate = R"({
  "name": "LuaManager",
  "transform": { "position": [1, 2, 3], "scale": [2, 2, 2] },
  "components": [ { "type": "Link",
                    "fields": { "label": "root", "count": 7, "target": { "ref": "Server/Inner" },
                                "peer": { "ref": "Common" } } } ],
  "children": [
    { "name": "Server", "children": [ { "name": "Inner",
        "components": [ { "type": "Link", "fields": { "label": "inner", "target": { "ref": "" } } } ] } ] },
    { "name": "Common", "components": [ { "type": "Link", "fields": { "label": "common" } } ] },
    { "name": "Sleeping", "active": false,
      "components": [ { "type": "Link", "enabled": false, "fields": { "label": "sleeping" } } ] }
  ]
})";

struct TemplateTest : ::testing::Test {
  Engine engine;
  std::vector<std::string> journal;
  void SetUp() override {
    Link::journal = &journal;
    engine.registry().add<Link>("Link").field("label", &Link::label).field("count", &Link::count)
        .field("target", &Link::target).field("peer", &Link::peer);
  }
  // The static pointer would otherwise outlive the journal it points to, which belongs to this
  // fixture.
  void TearDown() override { Link::journal = nullptr; }
};

}  // namespace

TEST_F(TemplateTest, InstantiatesADeepCopyNamedClone) {
  std::string error;
  auto t = ObjectTemplate::parse(kTemplate, &error);
  ASSERT_TRUE(t) << error;
  EXPECT_EQ(t->name(), "LuaManager");

  SceneObject* parent = engine.createObject("Root");
  // The expected journal runs from the parent down, in the order of the text: the root, Inner,
  // then Common. Server has no component and writes nothing.
  SceneObject* a = engine.instantiate(*t, parent);
  EXPECT_EQ(a->name(), "LuaManager(Clone)");
  EXPECT_EQ(a->parent(), parent);
  EXPECT_EQ(a->localPosition(), (Vector3{1, 2, 3}));
  EXPECT_EQ(a->localScale(), (Vector3{2, 2, 2}));
  ASSERT_NE(a->find("Server/Inner"), nullptr);
  EXPECT_EQ(a->getComponent<Link>()->count, 7);
  // Awake ran once every object was in place and had its fields; the inactive child waits.
  EXPECT_EQ(journal, (std::vector<std::string>{
                         "LuaManager(Clone):root:Root/LuaManager(Clone)/Server/Inner:Common",
                         "Inner:inner:Root/LuaManager(Clone):-", "Common:common:-:-"}));

  // A second copy refers to its own objects.
  SceneObject* b = engine.instantiate(*t);
  // Had references been resolved once for the template, both copies would point to the same Inner.
  EXPECT_EQ(b->getComponent<Link>()->target.get(), b->find("Server/Inner"));
  EXPECT_NE(b->find("Server/Inner"), a->find("Server/Inner"));

  SceneObject* sleeping = a->findChild("Sleeping");
  ASSERT_NE(sleeping, nullptr);
  EXPECT_FALSE(sleeping->activeSelf());
  EXPECT_FALSE(sleeping->getComponent<Link>()->enabled());
  journal.clear();
  // Awake depends on the object being active, not on the component being enabled: this Link is
  // still disabled and wakes up all the same.
  sleeping->setActive(true);
  EXPECT_EQ(journal, (std::vector<std::string>{"Sleeping:sleeping:-:-"}));
}

// One bad entry does not stop the rest. The unknown component is left out, the bad reference stays
// empty and the wrong label is refused, but the Link is created and its count becomes 2.
TEST_F(TemplateTest, UnknownTypesAndBrokenReferencesAreWarnedAndSkipped) {
  auto t = ObjectTemplate::parse(R"({"name":"T","components":[{"type":"Missing"},
      {"type":"Link","fields":{"target":{"ref":"No/Such"},"label":5,"count":2}}]})");
  ASSERT_TRUE(t);
  // Capturing starts after parsing, so the warnings checked below come from instantiation; parsing
  // accepts unknown types and unresolved paths.
  log::Capture capture;
  SceneObject* go = engine.instantiate(*t);
  EXPECT_TRUE(capture.contains(log::Level::Warning, "template \"T\": unknown component type \"Missing\""));
  EXPECT_TRUE(capture.contains(log::Level::Warning, "template \"T\": no object at \"No/Such\""));
  EXPECT_TRUE(capture.contains(log::Level::Warning, "component \"Link\": wrong value for field \"label\""));
  Link* link = go->getComponent<Link>();
  ASSERT_NE(link, nullptr);
  EXPECT_EQ(link->count, 2);
  EXPECT_FALSE(link->target);
}

TEST_F(TemplateTest, RejectsMalformedTemplates) {
  // Among the refused inputs, "a/b" fails because a slash separates the parts of a path, and a
  // position fails with two numbers instead of three.
  for (const char* bad : {"", "[1]", "{}", R"({"name":1})", R"({"name":"a/b"})",
                          R"({"name":"a","children":{}})", R"({"name":"a","components":[{"fields":{}}]})",
                          R"({"name":"a","transform":{"position":[1,2]}})",
                          R"({"name":"a","active":"yes"})"}) {
    // A fresh string for each input, so that a message left by the previous one cannot hide a
    // missing message.
    std::string error;
    EXPECT_FALSE(ObjectTemplate::parse(bad, &error)) << bad;
    EXPECT_FALSE(error.empty()) << bad;
  }
  std::string error;
  EXPECT_FALSE(ObjectTemplate::loadFile("/nonexistent/template.json", &error));
  // The message has to name the file, so that a failed load can be traced.
  EXPECT_NE(error.find("/nonexistent/template.json"), std::string::npos);
}

TEST_F(TemplateTest, CopiesOfLiveObjectsRemapInnerReferences) {
  SceneObject* outside = engine.createObject("Outside");
  SceneObject* original = engine.createObject("Cell");
  SceneObject* label = engine.createObject("Label", original);
  Link* link = original->addComponent<Link>();
  link->label = "cell";
  link->target = label;    // inside the copied tree
  link->peer = outside->addComponent<Link>();  // outside it
  original->addComponent<enginetest::Recorder>();  // not registered: left out
  original->setLocalPosition({4, 0, 0});

  log::Capture capture;
  SceneObject* parent = engine.createObject("Grid");
  SceneObject* copy = engine.instantiate(*original, parent);
  EXPECT_EQ(copy->name(), "Cell(Clone)");
  EXPECT_EQ(copy->parent(), parent);
  EXPECT_EQ(copy->localPosition(), (Vector3{4, 0, 0}));
  Link* copied = copy->getComponent<Link>();
  ASSERT_NE(copied, nullptr);
  EXPECT_NE(copied, link);
  EXPECT_EQ(copied->label, "cell");
  // The original's target lies inside the copied tree, so the copy points to its own Label. The
  // peer lies outside and is shared by both.
  EXPECT_EQ(copied->target.get(), copy->findChild("Label"));
  EXPECT_EQ(copied->peer.get(), link->peer.get());
  // A component can be copied only if its type is registered; the others are left out with a
  // warning, and the copy itself still succeeds.
  EXPECT_EQ(copy->getComponent<enginetest::Recorder>(), nullptr);
  EXPECT_TRUE(capture.containsPart("is not registered and is not copied"));
}
