/*
 * Turns one field list into reading, writing and description. Body<D, Layout> inherits its storage
 * from the layout and passes a Reader, Writer, Recorder or FieldVisitor to the layout's Fields,
 * which calls one method per field. The order of those calls is the wire format, so moving a line
 * changes what is read and what is written. A nested Product runs its own Fields with the same
 * reader or writer, and so lies inline among its parent's fields.
 */
#pragma once
// The message bodies of the game protocol (Cm: sent by the client, Sm: sent by the server).
// Each class lists its fields once, in wire order, in a Fields(visitor) template; reading,
// writing, the field table and the generic FieldVisitor are all made from that one list.
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "net/byte_buffer.h"
#include "net/messages/base_model.h"

namespace body_detail {

// Ignores the names: a value is recognised purely by its position. It does not stop after a failed
// read; ReadFrom asks the buffer once at the end.
class Reader {
 public:
  explicit Reader(ByteBuffer& b) : b_(b) {}
  void Id(const char*, std::int64_t& v) { v = b_.ReadUTFLong(); }
  void Int(const char*, std::int32_t& v) { v = b_.ReadInt(); }
  void Text(const char*, std::optional<std::string>& v) { b_.ReadUTF(v); }
  void Bool(const char*, bool& v) { v = b_.ReadBool(); }
  // A template because Product is still incomplete here; the body is compiled only when a layout
  // with a record is used.
  template <class P>
  void Record(const char*, std::optional<P>& v) {
    if (!v) v.emplace();
    // No length or marker is read around the record. FeedFoodCm therefore takes seven values in a
    // row: three for productMy, three for productOther, then its own roleId.
    v->Fields(*this);
  }

 private:
  ByteBuffer& b_;
};

class Writer {
 public:
  explicit Writer(ByteBuffer& b) : b_(b) {}
  // The 64-bit id goes through WriteUTF, as text, while a 32-bit value goes through WriteInt;
  // changing a field's type thus changes its wire form.
  void Id(const char*, std::int64_t& v) { b_.WriteUTF(v); }
  void Int(const char*, std::int32_t& v) { b_.WriteInt(v); }
  // The conversion keeps an absent text absent instead of turning it into an empty one, and does
  // not copy the characters.
  void Text(const char*, std::optional<std::string>& v) { b_.WriteUTF(std::optional<std::string_view>(v)); }
  void Bool(const char*, bool& v) { b_.WriteBool(v); }
  // A missing record goes out as an empty one, so the layout is always complete.
  template <class P>
  void Record(const char*, std::optional<P>& v) {
    if (!v) v.emplace();
    v->Fields(*this);
  }

 private:
  ByteBuffer& b_;
};

// Collects names and kinds and never looks at the values. It stores the name pointers themselves,
// so names must be string literals or live as long.
class Recorder {
 public:
  void Id(const char* n, std::int64_t&) { fields.push_back({n, FieldKind::Id}); }
  void Int(const char* n, std::int32_t&) { fields.push_back({n, FieldKind::Int}); }
  void Text(const char* n, std::optional<std::string>&) { fields.push_back({n, FieldKind::Text}); }
  void Bool(const char* n, bool&) { fields.push_back({n, FieldKind::Bool}); }
  template <class P>
  void Record(const char* n, std::optional<P>&) {
    // One entry stands for the whole record, without descending into it: FeedFoodCm has three
    // table entries although seven values go over the wire.
    fields.push_back({n, FieldKind::Product});
  }
  std::vector<FieldInfo> fields;
};

}  // namespace body_detail

// A body class D whose fields are those of Layout.
template <class D, class Layout>
class Body : public BaseModel, public Layout {
 public:
  // D is complete by the time this is instantiated, so its constant can be used although D derives
  // from this class.
  const char* className() const override { return D::kClassName; }
  bool ReadFrom(ByteBuffer& buffer) override {
    body_detail::Reader reader(buffer);
    // Fields comes from a base that depends on a template parameter, so the name is found only
    // through this->.
    this->Fields(reader);
    return !buffer.failed();
  }
  void WriteTo(ByteBuffer& buffer) override {
    body_detail::Writer writer(buffer);
    this->Fields(writer);
  }
  // Here the calls are virtual, and a nested record reaches the visitor as one Record call;
  // whether to go deeper is the visitor's choice.
  void VisitFields(FieldVisitor& visitor) override { this->Fields(visitor); }
  std::span<const FieldInfo> fields() const override {
    // Built on the first call and then shared by all objects of the class. Being static, it
    // outlives every span returned from it.
    static const std::vector<FieldInfo> table = [] {
      // Fields needs member storage to refer to, so a throwaway layout supplies it.
      Layout layout;
      body_detail::Recorder recorder;
      layout.Fields(recorder);
      return recorder.fields;
    }();
    return table;
  }
};

