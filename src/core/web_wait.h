#pragma once
// A routine's wait for a web request: `co_await UntilDone(request);` resumes in the first frame
// after the request has ended (finished, failed, timed out or aborted). Built as a WaitWhile
// outside the co_await expression: with g++ 12 a WaitUntil temporary holding this capture inside
// the expression crashed on resumption.
#include "platform/engine/routine.h"
#include "platform/web/web_client.h"

namespace lifeshell {

platform::WaitWhile UntilDone(platform::web::WebRequest request);

}  // namespace lifeshell
