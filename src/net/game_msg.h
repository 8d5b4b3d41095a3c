#pragma once
// GameMsg: one game message, a 16-bit code and its body. The body is shared, as the scripts and
// the handlers that receive a message read the same buffer.
#include <cstdint>
#include <memory>

#include "net/byte_buffer.h"

class GameMsg {
 public:
  GameMsg() : content(std::make_shared<ByteBuffer>()) {}
  explicit GameMsg(std::int16_t code) : code(code), content(std::make_shared<ByteBuffer>()) {}
  GameMsg(std::int16_t code, std::shared_ptr<ByteBuffer> content)
      : code(code), content(content ? std::move(content) : std::make_shared<ByteBuffer>()) {}

  std::int16_t Code() const { return code; }
  void setCode(std::int16_t value) { code = value; }
  const std::shared_ptr<ByteBuffer>& Content() const { return content; }
  void setContent(std::shared_ptr<ByteBuffer> value) { content = value ? std::move(value) : std::make_shared<ByteBuffer>(); }

  std::int16_t code = 0;
  std::shared_ptr<ByteBuffer> content;
};
