/*
 * Holds two constant tables: body class names with their factories, and message type names with
 * their MsgType values. CreateBody scans the first from the top, while the other two functions
 * return views of static arrays, which stay valid for the whole run.
 */
#include "net/messages/bodies.h"

#include <array>

#include "net/messages/msg_type.h"

namespace {

struct BodyEntry {
  const char* name;
  // A plain function pointer with a common return type lets one array hold factories for unrelated
  // body classes.
  std::unique_ptr<BaseModel> (*make)();
};

template <class T>
std::unique_ptr<BaseModel> Make() {
  return std::make_unique<T>();
}

// A new body class needs a row here; without it CreateBody returns nullptr and BodyClassNames
// omits it. The text is typed by hand and must match the class name.
constexpr BodyEntry kBodies[] = {
    {"LoginCm", Make<LoginCm>},
    {"LoginSm", Make<LoginSm>},
    {"OtherLoginSm", Make<OtherLoginSm>},
    {"FeedFoodCm", Make<FeedFoodCm>},
    {"FeedFoodSm", Make<FeedFoodSm>},
    {"DepositCm", Make<DepositCm>},
    {"DepositSm", Make<DepositSm>},
    {"GiveBackFoodCm", Make<GiveBackFoodCm>},
    {"GiveBackFoodSm", Make<GiveBackFoodSm>},
    {"MarryCm", Make<MarryCm>},
    {"MarrySm", Make<MarrySm>},
    {"QiuHunCm", Make<QiuHunCm>},
    {"QiuHunSm", Make<QiuHunSm>},
    {"DivoceApplyCm", Make<DivoceApplyCm>},
    {"DivoceApplySm", Make<DivoceApplySm>},
    {"DivoceCm", Make<DivoceCm>},
    {"DivoceSm", Make<DivoceSm>},
    {"CancelDivoceCm", Make<CancelDivoceCm>},
    {"CancelDivoceSm", Make<CancelDivoceSm>},
    {"BreakLoverCm", Make<BreakLoverCm>},
    {"BreakLoverSm", Make<BreakLoverSm>},
    {"GameOverCm", Make<GameOverCm>},
    {"GameOverSm", Make<GameOverSm>},
    {"QuickenCm", Make<QuickenCm>},
    {"QuickenSm", Make<QuickenSm>},
    {"Product", Make<Product>},
};

// Derived from kBodies at compile time, so both keep the same length and order.
constexpr auto kNames = [] {
  std::array<const char*, std::size(kBodies)> names{};
  for (std::size_t i = 0; i < names.size(); ++i) names[i] = kBodies[i].name;
  return names;
}();

constexpr MsgTypeEntry kMsgTypes[] = {
    {"HeartBeat", MsgType::HeartBeat},
    {"Heart_Rsp", MsgType::Heart_Rsp},
    {"LogoutRequest", MsgType::LogoutRequest},
    {"LoginRequest", MsgType::LoginRequest},
    {"Gate_ErrorInfo", MsgType::Gate_ErrorInfo},
    {"OtherLogin", MsgType::OtherLogin},
    {"网关错误消息", MsgType::网关错误消息},
    {"FeedFood", MsgType::FeedFood},
    {"Deposit", MsgType::Deposit},
    {"GiveBackFood", MsgType::GiveBackFood},
    {"MarrySuccess", MsgType::MarrySuccess},
    {"QiuHunSuccess", MsgType::QiuHunSuccess},
    {"DivoceApply", MsgType::DivoceApply},
    {"DivoceSuccess", MsgType::DivoceSuccess},
    {"CancelDivoce", MsgType::CancelDivoce},
    {"BreakLover", MsgType::BreakLover},
    {"GameOver", MsgType::GameOver},
    {"QuickenTask", MsgType::QuickenTask},
};

}  // namespace

std::span<const char* const> BodyClassNames() { return kNames; }

std::unique_ptr<BaseModel> CreateBody(std::string_view className) {
  // The match is exact and case-sensitive: "LoginCm" yields a body, "logincm" yields nullptr. The
  // caller owns the result.
  for (const auto& entry : kBodies)
    if (className == entry.name) return entry.make();
  return nullptr;
}

std::span<const MsgTypeEntry> MsgTypeEntries() { return kMsgTypes; }
