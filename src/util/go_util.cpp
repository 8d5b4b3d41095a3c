/*
 * Fills UI images with downloaded pictures, keeps numbered list items in step with a count, copies
 * objects and runs tweens on them. A picture address gets one entry in downloadSprites, made
 * before its download routine starts; later requests for it either join the entry's waiting list
 * or are served from it at once. The routine fills the first image and then the waiting ones, or
 * removes the entry on failure. Images and renderers that outlast a call are held as weak
 * references, since they may be destroyed in the meantime.
 */
#include "util/go_util.h"

#include "core/web_wait.h"

#include <algorithm>

#include "platform/engine/engine.h"
#include "platform/engine/renderers.h"
#include "platform/log/log.h"
#include "platform/tween/tween_manager.h"
#include "platform/ui/graphic.h"
#include "platform/ui/widgets.h"
#include "platform/web/web_client.h"
#include "ui/tween_components.h"
#include "update/asset.h"
#include "update/asset_manager.h"
#include "util/date_util.h"
#include "util/tool_utils.h"

namespace lifeshell {

namespace {

void show(platform::ui::Image* image, const GOUtil::DownloadIcon& icon) {
  // Also covers images destroyed while the download ran, whose weak references give null.
  if (!image) return;
  image->sprite = icon.iconPath;
  image->texture = icon.picture;
  image->setEnabled(true);
}

}  // namespace

void GOUtil::Register(platform::ComponentRegistry& registry, platform::web::WebClient* web) {
  // The factory keeps the bare pointer, so `web` must outlive the registry's use and the
  // components made with it.
  registry.add<GOUtil>(kTypeName, [web] { return std::make_unique<GOUtil>(web); });
  registry.add<ToolUtils>(ToolUtils::kTypeName);
  registry.add<DateUtil>(DateUtil::kTypeName);
}

void GOUtil::DownloadImage(const std::string& iconPath, platform::ui::Image* image) {
  if (auto known = downloadSprites.find(iconPath); known != downloadSprites.end()) {
    DownloadIcon& icon = known->second;
    if (icon.isDownloading) {
      // The image is not touched yet; download fills it when the picture arrives.
      if (image) icon.waitUseImages.emplace_back(image);
    } else {
      show(image, icon);
    }
    return;
  }
  // Picture addresses come from players' profiles: only the web is asked, never a local file.
  if (!platform::web::isWebAddress(iconPath)) {
    platform::log::Warningf("picture {} is not a web address; not downloaded", iconPath);
    return;
  }
  if (!web_) {
    platform::log::Errorf("picture {} cannot be downloaded: no web client", iconPath);
    return;
  }
  // The entry has to exist before the routine starts: it makes a second request for the address
  // wait instead of downloading again, and the routine looks for it on arrival.
  DownloadIcon& icon = downloadSprites[iconPath];
  icon.iconPath = iconPath;
  icon.isDownloading = true;
  startRoutine(download(iconPath, platform::Weak<platform::ui::Image>(image)));
}

// The address is taken by value because the routine goes on after DownloadImage has returned, when
// a reference could be dangling.
platform::Routine GOUtil::download(std::string iconPath, platform::Weak<platform::ui::Image> requester) {
  platform::web::WebRequest request = web_->get(iconPath);
  co_await UntilDone(request);
  // Looked up only after the wait, as the public map may have changed in the meantime; without an
  // entry there is nothing left to fill.
  auto entry = downloadSprites.find(iconPath);
  if (entry == downloadSprites.end()) co_return;
  std::shared_ptr<Texture2D> texture = DownloadedPicture(request, "picture");
  if (!texture) {
    // Forgotten, so that the address can be asked for again; the waiting images keep what
    // they show.
    downloadSprites.erase(entry);
    co_return;
  }
  const auto w = static_cast<float>(texture->width());
  const auto h = static_cast<float>(texture->height());
  DownloadIcon& icon = entry->second;
  // The whole texture, its pivot at the centre.
  icon.sprite = std::make_shared<Sprite>(iconPath, texture, 0.0f, 0.0f, w, h, w / 2, h / 2);
  icon.picture = WidgetTexture(texture);
  show(requester.get(), icon);
  icon.isDownloading = false;
  // Takes the list out of the entry, so each waiting image is served once and the cached entry
  // holds no stale references.
  std::vector<platform::Weak<platform::ui::Image>> waiting = std::move(icon.waitUseImages);
  icon.waitUseImages.clear();
  for (auto image = waiting.rbegin(); image != waiting.rend(); ++image) show(image->get(), icon);
}

void GOUtil::LoadPrefabList(platform::SceneObject* perfab, platform::SceneObject* parent, int count,
                            const ItemCallback& refreshCb, const ItemCallback& createCb) {
  if (!parent) return;
  for (int k = 1; k <= count; ++k) {
    const std::string name = std::to_string(k);
    platform::SceneObject* item = nullptr;
    // Child 0 is the template, so item k can only be there when the parent has more than k
    // children; otherwise the search by name is skipped.
    if (parent->childCount() > static_cast<std::size_t>(k)) item = parent->findChild(name);
    if (item) {
      item->setActive(true);
    } else {
      if (!perfab) return;
      item = parent->engine().instantiate(*perfab, parent);
      if (!item) return;
      item->setLocalScale({1, 1, 1});
      item->setLocalPosition({0, 0, 0});
      item->setName(name);
      item->setActive(true);
      if (createCb) createCb(item);
    }
    // Runs for reused and new items alike, and for a new one after `createCb`.
    if (refreshCb) refreshCb(item);
  }
  // With a count of 3 and six children, the template and "1" to "5", this hides "4" and "5". A
  // negative count is treated as 0 and hides all numbered items.
  for (std::size_t k = static_cast<std::size_t>(std::max(count, 0)) + 1; k < parent->childCount(); ++k)
    if (platform::SceneObject* extra = parent->findChild(std::to_string(k))) extra->setActive(false);
}

platform::SceneObject* GOUtil::CloneGo(platform::SceneObject* original) {
  if (!original) return nullptr;
  platform::SceneObject* copy = original->engine().instantiate(*original, original->parent(), false);
  if (!copy) return nullptr;
  copy->setLocalPosition(original->localPosition());
  copy->setLocalRotation(original->localRotation());
  copy->setLocalScale(original->localScale());
  copy->setActive(true);
  return copy;
}

void GOUtil::SetMainTexture(platform::SceneObject* obj, const Texture2D* texobj) {
  auto* renderer = obj ? obj->getComponent<platform::MeshRenderer>() : nullptr;
  // A null texture clears the name.
  if (renderer) renderer->mainTexture = texobj ? texobj->name() : std::string();
}

int GOUtil::Kill(const platform::Object* target, bool complete) {
  platform::tween::TweenManager* tweens = Tweens();
  // Gives 0 when there is no tween manager or no target.
  return tweens && target ? tweens->kill(target, complete) : 0;
}

void GOUtil::DOFade(platform::Renderer* material, float endValue, float duration) {
  platform::tween::TweenManager* tweens = Tweens();
  if (!tweens || !material) return;
  // The tween can outlive the renderer; through the weak reference its reads then give 0 and its
  // writes do nothing.
  platform::Weak<platform::Renderer> renderer(material);
  auto fade = tweens->to([renderer] { return renderer ? renderer->color.a : 0.0f; },
                         [renderer](float a) {
                           if (platform::Renderer* r = renderer.get()) r->color.a = a;
                         },
                         endValue, duration);
  // Registers the fade under the renderer, so that Kill with the same object can end it; it does
  // not end by itself.
  fade->setTarget(material);
  fade->setLoops(-1, platform::tween::LoopType::Yoyo);
}

}  // namespace lifeshell
