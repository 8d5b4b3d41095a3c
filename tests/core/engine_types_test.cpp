// The engine types of the binding surface as scripts use them through the script host: every
// operator and constructor once, pointer events and triggers reaching a script, a ray cast
// read from a script, and the errors bad arguments give.
#include "support/core_fixture.h"
#include "platform/engine/renderers.h"
#include "platform/physics/physics.h"
#include "platform/physics/physics_lua.h"

namespace lifeshell::testing {
namespace {

// Adds cameras, drawn parts and a physics world to the core fixture, both as components and as
// script bindings.
class EngineTypes : public CoreFixture {
 protected:
  EngineTypes() {
    // The pixel numbers expected below depend on this size; its centre is (540, 960).
    engine->application().setScreenSize(1080, 1920);
    platform::registerCamera(engine->registry());
    platform::registerSceneParts(engine->registry());
    world = std::make_unique<platform::physics::World>(*engine);
    world->registerComponents(engine->registry());
    // The binding captures a bare pointer, so the world has to outlive the scripts' use of it; the
    // fixture's member holds it for the whole test.
    scripts->addBindings([w = world.get()](lua_State* L) { platform::physics::bindPhysics(L, *w); });
  }

  // The start scene's UI camera: a world unit a pixel, the screen centre at the origin.
  platform::Camera* windowCamera() {
    platform::SceneObject* root = engine->createObject("WindowsRoot");
    platform::SceneObject* cam = engine->createObject("Camera", root);
    auto* camera = cam->addComponent<platform::Camera>();
    camera->orthographic = true;
    // Half the screen height of 1920, which makes one world unit one pixel. World (x, y) appears
    // at pixel (540 + x, 960 + y).
    camera->orthographicSize = 960;
    // The near plane lies behind the origin, so windows at z 0 are in view and rays through the
    // camera start at z -10.
    camera->nearClipPlane = -10;
    camera->farClipPlane = 10;
    return camera;
  }

