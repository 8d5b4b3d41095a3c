/*
 * Holds two pointer-driven components: one harvests fruits the pointer passes over, the other
 * drags its object sideways and lets it glide on after release. A harvest goes from a ray cast
 * through a sprite change and two tweens to a script call, and ends with the fruit hidden. Both
 * refuse to begin while a window outside their own list of permitted names is active. Harvesting
 * also needs a physics world, which has to be handed over through SetMiniGamePhysics first. The
 * server request for a harvest is a separate call that the pointer path does not make.
 */
#include "minigames/joyfulfruit.h"

#include <algorithm>
#include <cmath>
#include <string_view>

#include "core/main.h"
#include "core/script_call.h"
#include "net/http_models.h"
#include "net/http_msg_type.h"
#include "net/http_process.h"
#include "platform/engine/camera.h"
#include "platform/engine/engine.h"
#include "platform/engine/input.h"
#include "platform/engine/registry.h"
#include "platform/log/log.h"
#include "platform/physics/physics.h"
#include "platform/ui/tweens.h"
#include "platform/ui/widgets.h"
#include "sdk/notification_center.h"
#include "sound/sound_process.h"
#include "ui/windows_manager.h"

namespace lifeshell {

using platform::SceneObject;
using platform::Vector3;

namespace {

// Not owned: whoever sets the world must keep it alive, or set null before it goes. While it is
// null no fruit can be hit.
platform::physics::World* gPhysics = nullptr;

constexpr std::string_view kWindowRoot = "WindowsRoot/Camera/windows";

// Windows that may show over the room while the fruits are harvested.
constexpr std::string_view kRoomWindows[] = {"SplashUI", "GuideYardUI", "UpdateUI", "CommonUI",
                                             "SplashPanel", "TipsUI", "MainUI"};

bool containsAny(std::string_view name, const auto& fragments) {
  // Fragments match anywhere in the name, so "MainUI" also covers "MainUI(Clone)".
  return std::any_of(std::begin(fragments), std::end(fragments),
                     [&](const auto& f) { return name.find(f) != std::string_view::npos; });
}

// True when an active child of the window root has a name that contains none of `fragments`.
bool windowCovers(const platform::Engine& engine, const auto& fragments) {
  const SceneObject* root = engine.find(kWindowRoot);
  // Without a window root nothing counts as covering.
  if (!root) return false;
  return std::any_of(root->children().begin(), root->children().end(), [&](const SceneObject* child) {
    return child->activeSelf() && !containsAny(child->name(), fragments);
  });
}

// Appends the non-empty pieces between commas: "a,,b," adds "a" and "b". Existing entries of `out`
// stay, so a caller who wants a fresh list clears it first.
void splitInto(std::string_view text, std::vector<std::string>& out) {
  while (!text.empty()) {
    const std::size_t comma = text.find(',');
    const std::string_view piece = text.substr(0, comma);
    if (!piece.empty()) out.emplace_back(piece);
    // Needed to end the loop: npos + 1 wraps to 0, so the line below would remove nothing and the
    // last piece would be added forever.
    if (comma == std::string_view::npos) break;
    text.remove_prefix(comma + 1);
  }
}

SceneObject* grandparent(const SceneObject& o) { return o.parent() ? o.parent()->parent() : nullptr; }

}  // namespace

platform::physics::World* MiniGamePhysics() { return gPhysics; }
void SetMiniGamePhysics(platform::physics::World* world) { gPhysics = world; }

// --- Joyfulfruit ---

void Joyfulfruit::start() {
  const auto& app = engine().application();
  const float width = static_cast<float>(app.screenWidth());
  const float height = static_cast<float>(app.screenHeight());
  // Scales the screen to a width of 750 and compares its height with 1334. A 1536x2048 screen
  // gives 1000 / 1334, just under 0.75, and takes the other pair of limits; 1080x1920 gives almost
  // 1 and keeps the defaults. The width check avoids dividing by zero.
  if (width > 0 && (height * 750 / width) / 1334 < 0.75f) {
    leftX = -498;
    rightX = -1000;
  }
}

void Joyfulfruit::update() {
  const platform::Input& input = engine().input();
  // Touches take precedence, and the return below keeps the mouse branch from running in the same
  // frame. The first contact only records where it began; harvesting starts with a later move or,
  // for the mouse, with the next frame in which the button is held.
  if (input.touchCount() > 0) {
    const platform::Touch* touch = input.getTouch(0);
    if (touch->phase == platform::TouchPhase::Began) {
      beginX = touch->position.x;
      beginVector = sceneObject().localPosition();
    } else if (touch->phase == platform::TouchPhase::Moved) {
      isShouGuo(input.mousePosition());
    }
    return;
  }
  if (input.getMouseButtonDown(0)) {
    beginX = input.mousePosition().x;
    beginVector = sceneObject().localPosition();
  } else if (input.getMouseButton(0)) {
    isShouGuo(input.mousePosition());
  }
}

// Tries to harvest the fruit under a screen position and tells whether a new one was hit. The ray
// sees the fruit layer only and reaches no farther than kRayDistance.
bool Joyfulfruit::isShouGuo(Vector3 origin) {
  if (windowCovers(engine(), kRoomWindows)) return false;
  platform::Camera* camera = platform::Camera::main(engine());
  platform::physics::World* world = MiniGamePhysics();
  if (!camera || !world) return false;
  const auto hit = world->raycast(camera->screenPointToRay(origin),
                                  {.maxDistance = kRayDistance, .mask = platform::LayerMask::of(kFruitLayer)});
  SceneObject* fruit = hit ? hit->object.get() : nullptr;
  if (!fruit) return false;
  const std::string& name = fruit->name();
  // A name is handled once. Without this check a pointer resting on a fruit would start new tweens
  // every frame, since the sprite's changed name still contains "joyful_fruit".
  if (dictFruitDic.contains(name)) return false;
  dictFruitDic.emplace(name, name);
  TweenFruit(fruit);
  return true;
}

// Counts fruit1 up to fruit kFruitCount by their own active flag. A fruit that is still fading
// counts as showing until its tween ends.
int Joyfulfruit::ShowingFruits() const {
  int showing = 0;
  for (int i = 1; i <= kFruitCount; ++i)
    if (const SceneObject* fruit = sceneObject().find("Joyfulfruit/fruit" + std::to_string(i)); fruit && fruit->activeSelf())
      ++showing;
  return showing;
}

void Joyfulfruit::TweenFruit(SceneObject* go) {
  auto* sprite = go ? go->getComponent<platform::ui::Sprite>() : nullptr;
  if (!sprite || sprite->spriteName.find("joyful_fruit") == std::string::npos) return;
  // The countdown starts only while the full set is showing. Picked fruits stay active during
  // their tween, so a second quick pick can still see the full set; the flag keeps it from
  // scheduling ResetTime again.
  if (!enableCountdown && ShowingFruits() == kFruitCount) {
    platform::log::Error("enableCountdown");
    enableCountdown = true;
    invoke([this] { ResetTime(); }, 10, "ResetTime");
  }
  // Switches to the sprite whose name has a "b" added, so "joyful_fruit1" becomes
  // "joyful_fruit1b".
  sprite->spriteName += "b";
  go->setLocalScale({0.9f, 0.9f, 0.9f});
  const Vector3 at = go->localPosition();
  auto* rise = go->addComponent<platform::ui::PositionTween>();
  // The rise starts 5 above the fruit and ends 40 above it: from y 100 it runs from 105 to 140.
  // The fade has the same duration, so the end of the rise can stand for both.
  rise->from = at + Vector3{0, 5, 0};
  rise->to = at + Vector3{0, 40, 0};
  rise->duration = 1;
  rise->resetToBeginning();
  rise->playForward();
  auto* fade = go->addComponent<platform::ui::AlphaTween>();
  fade->from = 1;
  fade->to = 0;
  fade->duration = 1;
  fade->resetToBeginning();
  fade->setEnabled(true);
  SoundProcess::PlaySound("shouguo", 1, "", false);
  rise->onFinished.clear();
  // Weak references, because the component or the fruit may be gone when the tween ends. The
  // script call is made either way.
  rise->onFinished.add([self = platform::Weak<Joyfulfruit>(this), fruit = platform::Weak<SceneObject>(go)] {
    Main::CallLuaMng("CS2LuaUpdateTotalSset", "5");
    // Has to come before ComputeGuoFinish, which counts active fruits; otherwise the last fruit
    // would still count and the finish would not be noticed.
    if (SceneObject* f = fruit.get()) f->setActive(false);
    if (Joyfulfruit* j = self.get()) j->ComputeGuoFinish();
  });
}

// Runs after each fruit is hidden and acts only when none is left and MainUI is active. It then
// hides the Yuan object, looked up from two levels above this one.
void Joyfulfruit::ComputeGuoFinish() {
  if (ShowingFruits() != 0) return;
  SceneObject* main = WindowsManager::Instance ? WindowsManager::Instance->GetWindowObj("MainUI") : nullptr;
  if (!main || !main->activeSelf()) return;
  if (SceneObject* up = grandparent(sceneObject()))
    if (SceneObject* yuan = up->find("RoomView/RoomTexture/Yuan")) yuan->setActive(false);
}

void Joyfulfruit::ResetTime() {
  if (enableCountdown) enableCountdown = false;
}

// Posts the order code; the answer arrives later in OnHarvestGuo.
void Joyfulfruit::HarvestGuo(const std::string& orderCode) {
  DataForm form;
  form.AddField("orderCode", orderCode);
  HttpProcess::Post(HttpMsgType::HarvestGuo, std::move(form), HttpCallBack(&Joyfulfruit::OnHarvestGuo), nullptr,
                    false, false);
}

// Only reports problems: an empty reply is dropped silently, while an unreadable one and a refusal
// by the server are logged. No fruit state changes here.
void Joyfulfruit::OnHarvestGuo(const std::string& reply) {
  if (reply.empty()) return;
  std::string why;
  const auto envelope = BaseModelMap::Parse(reply, &why);
  if (!envelope) {
    platform::log::Errorf("HarvestGuo: the reply is not an envelope ({})", why);
    return;
  }
  if (!envelope->CheckCode())
    platform::log::Errorf("HarvestGuo: the server answered {}: {}", envelope->resultcode, envelope->message);
}

// --- HuaDongTest ---

void HuaDongTest::start() {
  // The scripts' list replaces the template's; without a Lua manager the template's stays. An
  // empty fragment would match every window name: empty pieces (and a nil list) are left out.
  if (Main::Instance && Main::Instance->luaMng.valid()) {
    ignoreUIList.clear();
    const std::optional<std::string> list =
        CallScriptForText(Main::Instance->luaMng, "the Lua manager", "GetStreetHuaDongList");
    splitInto(list ? std::string_view(*list) : std::string_view(), ignoreUIList);
  }

  EventManager::Instance().AddEventHandler(
      kEnableEvent,
      [self = platform::Weak<HuaDongTest>(this)] {
        // Dragging can be switched on by this event; the weak reference covers an event that
        // arrives after the component is gone.
        if (HuaDongTest* h = self.get()) h->enabledDrag = true;
      },
      kTypeName);
}

void HuaDongTest::onDestroy() { EventManager::Instance().RemoveEventHandlerByTag(kTypeName); }

// Forgets a drag or glide from before the object was disabled, so it does not resume with old
// pointer positions.
void HuaDongTest::onEnable() {
  isDown = false;
  Speed = 0;
  const Vector3 pointer = engine().input().mousePosition();
  prevMousePos = {pointer.x, pointer.y};
  startMousePosition = pointer;
}

// A second finger or a disabled drag ends the hold. HandleMouseInput is then skipped altogether,
// so a glide pauses with its Speed kept and continues once input is handled again.
void HuaDongTest::update() {
  if (enabledDrag && engine().input().touchCount() <= 1) HandleMouseInput();
  else isDown = false;
}

// Blocks a new drag when a window missing from ignoreUIList is active, or when the "des" panel is
// showing.
bool HuaDongTest::Covered() const {
  if (windowCovers(engine(), ignoreUIList)) return true;
  const SceneObject* up = grandparent(sceneObject());
  const SceneObject* des = up ? up->find("BottomPanel/des") : nullptr;
  return des && des->activeSelf();
}

// One frame of dragging or gliding: a press begins the hold, a held pointer sets Speed from its
// movement, a released one lets Speed decay, and the position then follows Speed within the
// boundaries.
void HuaDongTest::HandleMouseInput() {
  const platform::Input& input = engine().input();
  const Vector3 pointer = input.mousePosition();
  const float dt = static_cast<float>(engine().deltaTime());
  if (input.getMouseButtonDown(0)) {
    // A press on a covered scene also skips this frame's movement. Holding the button afterwards
    // does not start a drag, which needs a new press.
    if (Covered()) return;
    isDown = true;
    Speed = 0;
    prevMousePos = {pointer.x, pointer.y};
    startMousePosition = pointer;
  }
  if (isDown) {
    const platform::Camera* camera = platform::Camera::main(engine());
    // Both points are converted to world space, so the offset is in world units. In the frame of
    // the press they are equal and Speed becomes 0.
    offSet = camera ? camera->screenToWorldPoint(pointer) -
                          camera->screenToWorldPoint(Vector3{prevMousePos.x, prevMousePos.y, 0})
                    : Vector3{};
    prevMousePos = {pointer.x, pointer.y};
    // Skipped for a frame without duration, which would divide by zero; Speed then keeps its last
    // value.
    if (dt > 0) Speed = offSet.x / dt * SpeedRate;
  } else {
    // Raising the rate to the frame time makes the glide independent of the frame rate: with a
    // rate of 0.1, one second leaves a tenth of Speed, in however many frames. Decay alone would
    // only approach zero, hence the cut-off below 1.
    Speed *= std::pow(decelerationRate, dt);
    if (std::abs(Speed) < 1) Speed = 0;
  }
  Vector3 at = sceneObject().localPosition();
  // SpeedRate enters both here and in Speed, so a drag moves by its offset times the rate squared:
  // offset 0.5 at rate 2 moves 2 units. std::clamp requires yRightBoundary to be no greater than
  // xLeftBoundary.
  at.x = std::clamp(at.x + Speed * dt * SpeedRate, yRightBoundary, xLeftBoundary);
  at.z = 0;
  sceneObject().setLocalPosition(at);
  // Checked last, so the frame of the release still moves with the pointer and the decay begins in
  // the next one.
  if (input.getMouseButtonUp(0)) isDown = false;
}

// Joyfulfruit registers no fields, while the drag's limits, rates and window list can be set by
// name.
void RegisterMiniGames(platform::ComponentRegistry& registry) {
  registry.add<Joyfulfruit>(Joyfulfruit::kTypeName);
  registry.add<HuaDongTest>(HuaDongTest::kTypeName)
      .field("enabledDrag", &HuaDongTest::enabledDrag)
      .field("SpeedRate", &HuaDongTest::SpeedRate)
      .field("decelerationRate", &HuaDongTest::decelerationRate)
      .field("xLeftBoundary", &HuaDongTest::xLeftBoundary)
      .field("yRightBoundary", &HuaDongTest::yRightBoundary)
      .field("ignoreUIList", &HuaDongTest::ignoreUIList);
}

}  // namespace lifeshell
