// Input (touches, mouse, keys), the screen, layers and masks, cameras and the drawn parts' state
// for scripts.
#include "platform/engine/engine.h"
#include "platform/engine/engine_lua_internal.h"
#include "platform/engine/object_lua.h"
#include "platform/engine/renderers.h"
#include "platform/log/log.h"

#include <cctype>
#include <string>
#include <vector>

namespace platform::lua {

namespace {

// Key names are lower case in the engine ("escape"); scripts may write "Escape".
std::string lowered(std::string s) {
  // The cast to unsigned char keeps std::tolower within its defined range for bytes above 127.
  for (char& c : s) c = char(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

// The closures registered here keep the engine's address and ask it for its input on each call, so
// a script reads the state of the current frame and not that of binding time.
void bindInput(lua_State* L, Engine& engine) {
  Engine* e = &engine;
  // Scripts can read a touch but not change it. rawPosition gives the point where the finger went
  // down, and phase comes out as an integer to compare with the TouchPhase constants. deltaTime
  // ignores the touch it is asked on and returns the engine's value at the moment of reading.
  Class<Touch>(L, "Touch")
      .readonlyField("fingerId", &Touch::fingerId)
      .readonlyField("position", &Touch::position)
      .readonlyField("deltaPosition", &Touch::deltaPosition)
      .readonlyField("rawPosition", &Touch::startPosition)
      .property("phase", [](const Touch& t) { return int(t.phase); })
      .readonlyField("tapCount", &Touch::tapCount)
      .property("deltaTime", [e](const Touch&) { return e->deltaTime(); });

  // The empty struct has no data or instances; it gives Class a distinct C++ type under which the
  // constants are registered.
  struct TouchPhases {};
  Class<TouchPhases>(L, "TouchPhase")
      .constant("Began", int(TouchPhase::Began))
      .constant("Moved", int(TouchPhase::Moved))
      .constant("Stationary", int(TouchPhase::Stationary))
      .constant("Ended", int(TouchPhase::Ended))
      .constant("Canceled", int(TouchPhase::Canceled));

  struct InputStatics {};
  // The lambda behind touches returns by value, so the list is a copy that later frames leave
  // alone. The three key functions lower the name first because the engine's lookup is exact:
  // "Escape" and "escape" find the same key.
  Class<InputStatics>(L, "Input")
      .staticProperty("touchCount", [e] { return e->input().touchCount(); })
      .staticProperty("touches", [e] { return e->input().touches(); })
      .staticProperty("touchSupported", [e] { return e->input().touchSupported(); })
      .staticProperty("multiTouchEnabled", [e] { return e->input().multiTouchEnabled(); },
                      [e](bool on) { e->input().setMultiTouchEnabled(on); })
      .staticProperty("mousePosition", [e] { return e->input().mousePosition(); })
      .staticProperty("anyKeyDown", [e] { return e->input().anyKeyDown(); })
      .function("GetTouch",
                [e](int index) {
                  // The index counts from 0, unlike Lua's own sequences: with two touches, 0 and 1
                  // are valid and 2 raises the error. Scripts should therefore stay below
                  // touchCount.
                  const Touch* t = e->input().getTouch(index);
                  if (!t) throw Error("touch index " + std::to_string(index) + " out of range");
                  // Returns a copy, since the pointer leads into a list that the next frame
                  // changes. A script that keeps the touch keeps a snapshot and must call GetTouch
                  // again to follow the finger.
                  return *t;
                })
      .function("GetMouseButton", [e](int b) { return e->input().getMouseButton(b); })
      .function("GetMouseButtonDown", [e](int b) { return e->input().getMouseButtonDown(b); })
      .function("GetMouseButtonUp", [e](int b) { return e->input().getMouseButtonUp(b); })
      .function("GetKey", [e](std::string key) { return e->input().getKey(lowered(key)); })
      .function("GetKeyDown", [e](std::string key) { return e->input().getKeyDown(lowered(key)); })
      .function("GetKeyUp", [e](std::string key) { return e->input().getKeyUp(lowered(key)); });
}

void bindScreen(lua_State* L, Engine& engine) {
  Engine* e = &engine;
  using O = Application::Orientation;
  struct Orientations {};
  // Landscape is a second name for LandscapeLeft: both have the same number, so a script that
  // reads the orientation back cannot tell which one was set.
  Class<Orientations>(L, "ScreenOrientation")
      .constant("Unknown", int(O::Unknown))
      .constant("Portrait", int(O::Portrait))
      .constant("PortraitUpsideDown", int(O::PortraitUpsideDown))
      .constant("LandscapeLeft", int(O::LandscapeLeft))
      .constant("Landscape", int(O::LandscapeLeft))
      .constant("LandscapeRight", int(O::LandscapeRight))
      .constant("AutoRotation", int(O::AutoRotation));
  struct ScreenStatics {};
  // Width, height and safeArea have no setter, so orientation is the one value here that a script
  // can write. It crosses as an integer in both directions.
  Class<ScreenStatics>(L, "Screen")
      .staticProperty("width", [e] { return e->application().screenWidth(); })
      .staticProperty("height", [e] { return e->application().screenHeight(); })
      .staticProperty("orientation", [e] { return int(e->application().orientation()); },
                      [e](int o) {
                        // The number is checked before the cast, so one outside the enum's ends
                        // raises a script error and leaves the orientation as it was. The test
                        // relies on Unknown being the lowest enumerator and AutoRotation the
                        // highest; a new one outside these two would be refused.
                        if (o < int(O::Unknown) || o > int(O::AutoRotation)) throw Error("not a screen orientation");
                        e->application().setOrientation(O(o));
                      })
      .staticProperty("safeArea", [e] {
        // The safe area is the whole screen, from the origin to its full width and height, with no
        // inset at the edges. It is worked out on each read, so it follows a change of screen
        // size.
        return Rectangle(0, 0, float(e->application().screenWidth()), float(e->application().screenHeight()));
      });
}

void bindLayers(lua_State* L, Engine& engine) {
  Engine* e = &engine;
  // Masks cross to scripts as long long because 32 unsigned bits do not fit a signed int. The way
  // back keeps the low 32 bits: a script that writes -1 sets all bits and reads 4294967295. A mask
  // made without an argument is 0 and holds no layer.
  Class<LayerMask>(L, "LayerMask")
      .factory([](std::optional<long long> bits) { return LayerMask{std::uint32_t(bits.value_or(0))}; })
      .property("value", [](const LayerMask& m) { return static_cast<long long>(m.value); },
                [](LayerMask& m, long long v) { m.value = std::uint32_t(v); })
      .function("NameToLayer", [e](std::string_view name) { return e->layers().nameToLayer(name); })
      .function("LayerToName", [e](int layer) { return e->layers().layerToName(layer); })
      .function("GetMask",
                [e](lua_State* S) {
                  // Works on the raw Lua state to take a variable number of arguments, where names
                  // and lists of names may be mixed: GetMask("A", {"B", "C"}) collects A, B and C
                  // in that order.
                  std::vector<std::string> names;
                  // The argument count is read once before the loop, so values that a conversion
                  // might push on the stack are not taken for further arguments.
                  for (int i = 1, n = lua_gettop(S); i <= n; ++i) {
                    if (lua_type(S, i) == LUA_TTABLE) {
                      for (const std::string& s : Stack<std::vector<std::string>>::get(S, i)) names.push_back(s);
                    } else {
                      names.push_back(Stack<std::string>::get(S, i));
                    }
                  }
                  // The result is a plain integer and not a LayerMask object, which is also the
                  // form that a camera's cullingMask takes.
                  return static_cast<long long>(e->layers().getMaskOf(names).value);
                })
      .metamethod("__eq", [](const LayerMask& a, const LayerMask& b) { return a == b; });
}

void bindCamera(lua_State* L, Engine& engine) {
  Engine* e = &engine;
  // The statics query the engine anew on each read, and allCamerasCount builds the full list just
  // to count it, so a script loop does better to keep the result. Entries given as field can be
  // written by scripts; aspect, the pixel sizes and the matrices have only a getter. cullingMask
  // is exchanged as an integer, with the same narrowing to 32 bits as LayerMask.value.
  Class<Camera>(L, "Camera")
      .base<Component>()
      .staticProperty("main", [e] { return Camera::main(*e); })
      .staticProperty("allCameras", [e] { return Camera::allCameras(*e); })
      .staticProperty("allCamerasCount", [e] { return int(Camera::allCameras(*e).size()); })
      .field("orthographic", &Camera::orthographic)
      .field("orthographicSize", &Camera::orthographicSize)
      .field("fieldOfView", &Camera::fieldOfView)
      .field("nearClipPlane", &Camera::nearClipPlane)
      .field("farClipPlane", &Camera::farClipPlane)
      .field("depth", &Camera::depth)
      .field("rect", &Camera::rect)
      .field("backgroundColor", &Camera::backgroundColor)
      .property("cullingMask", [](const Camera& c) { return static_cast<long long>(c.cullingMask.value); },
                [](Camera& c, long long v) { c.cullingMask = LayerMask{std::uint32_t(v)}; })
      .property("aspect", &Camera::aspect)
      .property("pixelRect", &Camera::pixelRect)
      .property("pixelWidth", &Camera::pixelWidth)
      .property("pixelHeight", &Camera::pixelHeight)
      .property("worldToCameraMatrix", &Camera::worldToCameraMatrix)
      .property("cameraToWorldMatrix", &Camera::cameraToWorldMatrix)
      .property("projectionMatrix", &Camera::projectionMatrix)
      .method("WorldToScreenPoint", &Camera::worldToScreenPoint)
      .method("ScreenToWorldPoint", &Camera::screenToWorldPoint)
      .method("WorldToViewportPoint", &Camera::worldToViewportPoint)
      .method("ViewportToWorldPoint", &Camera::viewportToWorldPoint)
      .method("ScreenToViewportPoint", &Camera::screenToViewportPoint)
      .method("ViewportToScreenPoint", &Camera::viewportToScreenPoint)
      .method("ScreenPointToRay", &Camera::screenPointToRay)
      .method("ViewportPointToRay", &Camera::viewportPointToRay);
}

// The built-in resources: the stand-in ships none (every asset comes from the packages), so a
// load finds nothing, says so, and gives nil; unloading unused assets is the Lua runtime's
// own collection.
void bindResources(lua_State* L) {
  struct Resources {};
  Class<Resources>(L, "Resources")
      .function("Load",
                [](std::string_view path) {
                  // A failed load is a warning and not an error, so the calling script runs on and
                  // must handle the nil itself.
                  log::Warningf("Resources.Load: no built-in resource \"{}\"", path);
                  return Nil{};
                })
      .function("UnloadUnusedAssets", [](lua_State* S) { lua_gc(S, LUA_GCCOLLECT, 0); });
}

void bindSceneParts(lua_State* L) {
  // Renderer is registered ahead of the two classes below that name it as their base. Its sorting
  // values and colour are open to scripts, while isVisible can only be read.
  Class<Renderer>(L, "Renderer")
      .base<Component>()
      .field("sortingOrder", &Renderer::sortingOrder)
      .field("sortingLayerName", &Renderer::sortingLayerName)
      .field("color", &Renderer::color)
      .property("isVisible", &Renderer::isVisible);
  Class<MeshRenderer>(L, "MeshRenderer")
      .base<Renderer>()
      .field("width", &MeshRenderer::width)
      .field("height", &MeshRenderer::height);
  Class<SpriteRenderer>(L, "SpriteRenderer")
      .base<Renderer>()
      .field("sprite", &SpriteRenderer::sprite)
      .field("flipX", &SpriteRenderer::flipX)
      .field("flipY", &SpriteRenderer::flipY);
  Class<Light>(L, "Light")
      .base<Component>()
      .property("type", [](const Light& l) { return int(l.type); }, [](Light& l, int t) { l.type = LightType(t); })
      .field("color", &Light::color)
      .field("intensity", &Light::intensity)
      .field("range", &Light::range)
      .field("spotAngle", &Light::spotAngle);
  // The settings are writable fields, but the playing state, time and particle count are
  // read-only: a script changes them through Play, Pause, Stop and Clear. Stop called without an
  // argument passes false for clear.
  Class<ParticleSystem>(L, "ParticleSystem")
      .base<Component>()
      .field("duration", &ParticleSystem::duration)
      .field("loop", &ParticleSystem::loop)
      .field("playOnAwake", &ParticleSystem::playOnAwake)
      .field("startColor", &ParticleSystem::startColor)
      .field("startSize", &ParticleSystem::startSize)
      .field("startSpeed", &ParticleSystem::startSpeed)
      .field("startLifetime", &ParticleSystem::startLifetime)
      .field("simulationSpeed", &ParticleSystem::simulationSpeed)
      .property("isPlaying", &ParticleSystem::isPlaying)
      .property("isPaused", &ParticleSystem::isPaused)
      .property("isStopped", &ParticleSystem::isStopped)
      .property("time", &ParticleSystem::time)
      .property("particleCount", &ParticleSystem::particleCount)
      .method("Play", &ParticleSystem::play)
      .method("Pause", &ParticleSystem::pause)
      .method("Stop", [](ParticleSystem& p, std::optional<bool> clear) { p.stop(clear.value_or(false)); })
      .method("Clear", &ParticleSystem::clear);
}

}  // namespace

// Runs the file's binders one after another on the same Lua state. The last two take no engine,
// because their functions work on the component they are called on or on the Lua state alone.
void bindInputAndCameras(lua_State* L, Engine& engine) {
  bindInput(L, engine);
  bindScreen(L, engine);
  bindLayers(L, engine);
  bindCamera(L, engine);
  bindSceneParts(L);
  bindResources(L);
}

}  // namespace platform::lua