// --- layouts --------------------------------------------------------------------------------

struct ProductFields {
  // These three fields also sit inside both food messages, so a change here alters their layout as
  // well.
  std::int32_t tuid = 0;
  std::optional<std::string> productCode;
  std::int64_t roleId = 0;
  template <class V>
  void Fields(V& v) {
    v.Int("tuid", tuid);
    v.Text("productCode", productCode);
    v.Id("roleId", roleId);
  }
};

// The item record inside the food messages.
class Product final : public Body<Product, ProductFields> {
 public:
  static constexpr char kClassName[] = "Product";
};

struct LoginCmFields {
  std::int64_t userId = 0;
  std::optional<std::string> nickname;
  std::int64_t roleId = 0;
  std::int64_t familyId = 0;
  std::int64_t marryId = 0;
  std::optional<std::string> token;
  template <class V>
  void Fields(V& v) {
    v.Id("userId", userId);
    v.Text("nickname", nickname);
    v.Id("roleId", roleId);
    v.Id("familyId", familyId);
    v.Id("marryId", marryId);
    v.Text("token", token);
  }
};

struct CodeFields {
  // A single 4-byte integer, shared by LoginSm and OtherLoginSm.
  std::int32_t code = 0;
  template <class V>
  void Fields(V& v) {
    v.Int("code", code);
  }
};

struct FeedFoodCmFields {
  // Absent in a new body; reading or writing fills it in, so both records are present afterwards.
  std::optional<Product> productMy;
  std::optional<Product> productOther;
  std::int64_t roleId = 0;
  template <class V>
  void Fields(V& v) {
    v.Record("productMy", productMy);
    v.Record("productOther", productOther);
    v.Id("roleId", roleId);
  }
};

struct FeedFoodSmFields {
  // Precedes the fields of the client's message, so the two layouts cannot be read in place of
  // each other.
  std::int32_t code = 0;
  std::optional<Product> productMy;
  std::optional<Product> productOther;
  std::int64_t roleId = 0;
  template <class V>
  void Fields(V& v) {
    v.Int("code", code);
    v.Record("productMy", productMy);
    v.Record("productOther", productOther);
    v.Id("roleId", roleId);
  }
};

struct DepositFields {
  // DepositCm and DepositSm share this layout, so an edit changes both directions at once.
  std::int64_t familyId = 0;
  std::int32_t mymoney = 0;
  std::int32_t oppsitemoney = 0;
  std::optional<std::string> showasset;
  std::int64_t roleId = 0;
  bool flag = false;
  template <class V>
  void Fields(V& v) {
    v.Id("familyId", familyId);
    v.Int("mymoney", mymoney);
    v.Int("oppsitemoney", oppsitemoney);
    v.Text("showasset", showasset);
    v.Id("roleId", roleId);
    v.Bool("flag", flag);
  }
};

struct GiveBackFoodCmFields {
  std::int64_t roleId = 0;
  std::int32_t tuid = 0;
  template <class V>
  void Fields(V& v) {
    v.Id("roleId", roleId);
    v.Int("tuid", tuid);
  }
};

struct GiveBackFoodSmFields {
  // Two 4-byte integers, 8 bytes in all, whereas the client's layout starts with an id carried as
  // text.
  std::int32_t code = 0;
  std::int32_t tuid = 0;
  template <class V>
  void Fields(V& v) {
    v.Int("code", code);
    v.Int("tuid", tuid);
  }
};

// The family event messages start with the same three ids.
struct EventIds {
  std::int64_t familyId = 0;
  std::int64_t roleId = 0;
  std::int64_t remindEventId = 0;
  // Not called Fields, so each derived layout defines its own Fields and calls this first to put
  // the ids at the front.
  template <class V>
  void Ids(V& v) {
    v.Id("familyId", familyId);
    v.Id("roleId", roleId);
    v.Id("remindEventId", remindEventId);
  }
};

