// Reads any bytes as a body of a chosen class. A body that reads must write and read back to
// the same values.
#include <cstdint>
#include <cstdlib>

#include "net/messages/bodies.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 1) return 0;
  const auto names = BodyClassNames();
  const char* name = names[data[0] % names.size()];
  auto in = ByteBuffer::FromBytes({data + 1, size - 1});
  auto body = CreateBody(name);
  if (!body->ReadFrom(in)) {
    if (in.error().empty()) std::abort();
    return 0;
  }
  ByteBuffer out;
  body->WriteTo(out);
  auto again = CreateBody(name);
  if (!again->ReadFrom(out) || out.ReadableBytes() != 0) std::abort();
  ByteBuffer out2;
  again->WriteTo(out2);
  if (out.ToArray() != out2.ToArray()) std::abort();
  return 0;
}
