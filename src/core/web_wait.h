#pragma once
// A routine's wait for a web request: `co_await UntilDone(request);` resumes in the first frame
// after the request has ended (finished, failed, timed out or aborted). Built as a WaitWhile
// outside the co_await expression: with g++ 12 a WaitUntil temporary holding this capture inside
// the expression crashed on resumption.
#include <memory>
#include <string_view>

#include "platform/engine/routine.h"
#include "platform/web/web_client.h"

namespace lifeshell {

platform::WaitWhile UntilDone(platform::web::WebRequest request);

class Texture2D;
// The picture a finished request downloaded, named by its address; null, with a warning that
// starts with `what` and the address, when the request failed or its body is no picture.
std::shared_ptr<Texture2D> DownloadedPicture(const platform::web::WebRequest& request, std::string_view what);

}  // namespace lifeshell
