// Replay decoding of any bytes: frames are kept up to the first bad one, never more than the
// input holds.
#include <cstdint>
#include <cstdlib>

#include "net/dnet_buffer.h"
#include "platform/log/log.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const bool quiet = [] {
    platform::log::configure({.console = false});
    return true;
  }();
  (void)quiet;
  DNet::Buffer buffer(0);
  const bool complete = buffer.GetPlayBackInfo({data, size});
  if (buffer.videoData.frames.size() > size / 2 + 1) std::abort();
  if (complete && buffer.videoData.mHeadData.size() + buffer.videoData.rule.size() > size) std::abort();
  return 0;
}