struct MarryFields : EventIds {
  std::optional<std::string> photoCode;
  std::optional<std::string> content;
  template <class V>
  void Fields(V& v) {
    Ids(v);
    v.Text("photoCode", photoCode);
    v.Text("content", content);
  }
};

struct EventContentFields : EventIds {
  // Used by the QiuHun, CancelDivoce and GameOver pairs.
  std::optional<std::string> content;
  template <class V>
  void Fields(V& v) {
    Ids(v);
    v.Text("content", content);
  }
};

struct DivoceApplyFields : EventIds {
  std::int32_t childNum = 0;
  template <class V>
  void Fields(V& v) {
    Ids(v);
    v.Int("childNum", childNum);
  }
};

struct EventAssetFields : EventIds {
  // Used by the Divoce and BreakLover pairs.
  std::int32_t asset = 0;
  template <class V>
  void Fields(V& v) {
    Ids(v);
    v.Int("asset", asset);
  }
};

struct QuickenFields {
  // Has no remindEventId, so it cannot build on EventIds without adding a value to the wire.
  std::int64_t familyId = 0;
  std::int64_t roleId = 0;
  std::optional<std::string> eventCode;
  template <class V>
  void Fields(V& v) {
    v.Id("familyId", familyId);
    v.Id("roleId", roleId);
    v.Text("eventCode", eventCode);
  }
};

// --- the bodies -----------------------------------------------------------------------------

#define LIFESHELL_BODY(Name, Layout)                         \
  class Name final : public Body<Name, Layout> {             \
   public:                                                   \
    static constexpr char kClassName[] = #Name;              \
  }

// The macro makes the name text from the class name itself, so they cannot differ. Bodies with the
// same layout are still separate types.
LIFESHELL_BODY(LoginCm, LoginCmFields);
LIFESHELL_BODY(LoginSm, CodeFields);
LIFESHELL_BODY(OtherLoginSm, CodeFields);
LIFESHELL_BODY(FeedFoodCm, FeedFoodCmFields);
LIFESHELL_BODY(FeedFoodSm, FeedFoodSmFields);
LIFESHELL_BODY(DepositCm, DepositFields);
LIFESHELL_BODY(DepositSm, DepositFields);
LIFESHELL_BODY(GiveBackFoodCm, GiveBackFoodCmFields);
LIFESHELL_BODY(GiveBackFoodSm, GiveBackFoodSmFields);
LIFESHELL_BODY(MarryCm, MarryFields);
LIFESHELL_BODY(MarrySm, MarryFields);
LIFESHELL_BODY(QiuHunCm, EventContentFields);
LIFESHELL_BODY(QiuHunSm, EventContentFields);
LIFESHELL_BODY(DivoceApplyCm, DivoceApplyFields);
LIFESHELL_BODY(DivoceApplySm, DivoceApplyFields);
LIFESHELL_BODY(DivoceCm, EventAssetFields);
LIFESHELL_BODY(DivoceSm, EventAssetFields);
LIFESHELL_BODY(CancelDivoceCm, EventContentFields);
LIFESHELL_BODY(CancelDivoceSm, EventContentFields);
LIFESHELL_BODY(BreakLoverCm, EventAssetFields);
LIFESHELL_BODY(BreakLoverSm, EventAssetFields);
LIFESHELL_BODY(GameOverCm, EventContentFields);
LIFESHELL_BODY(GameOverSm, EventContentFields);
LIFESHELL_BODY(QuickenSm, QuickenFields);

#undef LIFESHELL_BODY

// Written out because the macro leaves no room for the extra constructor.
class QuickenCm final : public Body<QuickenCm, QuickenFields> {
 public:
  static constexpr char kClassName[] = "QuickenCm";
  // The constructor below suppresses the implicit default one, which the catalogue's factory
  // needs.
  QuickenCm() = default;
  QuickenCm(std::int64_t familyId, std::int64_t roleId) {
    // The parameters hide the members of the same name, so this-> is required. eventCode stays
    // absent.
    this->familyId = familyId;
    this->roleId = roleId;
  }
};

// --- catalogue for bindings -----------------------------------------------------------------

// The names of every body class (Product included), in catalogue order.
std::span<const char* const> BodyClassNames();
// A new empty body of the named class; nullptr for an unknown name.
std::unique_ptr<BaseModel> CreateBody(std::string_view className);
