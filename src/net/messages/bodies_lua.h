#pragma once
// Scripts' view of the message bodies: a global table per body class (LoginCm ... QuickenSm,
// Product) with New(), the shared interface BaseModel, and MsgType.
//
//   local cm = DepositCm()            -- or DepositCm.New(); QuickenCm(familyId, roleId)
//   cm.familyId = 5; cm.showasset = "a"; cm.flag = true
//   cm:WriteTo(buffer)                -- a ByteBuffer or a DNet.Buffer
//   local sm = DepositSm():ReadFrom(msg.Content)   -- ReadFrom returns the body
//
// Fields are read and set by name as the body lists them: ids and ints as integers, texts as
// strings or nil (no text), bools as booleans, records (Product) as body objects that live
// inside their parent. A record always exists: a missing one reads as a new empty Product, as
// it would be written. A value of the wrong kind, an unknown field, or a read that fails
// (past the end, an id that is not a number) is a script error.
struct lua_State;

namespace lifeshell {

// Binds the bodies, BaseModel and MsgType into the runtime of `L`. Needs ByteBuffer and
// DNet.Buffer bound (RegisterBufferLua). Call once, from the start-up code.
void RegisterMessageBodyLua(lua_State* L);

}  // namespace lifeshell