  std::unique_ptr<platform::physics::World> world;
};

// The cases run in order in one scene, and some lean on earlier ones: RaycastAll counts the box
// that the Raycast case before it left behind.
TEST_F(EngineTypes, EveryTypeIsUsableFromAScript) {
  // Camera.main finds the camera by this tag; the cases that use it need it set beforehand.
  windowCamera()->sceneObject().setTag("MainCamera");
  // Some results worth working out: the alpha of red plus half blue is 1 + 0.5, not cut off at 1.
  // RoundToInt(2.5) goes to the even 2, which with the clamped 2 gives 4.0. Layers 0 and 5 make
  // the mask 1 + 32 = 33. The box of size 4 has its near face at z -2, 8 units from a ray starting
  // at -10. The frame count is -1 because no frame has run yet.
  struct Case {
    const char* code;
    // The result as printed text, so 3.0 and 3 differ: the first is a float, the second an
    // integer.
    const char* expected;
  } cases[] = {
      // vectors
      {"return Vector2(1, 2) + Vector2.one * 2 - Vector2.up", "(3.0, 3.0)"},
      {"return -Vector2(1, 2) / 2", "(-0.5, -1.0)"},
      {"return Vector2.Distance(Vector2.zero, Vector2(3, 4)) == 5 and Vector2(1, 2) == Vector2.New(1, 2)", "true"},
      {"return (Vector3(1, 0, 0) * 3).normalized + Vector3.Cross(Vector3.right, Vector3.up)", "(1.0, 0.0, 1.0)"},
      {"return Vector3.Angle(Vector3.forward, Vector3.up)", "90.0"},
      {"return Vector4(1, 2, 3, 4) * 2 - Vector4.one", "(1.0, 3.0, 5.0, 7.0)"},
      {"return -Vector4(1, 1, 1, 1) == Vector4(-1, -1, -1, -1)", "true"},
      // rotations
      {"local v = Quaternion.Euler(0, 90, 0) * Vector3.forward return string.format('%.3f %.3f', v.x, v.z + 0)", "1.000 0.000"},
      {"return Quaternion.Angle(Quaternion.identity, Quaternion.LookRotation(Vector3.right))", "90.0"},
      {"return string.format('%.2f', Quaternion.Slerp(Quaternion.identity, Quaternion.Euler(0, 90, 0), 0.5).eulerAngles.y)",
       "45.00"},
      // colours
      {"return Color.red + Color.blue * 0.5", "RGBA(1.000, 0.000, 0.500, 1.500)"},
      {"return Color.HSVToRGB(1 / 3, 1, 1)", "RGBA(0.000, 1.000, 0.000, 1.000)"},
      {"local h, s, v = Color.RGBToHSV(Color(0, 0, 1)) return string.format('%.3f %g %g', h, s, v)", "0.667 1 1"},
      {"local ok, c = ColorUtility.TryParseHtmlString('#FF8000') return tostring(ok) .. ColorUtility.ToHtmlStringRGB(c)", "trueFF8000"},
      {"return ColorUtility.TryParseHtmlString('nope')", "false"},
      {"return Color32(255, 0, 0, 128):ToColor().a > 0.5", "true"},
      // rays, bounds, rectangles, matrices
      {"return Ray(Vector3.zero, Vector3(0, 0, 5)):GetPoint(2)", "(0.0, 0.0, 2.0)"},
      {"local b = Bounds(Vector3.zero, Vector3.one * 2) b:Encapsulate(Vector3(3, 0, 0)) return b.max", "(3.0, 1.0, 1.0)"},
      {"local b = Bounds(Vector3(0, 0, 5), Vector3.one * 2) local hit, d = b:IntersectRay(Ray(Vector3.zero, Vector3.forward)) "
       "return tostring(hit) .. d",
       "true4.0"},
      {"return Rect(0, 0, 10, 20):Contains(Vector2(5, 5)) and Rect.MinMaxRect(1, 1, 3, 4).height", "3.0"},
      {"local m = Matrix4x4.TRS(Vector3(1, 2, 3), Quaternion.identity, Vector3.one * 2) "
       "return m:MultiplyPoint(Vector3.one) + m.inverse:MultiplyPoint(Vector3(3, 4, 5))",
       "(4.0, 5.0, 6.0)"},
      {"return (Matrix4x4.identity * Vector4(1, 2, 3, 1)).y + Matrix4x4.Scale(Vector3.one * 3).m11", "5.0"},
      {"return Matrix4x4.identity == Matrix4x4.identity * Matrix4x4.identity", "true"},
      // math functions, curves, clips, the list of ints
      {"return Mathf.Clamp(Mathf.Lerp(0, 10, 0.25) + Mathf.PI * 0, 0, 2) + Mathf.RoundToInt(2.5)", "4.0"},
      {"return Mathf.Max(1, 7, 3) + Mathf.Min(4, 2) + Mathf.Repeat(5, 3)", "11.0"},
      {"return AnimationCurve.Linear(0, 0, 1, 10):Evaluate(0.5)", "5.0"},
      {"local c = AnimationCurve(Keyframe(0, 1), Keyframe(1, 3)) c:AddKey(2, 0) return c.length .. ' ' .. c:Evaluate(5)", "3 0.0"},
      {"local clip = AnimationClip() clip.name = 'walk' clip.length = 2 return clip.name .. clip.length .. WrapMode.Loop", "walk2.02"},
      {"local l = System.Collections.Generic.List_int() l:Add(3) l:Add(1) l:Sort() return l.Count .. l:get_Item(0) .. #l",
       "212"},
      // time, input, screen, layers, cameras
      {"return Time.realtimeSinceStartup >= 0 and Time.frameCount", "-1"},
      {"return Input.touchCount .. ' ' .. tostring(Input.GetMouseButton(0)) .. ' ' .. TouchPhase.Ended", "0 false 3"},
      {"return Screen.width .. 'x' .. Screen.height .. ' ' .. Screen.orientation .. ScreenOrientation.LandscapeLeft",
       "1080x1920 13"},
      {"return LayerMask.NameToLayer('UI') .. ' ' .. LayerMask.GetMask('Default', 'UI') .. ' ' .. LayerMask.LayerToName(2)",
       "5 33 Ignore Raycast"},
      {"local go = SceneObject('L') go.layer = 8 go.tag = 'Player' return go.layer .. tostring(go:CompareTag('Player'))",
       "8true"},
      {"local c = Camera.main return c:WorldToScreenPoint(Vector3(0, 0, 0))", "(540.0, 960.0, 0.0)"},
      {"return tostring(Camera.main:ScreenPointToRay(Vector3(540, 960, 0)).direction) .. Camera.allCamerasCount",
       "(0.0, 0.0, 1.0)1"},
      // drawn parts, physics
      {"local go = SceneObject('P') local p = go:AddComponent('ParticleSystem') p:Stop() return tostring(p.isStopped)", "true"},
      {"local go = SceneObject('R') local r = go:AddComponent('SpriteRenderer') r.sortingOrder = 3 "
       "local l = go:AddComponent('Light') l.intensity = 2 return r.sortingOrder + l.intensity",
       "5.0"},
      {"local go = SceneObject('B') local b = go:AddComponent('BoxCollider3D') b.size = Vector3.one * 4 "
       "local hit, h = Physics.Raycast(Vector3(0, 0, -10), Vector3.forward) return tostring(hit) .. h.distance",
       "true8.0"},
      {"return #Physics.RaycastAll(Ray(Vector3(0, 0, -10), Vector3.forward), 100, Physics.AllLayers)", "1"},
      // built-in resources: none ship with the stand-in
      {"Resources.UnloadUnusedAssets() return Resources.Load('Textures/icon')", "nil"},
  };
  for (const Case& c : cases) {
    // Names the script in a failure message, since all cases share the checks below.
    SCOPED_TRACE(c.code);
    EXPECT_EQ(eval(c.code), c.expected);
  }
}

// Two kinds of bad input are kept apart: wrong types and indexes out of range raise a script
// error, while a ray without direction, with a negative length or with an empty mask returns
// false.
TEST_F(EngineTypes, BadArgumentsAreScriptErrorsWithTheLineAndBadRaysHitNothing) {
  struct Case {
    const char* code;
    const char* error;  // part of the logged error; null: no error
    // Null where an error is expected, as no value comes back then.
    const char* expected;
  } cases[] = {
      {"return Input.GetTouch(3)", "touch index 3 out of range", nullptr},
      {"local go = SceneObject('x') go.layer = 40", "layer 40 is not in 0-31", nullptr},
      {"return Physics.Raycast('north')", "bad argument", nullptr},
      {"return Matrix4x4.identity:GetColumn(7)", "column index out of range", nullptr},
      {"return Physics.Raycast(Vector3.zero, Vector3.zero)", nullptr, "false"},
      {"return Physics.Raycast(Vector3.zero, Vector3.forward, -1)", nullptr, "false"},
      {"return Physics.Raycast(Ray(Vector3.zero, Vector3.forward), 100, 0)", nullptr, "false"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.code);
    // Each error contains "test:1:", so without this a message from an earlier case could satisfy
    // the checks.
    log.clear();
    const std::string out = eval(c.code);
    if (c.error) {
      // What eval returns for a failed script, so the reason has to be read from the log.
      EXPECT_EQ(out, "<error>");
      EXPECT_TRUE(log.containsPart(c.error));
      // The chunk name and the line. Each script here is a single line, so the line is 1.
      EXPECT_TRUE(log.containsPart("test:1:"));
    } else {
      EXPECT_EQ(out, c.expected);
    }
  }
}

// Follows touches and overlaps from the engine to the functions of a script, which writes each
// call into a list. The one comparison at the end checks the calls, their order and that none
// comes twice.
TEST_F(EngineTypes, AWindowScriptHearsATouchOverItsColliderAndItsTriggers) {
  platform::Camera* camera = windowCamera();
  platform::SceneObject* windows = engine->createObject("windows", &camera->sceneObject());
  LuaBehaviour* window = addScript("ShopUI", R"(
    events = {}
    function onMouseEnter() events[#events + 1] = "enter" end
    function onMouseDown() events[#events + 1] = "down" end
    function onMouseUp() events[#events + 1] = "up" end
    function onMouseExit() events[#events + 1] = "exit" end
    function onTriggerEnter(other) events[#events + 1] = "trigger " .. other.sceneObject.name end
    function onTriggerExit(other) events[#events + 1] = "left " .. tostring(other) end
  )", windows);
  platform::SceneObject& go = window->sceneObject();
  // With the box size below, the window covers x from -50 to 250 and y from 150 to 250.
  go.setLocalPosition({100, 200, 0});
  auto* box = go.addComponent<platform::physics::BoxCollider>(*world);
  box->size = {300, 100, 1};

  // A point inside the box but away from its centre; it lands on pixel (690, 1180).
  const platform::Vector3 over = camera->worldToScreenPoint({150, 220, 0});
  // The first frame with the finger down gives both "enter" and "down".
  engine->input().touchDown(0, {over.x, over.y});
  engine->runFrame();
  // Lifted at the same place, still over the window, so the script hears "up" before "exit".
  engine->input().touchUp(0, {over.x, over.y});
  engine->input().touchDown(1, {0, 0});  // as finger 0 lifts, finger 1 becomes the pointer
  engine->runFrame();
  // Pixel (0, 0) is world (-540, -960), outside the box, so this release adds nothing to the list.
  engine->input().touchUp(1, {0, 0});
  engine->input().touchTap(2, {5, 5});  // the next press, away from the window
  engine->runFrames(3);

  // A coin falls into the window's trigger and is eaten.
  box->isTrigger = true;
  go.addComponent<platform::physics::Rigidbody>();
  platform::SceneObject* coin = engine->createObject("Coin");
  // The coin starts at the window's own position, so the two overlap from the first frame on.
  coin->setLocalPosition({100, 200, 0});
  coin->addComponent<platform::physics::SphereCollider>(*world)->radius = 5;
  engine->runFrame();
  // Destroying the coin ends the overlap, and the exit is reported afterwards, when there is no
  // object left to hand over. The script gets nil, which is why onTriggerExit prints other itself
  // and doesn't read its name.
  engine->destroy(coin);
  engine->runFrames(2);

  // events is a global of the script's own environment, read here as a list of strings. The result
  // is optional, so the test stops if the table can't be converted.
  auto list = window->scriptEnv.get<std::vector<std::string>>("events");
  ASSERT_TRUE(list);
  EXPECT_EQ(*list, (std::vector<std::string>{"enter", "down", "up", "exit", "trigger Coin", "left nil"}));
  // The log carries these names besides the calls recorded by the script.
  EXPECT_TRUE(log.containsPart("OnMouseDown"));
  EXPECT_TRUE(log.containsPart("OnMouseEnter"));
  EXPECT_TRUE(log.containsPart("OnMouseExit"));
}

// Takes a pixel through the camera into a ray and the ray into the physics world, all from the
// script; C++ only builds the scene and reads two strings back.
TEST_F(EngineTypes, AScriptCastsARayThroughTheCameraAndReadsTheHit) {
  windowCamera()->sceneObject().setTag("MainCamera");
  platform::SceneObject* target = engine->createObject("Target");
  target->setLocalPosition({0, 300, 0});
  // Layer 9 is bit 512 of a mask. GetMask() without names gives 0, so the first cast looks at this
  // layer alone. The second uses mask 1, which is layer 0, and passes the target by.
  target->setLayer(9);
  // Centred at (0, 300, 0) with a depth of 2, so the face towards the camera is at z -1.
  target->addComponent<platform::physics::BoxCollider>(*world)->size = {200, 200, 2};
  // Pixel (540, 1260) is world (0, 300), the middle of the target.
  LuaBehaviour* script = addScript("Caster", R"(
    function update()
      local ray = Camera.main:ScreenPointToRay(Vector3(540, 960 + 300, 0))
      local hit, info = Physics.Raycast(ray, 100, LayerMask.GetMask() + 512)
      result = string.format("%s %s %.3f %.3f", tostring(hit), info.collider.sceneObject.name, info.point.z, info.distance)
      missed = tostring(Physics.Raycast(ray, 100, 1))
    end
  )");
  // The casts are made in update(), so both strings exist only after a frame has run.
  engine->runFrames(2);
  // The ray starts on the near plane at z -10 and meets the face at -1, a distance of 9. If the
  // script fails before it sets the string, value_or turns the gap into a plain mismatch.
  EXPECT_EQ(script->scriptEnv.get<std::string>("result").value_or(""), "true Target -1.000 9.000");
  EXPECT_EQ(script->scriptEnv.get<std::string>("missed").value_or(""), "false");
}

}  // namespace
}  // namespace lifeshell::testing
