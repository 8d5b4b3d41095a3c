// Toolkit: the bit operations and byte arrays against computed values and bad requests, the
// fixed sizes of message bodies, texts, ray casts, destroyed objects, time stamps and the click
// targets it makes of plain objects.
#include "util_fixture.h"

#include <chrono>

#include <gmock/gmock.h>

#include "platform/ui/controls.h"
#include "ui/dialog_widgets.h"
#include "util/toolkit.h"

namespace lifeshell::testing {
namespace {

// Adds nothing of its own; it gives these tests the fixture's engine and eval.
class ToolkitTest : public UtilFixture {};

TEST_F(ToolkitTest, BitOperationsWorkOn32BitIntegers) {
  struct Case {
    const char* call;
    const char* value;
  };
  // Script integers have 64 bits, so arguments are cut to 32 and the result is read as signed.
  // 0x80000000 becomes -2147483648, and with bit 0 set -2147483647. In the last row 5 | 2 is 7,
  // whose complement is -8.
  const Case cases[] = {
      {"Toolkit.Or(0x0F, 0xF0)", "255"},
      {"Toolkit.And(0xFF, 0x3C)", "60"},
      {"Toolkit.Not(0)", "-1"},
      {"Toolkit.Not(0x7FFFFFFF)", "-2147483648"},
      {"Toolkit.Or(0x80000000, 1)", "-2147483647"},  // the top bit is the sign
      {"Toolkit.And(-1, 0xFFFFFFFF)", "-1"},
      {"Toolkit.And(0x100000001, 3)", "1"},  // bits above 32 are dropped
      {"Toolkit.Not(Toolkit.Or(5, 2))", "-8"},
  };
  for (const Case& c : cases) EXPECT_EQ(eval(std::string("return ") + c.call), c.value) << c.call;
}

TEST_F(ToolkitTest, ByteArraysAreCopiedInsideTheirBoundsOnly) {
  struct Case {
    const char* code;
    const char* result;
  };
  // A byte array is a script string, which cannot be changed, so the result is returned. Copy
  // writes the first text over the start of the second and keeps the rest. Copys starts at the
  // length of its third argument, whose content does not matter: 'qq' means index 2. Copying
  // nothing to the very end is allowed.
  const Case cases[] = {
      {"return #Toolkit.NewBytes(4) .. ' ' .. string.byte(Toolkit.NewBytes(4), 4)", "4 0"},
      {"return #Toolkit.NewBytes(0)", "0"},
      {"return Toolkit.Copy('ab', 'wxyz')", "abyz"},
      {"return Toolkit.Copy('abcd', 'wxyz')", "abcd"},
      {"return Toolkit.Copys('ab', 'wxyz', 'q')", "wabz"},   // from the length of `off`
      {"return Toolkit.Copys('ab', 'wxyz', 'qq')", "wxab"},
      {"return Toolkit.Copys('', 'wxyz', 'qqqq')", "wxyz"},
  };
  for (const Case& c : cases) EXPECT_EQ(eval(c.code), c.result) << c.code;

  // The third length is one byte past 16 MiB. In the Copys calls 3 + 2 is more than 4, and a start
  // of 5 already lies behind the end.
  const char* refused[] = {
      "Toolkit.NewBytes(-1)", "Toolkit.NewBytes(1 << 40)", "Toolkit.NewBytes(16 * 1024 * 1024 + 1)",
      "Toolkit.Copy('abcde', 'wxyz')", "Toolkit.Copys('ab', 'wxyz', 'qqq')", "Toolkit.Copys('a', 'wxyz', 'qqqqq')",
  };
  for (const char* call : refused) {
    // A refused request raises a script error, so pcall is needed to see it without ending the
    // chunk.
    EXPECT_EQ(eval(std::string("local ok, e = pcall(function() return ") + call + " end) return tostring(ok)"), "false")
        << call;
  }
  EXPECT_THAT(eval("local ok, e = pcall(Toolkit.NewBytes, -1) return e"),
              ::testing::HasSubstr("NewBytes: the length -1 is negative"));
  std::string why;
  // From C++ the same refusal is an empty result with the reason in why, and nothing is thrown.
  EXPECT_FALSE(Toolkit::Copys("ab", "wxyz", "qqq", &why));
  EXPECT_EQ(why, "Copys: 2 bytes from index 3 do not fit into 4 bytes");
}

TEST(ToolkitSizes, OnlyBodiesOfIntAndBoolFieldsHaveAFixedSize) {
  // There is no fixture here, so the log is captured by hand. It has to exist before the first
  // refused name is asked for.
  platform::log::Capture log;
  EXPECT_EQ(Toolkit::SizeOf("LoginSm"), 4);
  EXPECT_EQ(Toolkit::SizeOf("OtherLoginSm"), 4);
  EXPECT_EQ(Toolkit::SizeOf("GiveBackFoodSm"), 8);
  // Unknown names, plain types and the empty name get the same answer as a body of varying size:
  // -1 and a log line, so a caller must check before using the size.
  for (const char* other : {"LoginCm", "GiveBackFoodCm", "DepositSm", "Product", "FeedFoodSm", "int", ""}) {
    EXPECT_EQ(Toolkit::SizeOf(other), -1) << other;
    EXPECT_TRUE(log.containsPart(std::string("SizeOf: ") + other + " is not a message body of a fixed size"));
  }
  // The vectors are compared in order, so a body added to the list, or moved within it, has to be
  // changed here too.
  const std::vector<std::pair<std::string, int>> known = {{"LoginSm", 4}, {"OtherLoginSm", 4}, {"GiveBackFoodSm", 8}};
  EXPECT_EQ(Toolkit::FixedSizeBodies(), known);
}

TEST_F(ToolkitTest, TextsSplitReplaceAndCompare) {
  using Pieces = std::vector<std::string>;
  // Each character of the second argument separates on its own; the two are not looked for as one
  // text.
  EXPECT_EQ(Toolkit::GetStringSplit("a,b;c", ",;"), (Pieces{"a", "b", "c"}));
  // Pieces between neighbouring separators and after the last one are kept empty, so the position
  // of a piece can be relied on.
  EXPECT_EQ(Toolkit::GetStringSplit("a,,b,", ","), (Pieces{"a", "", "b", ""}));
  // Separators are whole characters, not bytes. The first one takes three bytes in UTF-8, and
  // splitting at each byte would add two empty pieces.
  EXPECT_EQ(Toolkit::GetStringSplit("苹果、面包|水", "、|"), (Pieces{"苹果", "面包", "水"}));
  EXPECT_EQ(Toolkit::GetStringSplit("a b,c", ""), (Pieces{"a b,c"}));  // no separators: one piece
  EXPECT_EQ(Toolkit::GetStringSplit("", ","), (Pieces{""}));
  EXPECT_EQ(eval("return table.concat(Toolkit.GetStringSplit('1_2_3', '_'), '+')"), "1+2+3");

  EXPECT_EQ(eval("return Toolkit.Replace('a-b-c', '-', '+')"), "a+b+c");
  // An empty text would match at any position, so it is refused with a script error.
  EXPECT_THAT(eval("return select(2, pcall(Toolkit.Replace, 'abc', '', 'x'))"),
              ::testing::HasSubstr("Replace: the text to replace is empty"));
  // Letters outside ASCII keep their case, so the Ä stays as it is.
  EXPECT_EQ(eval("return Toolkit.ToLower('Hello ÄB 学')"), "hello Äb 学");
  EXPECT_EQ(eval("return tostring(Toolkit.StringContains('garden', 'rde'))"), "true");
  EXPECT_EQ(eval("return tostring(Toolkit.Equals('a', 'A'))"), "false");
  // The answer is a boolean for equal or not, without an order between the texts.
  EXPECT_EQ(eval("return tostring(Toolkit.CompareTo('abc', 'abc'))"), "true");
  EXPECT_EQ(eval("return tostring(Toolkit.CompareTo('abc', 'abd'))"), "false");
  EXPECT_EQ(eval("local v = Toolkit.getVector3(3, 9) return v.x .. ' ' .. v.y"), "3.0 0.0");
  // The second vector changes x and y, while z stays 3.
  EXPECT_EQ(eval("local v = Toolkit.addVector3(Vector3(1, 2, 3), Vector2(10, 20)) return v.x .. ' ' .. v.y .. ' ' .. v.z"),
            "11.0 22.0 3.0");
  EXPECT_EQ(eval("return Toolkit.GetIntByEnum(WindowsDefine.WindowType.MainType)"), "3");
}

TEST_F(ToolkitTest, RaysNullObjectsTimeStampsAndTheDevice) {
  platform::SceneObject* wall = engine->createObject("Wall");
  // Ten units along the ray, so a length of 100 reaches the wall and one of 5 ends before it.
  wall->setLocalPosition({0, 0, 10});
  wall->addComponent("BoxCollider3D");
  EXPECT_EQ(eval("local hit, info = Toolkit.Raycast(Ray(Vector3(0, 0, 0), Vector3(0, 0, 1)), nil, 100)"
                 " return tostring(hit) .. ' ' .. info.sceneObject.name"),
            "true Wall");
  EXPECT_EQ(eval("return tostring(Toolkit.Raycast(Ray(Vector3(0, 0, 0), Vector3(0, 0, 1)), nil, 5))"), "false");

  // Kept in _G so that the script still holds its reference after the object is destroyed. IsNull
  // must then say true for a value that is not nil.
  EXPECT_EQ(eval("_G.wall = SceneObject.Find('Wall') return tostring(Toolkit.IsNull(_G.wall))"), "false");
  engine->destroyImmediate(wall);
  EXPECT_EQ(eval("return tostring(Toolkit.IsNull(_G.wall)) .. ' ' .. tostring(Toolkit.IsNull(nil))"), "true true");

  using namespace std::chrono;
  // The calls are bracketed by two readings of the same clock, as an exact value cannot be known.
  // The spare 1 in the upper limits allows for rounding.
  const auto before = duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
  const std::int64_t ms = Toolkit::GetTimeStamp(false);
  const std::int64_t s = Toolkit::GetTimeStamp(true);
  const auto after = duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
  EXPECT_GE(ms, before);
  EXPECT_LE(ms, after + 1);
  EXPECT_GE(s, before / 1000);
  EXPECT_LE(s, after / 1000 + 1);
  EXPECT_EQ(eval("return Toolkit.GetDeviceUniqueIdentifier()"), engine->application().deviceUniqueIdentifier());
}

TEST_F(ToolkitTest, AddClickMakesAPlainObjectClickableOnce) {
  platform::SceneObject* camera = engine->createObject("WindowCamera");
  // Clicks are sent through this component, so the camera object has to carry it before
  // input->click is used.
  auto* input = camera->addComponent<platform::ui::PointerInput>();
  platform::SceneObject* flower = engine->createObject("Flower");
  eval("_G.clicks = {} Toolkit.AddClick(SceneObject.Find('Flower'), function(go) table.insert(_G.clicks, go.name) end,"
       " Vector3(0, 5, 0), false) return 0");
  auto* trigger = flower->getComponent<platform::physics::BoxCollider>();
  ASSERT_NE(trigger, nullptr);
  EXPECT_TRUE(trigger->isTrigger);
  // The size is taken from the widget that AddClick put on the object, since nothing here gives
  // one.
  EXPECT_EQ(trigger->size, (platform::Vector3{100, 100, 1}));  // the widget's rectangle
  auto* body = flower->getComponent<platform::physics::Rigidbody>();
  ASSERT_NE(body, nullptr);
  EXPECT_FALSE(body->useGravity);
  auto* widget = flower->getComponent<platform::ui::Widget>();
  ASSERT_NE(widget, nullptr);
  EXPECT_TRUE(widget->autoResizeBoxCollider);
  auto* button = flower->getComponent<platform::ui::Button>();
  ASSERT_NE(button, nullptr);
  EXPECT_EQ(button->tweenTarget.get(), flower);

  // A second call adds nothing: the first callback stays the only one.
  eval("Toolkit.AddClick(SceneObject.Find('Flower'), function(go) table.insert(_G.clicks, 'again') end, Vector3(0, 0, 0), true)"
       " return 0");
  // Counted per type, because a repeated call could add a second component without any visible
  // change until the object is clicked.
  EXPECT_EQ(flower->getComponents<platform::ui::Button>().size(), 1u);
  EXPECT_EQ(flower->getComponents<platform::physics::BoxCollider>().size(), 1u);
  EXPECT_EQ(flower->getComponents<platform::ui::BoxCollider>().size(), 1u);
  ASSERT_TRUE(input->click(*flower));
  EXPECT_EQ(eval("return table.concat(_G.clicks, ',')"), "Flower");

  // Kept to the given box (boo): the trigger stays at its centre and size.
  platform::SceneObject* stone = engine->createObject("Stone");
  // The callback may be null; the colliders and the widget are still made.
  Toolkit::AddClick(stone, nullptr, {1, 2, 0}, true);
  EXPECT_EQ(stone->getComponent<platform::physics::BoxCollider>()->center, (platform::Vector3{1, 2, 0}));
  EXPECT_EQ(stone->getComponent<platform::ui::BoxCollider>()->center, (platform::Vector3{1, 2, 0}));
  // With resizing on, the widget would fit the box to its own rectangle again and the given centre
  // would be lost.
  EXPECT_FALSE(stone->getComponent<platform::ui::Widget>()->autoResizeBoxCollider);
}

TEST_F(ToolkitTest, AddDoubleClickCallsBackOnTheSecondClickOnly) {
  platform::SceneObject* camera = engine->createObject("WindowCamera");
  auto* input = camera->addComponent<platform::ui::PointerInput>();
  platform::SceneObject* baby = engine->createObject("Baby");
  eval("_G.clicks = {} Toolkit.AddDoubleClick(SceneObject.Find('Baby'), function(go) table.insert(_G.clicks, go.name) end,"
       " Vector3(0, 0, 0), false) return 0");
  // A double click uses this button type, where AddClick uses platform::ui::Button.
  ASSERT_NE(baby->getComponent<PUIButton>(), nullptr);
  ASSERT_TRUE(input->click(*baby));
  // One frame separates the clicks, so they are two events yet close enough to count as a pair.
  engine->runFrame();
  // The first click alone must not call back, not even after a frame has passed.
  EXPECT_EQ(eval("return #_G.clicks"), "0");
  ASSERT_TRUE(input->click(*baby));
  EXPECT_EQ(eval("return table.concat(_G.clicks, ',')"), "Baby");
  // Leaves time for a late callback, which would raise the count above one.
  for (int i = 0; i < 30; ++i) engine->runFrame();
  EXPECT_EQ(eval("return #_G.clicks"), "1");
}

}  // namespace
}  // namespace lifeshell::testing
