/*
 * Does the work behind the script helpers: byte arrays held in strings, body sizes, text splitting
 * and replacing, ray casts, time stamps and click targets. Byte array and replace requests that
 * cannot be honoured come back empty, with the reason in `error` when the caller passed one. The
 * two click functions share their steps: colliders and rigid body first, then the button, then the
 * widget that may resize those colliders, and last the handler.
 */
#include "util/toolkit.h"

#include <chrono>
#include <cmath>

#include "net/messages/base_model.h"
#include "net/messages/bodies.h"
#include "platform/engine/engine.h"
#include "platform/log/log.h"
#include "platform/physics/physics.h"
#include "platform/text/utf8.h"
#include "platform/ui/controls.h"
#include "ui/dialog_widgets.h"

namespace lifeshell {

namespace {

// `error` may be null, in which case the text is dropped. Callers still return their own empty
// result.
bool fail(std::string* error, std::string text) {
  if (error) *error = std::move(text);
  return false;
}

// Copies `scr` into `to` at `index` when it fits.
std::optional<std::string> copyAt(std::string_view scr, std::string to, std::size_t index, const char* what,
                                  std::string* error) {
  // The index is tested first because the sizes are unsigned: with an index past the end,
  // `to.size() - index` would wrap to a huge number and let the copy through. With 10 bytes and
  // index 8, 2 bytes fit and 3 are refused; an empty `scr` fits even at index 10.
  if (index > to.size() || scr.size() > to.size() - index) {
    fail(error, fmt::format("{}: {} bytes from index {} do not fit into {} bytes", what, scr.size(), index, to.size()));
    return std::nullopt;
  }
  // As many bytes are removed as are put in, so the result keeps the length of `to`.
  to.replace(index, scr.size(), scr);
  return to;
}

// The body's wire size when every field has a fixed size; nothing otherwise.
std::optional<int> fixedSize(const BaseModel& body) {
  // Two ints and a bool add up to 9. A body without fields has size 0, which is a valid answer and
  // differs from nothing.
  int size = 0;
  for (const FieldInfo& field : body.fields()) {
    if (field.kind == FieldKind::Int) size += 4;
    else if (field.kind == FieldKind::Bool) size += 1;
    else return std::nullopt;  // ids and texts carry their length; a product holds texts
  }
  return size;
}

}  // namespace

// The length stays signed until both checks have passed; cast earlier, -1 would become an enormous
// size. 0 gives an empty array, and exactly kMaxBytes is still allowed.
std::optional<std::string> Toolkit::NewBytes(std::int64_t length, std::string* error) {
  if (length < 0) {
    fail(error, fmt::format("NewBytes: the length {} is negative", length));
    return std::nullopt;
  }
  if (length > kMaxBytes) {
    fail(error, fmt::format("NewBytes: {} bytes are more than the {} a byte array may hold", length, kMaxBytes));
    return std::nullopt;
  }
  return std::string(static_cast<std::size_t>(length), '\0');
}

std::optional<std::string> Toolkit::Copy(std::string_view scr, std::string to, std::string* error) {
  return copyAt(scr, std::move(to), 0, "Copy", error);
}

std::optional<std::string> Toolkit::Copys(std::string_view scr, std::string to, std::string_view off, std::string* error) {
  // Only the length of `off` counts, not its bytes: a three-byte `off` starts the copy at index 3.
  return copyAt(scr, std::move(to), off.size(), "Copys", error);
}

int Toolkit::SizeOf(std::string_view type) {
  // An unknown name and a body with a field of variable length both fall through to the warning
  // and -1.
  if (auto body = CreateBody(type))
    if (auto size = fixedSize(*body)) return *size;
  platform::log::Warningf("SizeOf: {} is not a message body of a fixed size", type);
  return -1;
}

std::vector<std::pair<std::string, int>> Toolkit::FixedSizeBodies() {
  std::vector<std::pair<std::string, int>> out;
  for (const char* name : BodyClassNames())
    if (auto body = CreateBody(name))
      if (auto size = fixedSize(*body)) out.emplace_back(name, *size);
  return out;
}

std::optional<std::string> Toolkit::Replace(const std::string& source, std::string_view oldValue,
                                            std::string_view newValue, std::string* error) {
  // An empty text is found at every position and would not move `from` forward, so the loop below
  // would never end.
  if (oldValue.empty()) {
    fail(error, "Replace: the text to replace is empty");
    return std::nullopt;
  }
  std::string out;
  std::size_t from = 0;
  // The search goes on in `source` behind the last match, so inserted text is never searched again
  // and matches do not overlap: "aaa" with "aa" replaced by "b" gives "ba".
  for (std::size_t at = source.find(oldValue); at != std::string::npos; at = source.find(oldValue, from)) {
    out.append(source, from, at - from).append(newValue);
    from = at + oldValue.size();
  }
  out.append(source, from, std::string::npos);
  return out;
}

// Compares whole characters but cuts by byte offset, so a multi-byte separator is never split.
// Empty pieces are kept: "a,,b," split at "," gives "a", "", "b" and "".
std::vector<std::string> Toolkit::GetStringSplit(std::string_view source, std::string_view split) {
  const std::vector<char32_t> separators = platform::text::decodeUtf8(split);
  std::vector<std::uint32_t> offsets;
  const std::vector<char32_t> chars = platform::text::decodeUtf8(source, &offsets);
  std::vector<std::string> pieces;
  std::size_t start = 0;
  for (std::size_t i = 0; i < chars.size(); ++i) {
    if (std::find(separators.begin(), separators.end(), chars[i]) == separators.end()) continue;
    pieces.emplace_back(source.substr(start, offsets[i] - start));
    // For a separator at the very end this reads the entry after the last character, so `offsets`
    // must hold one more entry than `chars`, the end of the text.
    start = offsets[i + 1];
  }
  pieces.emplace_back(source.substr(start));
  return pieces;
}

std::string Toolkit::ToLower(std::string text) {
  // Bytes of multi-byte UTF-8 characters lie above the ASCII range, so they pass unchanged.
  for (char& c : text)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return text;
}

bool Toolkit::Raycast(platform::physics::World& world, const platform::Ray& ray, platform::physics::RaycastHit& hit,
                      float length) {
  auto found = world.raycast(ray, {.maxDistance = length});
  // On a miss `hit` keeps what the caller had in it.
  if (!found) return false;
  hit = *found;
  return true;
}

void Toolkit::Debug(std::string_view content) { platform::log::Log(content); }

void Toolkit::Error(std::string_view content) { platform::log::Error(content); }

std::int64_t Toolkit::GetTimeStamp(bool bflag) {
  const auto since = std::chrono::system_clock::now().time_since_epoch();
  const double seconds = std::chrono::duration<double>(since).count();
  // 1.6 seconds after the epoch gives 2 with `bflag` and 1600 without it.
  return static_cast<std::int64_t>(std::llround(bflag ? seconds : seconds * 1000));
}

namespace {

// The trigger box, the rigid body and the toolkit's click box of a click target.
void prepareClickTarget(platform::SceneObject& go, platform::Vector3 boxVec, bool boo) {
  namespace physics = platform::physics;
  namespace ui = platform::ui;
  // A collider that is already there keeps its settings at this step, and `boxVec` is not applied
  // to it.
  if (!go.getComponent<physics::BoxCollider>())
    if (auto* box = dynamic_cast<physics::BoxCollider*>(go.addComponent("BoxCollider3D"))) {
      box->isTrigger = true;
      box->center = boxVec;
    }
  // Gravity would pull the object out of its place. A body the object already had is left as it
  // is.
  if (!go.getComponent<physics::Rigidbody>())
    if (auto* body = dynamic_cast<physics::Rigidbody*>(go.addComponent("Rigidbody"))) body->useGravity = false;
  if (!go.getComponent<ui::BoxCollider>()) go.addComponent<ui::BoxCollider>()->center = boxVec;
}

// The widget whose rectangle the click box follows (unless `boo`).
void addWidget(platform::SceneObject& go, bool boo) {
  namespace ui = platform::ui;
  ui::Widget* widget = go.getComponent<ui::Widget>();
  if (!widget) widget = go.addComponent<ui::Widget>();
  // Set on a widget the object already had as well, not just on a new one.
  widget->autoResizeBoxCollider = !boo;
  if (boo) return;
  // The trigger box takes the widget's rectangle too (one unit deep, so rays along z meet it).
  if (auto* box = go.getComponent<platform::physics::BoxCollider>()) {
    // Replaces the centre taken from `boxVec`. A rectangle from -50 to 50 across and 0 to 40 up
    // gives centre (0, 20, 0) and size (100, 40, 1).
    const ui::Rect rect = widget->localRect();
    box->center = {(rect.xMin + rect.xMax) / 2, (rect.yMin + rect.yMax) / 2, 0};
    box->size = {rect.width(), rect.height(), 1};
  }
}

}  // namespace

void Toolkit::AddClick(platform::SceneObject* go, std::function<void(platform::SceneObject*)> callback,
                       platform::Vector3 boxVec, bool boo) {
  if (!go) return;
  prepareClickTarget(*go, boxVec, boo);
  // A second call on the same object ends here: the first callback stays and the new one is not
  // added.
  if (go->getComponent<platform::ui::Button>()) return;
  auto* button = go->addComponent<platform::ui::Button>();
  addWidget(*go, boo);
  button->tweenTarget = go;
  // The handler holds the object weakly, so it neither keeps it alive nor calls back with one that
  // is gone.
  platform::Weak<platform::SceneObject> target(go);
  button->onClick.add([target, callback = std::move(callback)] {
    if (platform::SceneObject* clicked = target.get(); clicked && callback) callback(clicked);
  });
}

void Toolkit::AddDoubleClick(platform::SceneObject* go, std::function<void(platform::SceneObject*)> callback,
                             platform::Vector3 boxVec, bool boo) {
  if (!go) return;
  prepareClickTarget(*go, boxVec, boo);
  // As in AddClick, an object that already has this button keeps its handlers and gets no further
  // one.
  if (go->getComponent<PUIButton>()) return;
  auto* button = go->addComponent<PUIButton>();
  addWidget(*go, boo);
  platform::Weak<platform::SceneObject> target(go);
  button->onDoubleClick.add([target, callback = std::move(callback)] {
    if (platform::SceneObject* clicked = target.get(); clicked && callback) callback(clicked);
  });
}

}  // namespace lifeshell
