#pragma once
// BaseModel: a message body that reads its fields from a ByteBuffer and writes them to one, in
// one fixed wire order. Every body also lists its fields (name and kind) and lets a visitor
// reach each of them, so that a script binding can build and read any body without knowing
// its class.
#include <cstdint>
#include <optional>
#include <span>
#include <string>

class ByteBuffer;
class Product;

// id: a 64-bit integer carried as the text of its decimal digits; int: 4 bytes big-endian;
// text: a text item (may be absent); bool: one byte; product: a nested Product record.
enum class FieldKind : std::uint8_t { Id, Int, Text, Bool, Product };

struct FieldInfo {
  const char* name;
  FieldKind kind;
};

// Visits each field of a body in wire order with a reference to its storage.
class FieldVisitor {
 public:
  virtual ~FieldVisitor() = default;
  virtual void Id(const char* name, std::int64_t& value) = 0;
  virtual void Int(const char* name, std::int32_t& value) = 0;
  virtual void Text(const char* name, std::optional<std::string>& value) = 0;
  virtual void Bool(const char* name, bool& value) = 0;
  virtual void Record(const char* name, std::optional<Product>& value) = 0;
};

class BaseModel {
 public:
  virtual ~BaseModel() = default;
  virtual const char* className() const = 0;
  // Reads the fields at the buffer's read position. False when a read failed (past the end,
  // an id that is not a number): buffer.error() says why, the fields before it are set.
  virtual bool ReadFrom(ByteBuffer& buffer) = 0;
  // Appends the fields. A missing nested record is first set to an empty one.
  virtual void WriteTo(ByteBuffer& buffer) = 0;
  virtual void VisitFields(FieldVisitor& visitor) = 0;
  // The fields in wire order.
  virtual std::span<const FieldInfo> fields() const = 0;
};
