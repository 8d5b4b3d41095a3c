#include "core/web_wait.h"

namespace lifeshell {

platform::WaitWhile UntilDone(platform::web::WebRequest request) {
  return platform::WaitWhile{[request] { return !request.isDone(); }};
}

}  // namespace lifeshell
