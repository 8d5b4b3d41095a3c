/*
 * Lets a routine wait for a web request frame by frame, then turns the ended request's body into a
 * texture or a logged warning.
 */
#include "core/web_wait.h"

#include "platform/images/images.h"
#include "platform/log/log.h"
#include "update/asset.h"

namespace lifeshell {

// The closure holds its own copy of the request, so the wait does not depend on the caller's
// variable staying in scope.
platform::WaitWhile UntilDone(platform::web::WebRequest request) {
  return platform::WaitWhile{[request] { return !request.isDone(); }};
}

std::shared_ptr<Texture2D> DownloadedPicture(const platform::web::WebRequest& request, std::string_view what) {
  if (!request.error().empty()) {
    platform::log::Warningf("{} {} was not downloaded: {}", what, request.url(), request.error());
    return nullptr;
  }
  const auto body = request.bytes();
  std::string why;
  // The view only points into `body`, which therefore has to stay alive until decoding is done.
  auto image = platform::images::decode(std::string_view(reinterpret_cast<const char*>(body.data()), body.size()), &why);
  if (!image) {
    platform::log::Warningf("{} {} is not a picture: {}", what, request.url(), why);
    return nullptr;
  }
  return std::make_shared<Texture2D>(request.url(), image->width, image->height, std::move(image->rgba));
}

}  // namespace lifeshell
