// Runs a program of reads taken from the input against a ByteBuffer and a stream-mode
// DNet::Buffer over the rest of the input; then takes the input as a received frame of each
// protocol type. Nothing may read outside the bytes; a failed read must not move.
#include <cstdint>
#include <cstdlib>

#include "net/byte_buffer.h"
#include "net/decompress.h"
#include "net/dnet_buffer.h"
#include "platform/log/log.h"

namespace {

// Takes each byte as one operation: the low four bits choose it, and for ReadBytes the high four
// give the count. Byte 0x5C is 92, so 92 % 16 = 12 selects ReadBytes and 92 / 16 = 5 asks for five
// bytes.
void RunReads(ByteBuffer& b, const std::uint8_t* ops, std::size_t n) {
  for (std::size_t i = 0; i < n; ++i) {
    const int before = b.readIndex();
    const bool wasFailed = b.failed();
    switch (ops[i] % 16) {
      case 0: b.ReadByte(); break;
      case 1: b.ReadBool(); break;
      case 2: b.ReadShort(); break;
      case 3: b.ReadUshort(); break;
      case 4: b.ReadInt(); break;
      case 5: b.ReadUint(); break;
      case 6: b.ReadLong(); break;
      case 7: b.ReadDouble(); break;
      case 8: b.ReadUTF(); break;
      case 9: b.ReadUTFLong(); break;
      case 10: b.ReadArray(); break;
      case 11: b.ReadListStr(); break;
      case 12: b.ReadBytes(ops[i] / 16); break;
      case 13: b.MarkReaderIndex(); b.DiscardReadBytes(); break;
      case 14: b.ResetReaderIndex(); break;
      case 15: b.ClearError(); break;
    }
    // Only the step from good to failed is checked: the read that caused the failure must leave
    // the index where it was. Discarding and resetting may move it, as long as they do not fail.
    if (!wasFailed && b.failed() && b.readIndex() != before) std::abort();
    if (b.writeIndex() > b.capacity()) std::abort();
  }
}

// Takes the program in pairs, an operation and an offset; a last odd byte is ignored.
void RunStream(DNet::Buffer& s, const std::uint8_t* ops, std::size_t n) {
  for (std::size_t i = 0; i + 1 < n; i += 2) {
    // Shifts the byte to the range -8 to 247, so positions before the start are tried as well as
    // those past the end.
    const int offset = ops[i + 1] - 8;
    switch (ops[i] % 12) {
      case 0: s.PeekByte(offset); break;
      case 1: s.PeekInt16(offset, ops[i] & 0x80); break;
      case 2: s.PeekUInt16(offset, ops[i] & 0x80); break;
      case 3: s.PeekUInt32(offset, ops[i] & 0x80); break;
      case 4: s.PeekInt(offset, false); break;
      case 5: s.PeekShort(offset); break;
      // The count is 0 to 21, from the same byte that chose the operation: 90 % 12 = 6 selects
      // this case and 90 / 12 = 7 is the count.
      case 6: s.ReadBytes(offset, ops[i] / 12); break;
      case 7: s.ReadShort(); break;
      case 8: s.ReadInt(); break;
      case 9: s.ReadArray(); break;
      case 10: s.ReadUlong(); break;
      case 11: s.set_position(offset); s.ClearError(); break;
    }
  }
}

}  // namespace

// The first byte is the program's length, then come the program and the data it reads. Both
// buffers run the same program over the same data, each with its own meaning for the bytes.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const bool quiet = [] {
    platform::log::configure({.console = false});
    return true;
  }();
  (void)quiet;
  if (size < 1) return 0;
  // Cut to what is there, so the program never runs past the input. With six bytes starting with
  // 3, the program is three bytes and the rest two.
  const std::size_t programLength = std::min<std::size_t>(data[0], size - 1);
  const std::uint8_t* program = data + 1;
  const std::uint8_t* rest = program + programLength;
  const std::size_t restSize = size - 1 - programLength;

  auto b = ByteBuffer::FromBytes({rest, restSize});
  RunReads(b, program, programLength);

  auto s = DNet::Buffer::Create(true);
  s->BeginWriting(false).Write(std::span<const std::uint8_t>(rest, restSize));
  RunStream(*s, program, programLength);

  // One decoder serves all four types, so history left by an earlier frame can still be there for
  // a later one.
  CDecompress decompresser(1u << 20);
  for (int type = 0; type < 4; ++type) {
    auto f = DNet::Buffer::Create(type);
    f->BeginWriting(false).Write(std::span<const std::uint8_t>(rest, restSize));
    f->SetMessageName(&decompresser, "");
    // Compressed every other time: the name to decompress is the frame's own.
    if (programLength % 2) f->needDecompressMsgName = f->messageName;
    // For types other than 3, a named frame that is not to be decompressed must give a body
    // exactly eight bytes shorter than the frame.
    auto body = f->dataBuffer();
    if (body && type != 3 && !f->messageName.empty() && f->messageName != f->needDecompressMsgName &&
        body->size() + 8 != restSize)
      std::abort();
    f->Recycle();
  }
  s->Recycle();
  return 0;
}
