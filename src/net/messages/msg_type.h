#pragma once
// The message codes of the game protocol. The code travels as 16 bits on the wire.
#include <cstdint>
#include <span>

enum class MsgType : std::int32_t {
  HeartBeat = 1001,  // empty body, both directions
  Heart_Rsp = 1002,  // empty body, both directions
  LogoutRequest = 1200,
  LoginRequest = 4501,
  Gate_ErrorInfo = 4502,
  OtherLogin = 4503,
  网关错误消息 = 4503,  // the gateway's error message shares the other-login code
  FeedFood = 4504,
  Deposit = 4505,
  GiveBackFood = 4506,
  MarrySuccess = 4507,
  QiuHunSuccess = 4508,
  DivoceApply = 4509,
  DivoceSuccess = 4510,
  CancelDivoce = 4511,
  BreakLover = 4512,
  GameOver = 4513,
  QuickenTask = 4514,
};

struct MsgTypeEntry {
  const char* name;
  MsgType value;
};

// Every member in declaration order, for a script binding's enumeration table.
std::span<const MsgTypeEntry> MsgTypeEntries();
