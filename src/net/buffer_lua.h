#pragma once
// Scripts' view of the binary buffers: the global table ByteBuffer and DNet.Buffer. Bytes
// travel as Lua strings. A read that does not fit, or any other failed buffer operation, is a
// script error carrying the buffer's message (the buffer's failed state is cleared first, so the
// script may go on using it after catching the error).
#include <string_view>

struct lua_State;
class ByteBuffer;

namespace lifeshell {

// The binding itself is bindBuffers (core/lua_bindings.h); these helpers serve the other
// bindings that take buffers.

// The argument at `index` as a body buffer: a ByteBuffer, or the array of a DNet.Buffer.
// Raises a script error for anything else. Only for functions bound through the binding layer.
ByteBuffer& BufferArg(lua_State* L, int index);

// Raises a script error with the buffer's message (after `prefix` + ": " when one is given)
// when `buffer` is in its failed state, after clearing that state. Only for functions bound
// through the binding layer.
void RaiseIfFailed(ByteBuffer& buffer, std::string_view prefix = {});

}  // namespace lifeshell
