// Scripts' view of the game connection: the global tables NetProcess and GameMsg.
#include "core/lua_bindings.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "net/buffer_lua.h"
#include "net/dnet_buffer.h"
#include "net/game_web_socket_client.h"
#include "net/messages/base_model.h"
#include "net/net_process.h"
#include "platform/lua/binding.h"

namespace platform::lua {
// A message is small (a code and a shared body), so scripts get their own copy of it.
template <>
struct IsValueType<GameMsg> : std::true_type {};
}  // namespace platform::lua

namespace lifeshell {
namespace lua = platform::lua;

namespace {

using ScriptHandler = lua::Function<void(GameMsg)>;

NetProcess& instance() {
  if (NetProcess::It == nullptr) throw lua::Error("NetProcess has not been created");
  return *NetProcess::It;
}

// A script function as a handler; the message reaches it as a GameMsg of its own. The login
// callback has no message and is called without arguments.
MessegeCallBack handlerOf(ScriptHandler handler) {
  if (!handler) return {};
  return [handler = std::move(handler)](const GameMsg* msg) {
    if (msg) {
      handler(*msg);
    } else {
      handler(GameMsg());
    }
  };
}

ScriptHandler handlerOf(lua_State* L, const lua::Ref& value) {
  value.push(L);
  const int type = lua_type(L, -1);
  ScriptHandler handler;
  if (type == LUA_TFUNCTION) handler = ScriptHandler::fromStack(L, -1);
  lua_pop(L, 1);
  if (type != LUA_TFUNCTION && type != LUA_TNIL && type != LUA_TNONE) throw lua::Error("the handler must be a function");
  return handler;
}

std::span<const std::uint8_t> bytesOf(std::string_view text) {
  return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

// The ByteBuffer (or DNet.Buffer's array) at `index`, or null for any other value.
const ByteBuffer* bufferAt(lua_State* L, int index) {
  lua::detail::Box* box = lua::detail::toBox(L, index);
  if (!box) return nullptr;
  if (lua::detail::castTo(box->type, box->ptr, &lua::typeInfo<ByteBuffer>()) ||
      lua::detail::castTo(box->type, box->ptr, &lua::typeInfo<DNet::Buffer>()))
    return &BufferArg(L, index);
  return nullptr;
}

BaseModel* bodyAt(lua_State* L, int index) {
  lua::detail::Box* box = lua::detail::toBox(L, index);
  if (!box || !lua::detail::castTo(box->type, box->ptr, &lua::typeInfo<BaseModel>()))
    throw lua::Error("SendRequest: a message body, a buffer or a string of bytes expected");
  return lua::Stack<BaseModel*>::get(L, index);
}

// SendRequest(gameMsg, handler), (msgType, handler), (msgType, bytes, handler) and
// (msgType, body, handler): the arguments tell the forms apart.
void sendRequest(lua_State* L, const lua::Ref& first, const lua::Ref& second, const lua::Ref& third) {
  NetProcess& process = instance();
  first.push(L);
  if (lua_type(L, -1) == LUA_TUSERDATA) {
    const GameMsg msg = lua::Stack<GameMsg>::get(L, -1);
    lua_pop(L, 1);
    process.SendRequest(msg, handlerOf(handlerOf(L, second)));
    return;
  }
  if (!lua_isinteger(L, -1)) {
    lua_pop(L, 1);
    throw lua::Error("SendRequest: a GameMsg or a message code comes first");
  }
  const auto code = static_cast<int>(lua_tointeger(L, -1));
  lua_pop(L, 1);
  second.push(L);
  switch (lua_type(L, -1)) {
    case LUA_TSTRING: {
      std::size_t length = 0;
      const char* data = lua_tolstring(L, -1, &length);
      const std::string body(data, length);
      lua_pop(L, 1);
      process.SendRequest(code, bytesOf(body), handlerOf(handlerOf(L, third)));
      return;
    }
    case LUA_TUSERDATA: {
      // A body, or a buffer whose written bytes are the body.
      if (const ByteBuffer* buffer = bufferAt(L, -1)) {
        const std::vector<std::uint8_t> body = buffer->ToArray();
        lua_pop(L, 1);
        process.SendRequest(code, body, handlerOf(handlerOf(L, third)));
        return;
      }
      BaseModel* model = bodyAt(L, -1);
      lua_pop(L, 1);
      process.SendRequest(code, *model, handlerOf(handlerOf(L, third)));
      return;
    }
    default:
      lua_pop(L, 1);
      process.SendRequest(code, handlerOf(handlerOf(L, second)));
      return;
  }
}

}  // namespace

void bindNetProcess(lua_State* L) {
  // Message bodies reach scripts as shared ByteBuffer objects, which the body classes read.
  lua::Class<GameMsg>(L, "GameMsg")
      // GameMsg(code), GameMsg(code, bytes), GameMsg(code, body) and GameMsg(code, buffer).
      .factory([](lua_State* L, std::optional<int> code, lua::Ref body) {
        GameMsg msg(static_cast<std::int16_t>(code.value_or(0)));
        body.push(L);
        const int type = lua_type(L, -1);
        if (type == LUA_TSTRING) {
          std::size_t length = 0;
          const char* data = lua_tolstring(L, -1, &length);
          msg.content = std::make_shared<ByteBuffer>(ByteBuffer::FromBytes(bytesOf(std::string_view(data, length))));
        } else if (type == LUA_TUSERDATA) {
          if (const ByteBuffer* buffer = bufferAt(L, -1)) {
            msg.content = std::make_shared<ByteBuffer>(ByteBuffer::FromBytes(buffer->ToArray()));
          } else {
            BaseModel* model = bodyAt(L, -1);
            model->WriteTo(*msg.content);
          }
        }
        lua_pop(L, 1);
        return msg;
      })
      .property(
          "Code", [](const GameMsg& m) { return static_cast<int>(m.code); },
          [](GameMsg& m, int code) { m.code = static_cast<std::int16_t>(code); })
      // The body itself, shared with the message: reads advance it for every holder.
      .property("Content", [](const GameMsg& m) { return m.content; })
      // The body's unread bytes as a string, for scripts that decode bodies themselves.
      .method("GetBytes", [](const GameMsg& m) {
        const auto bytes = m.content->readable();
        return std::string(bytes.begin(), bytes.end());
      });

  lua::Class<NetProcess>(L, "NetProcess")
      .function("Connect", [](std::optional<std::string> url) { instance().Connect(url.value_or("")); })
      .function("RegisterCallBack",
                [](int msgType, ScriptHandler handler) { instance().RegisterCallBack(msgType, handlerOf(std::move(handler))); })
      .function("SetLoginCallBack", [](ScriptHandler handler) { instance().loginCallBack = handlerOf(std::move(handler)); })
      .function("UpdateBreath", [] { instance().UpdateBreath(); })
      .function("Reset", [] { instance().Reset(); })
      .function("ForceDisconnect", [] { instance().ForceDisconnect(); })
      .function("ReConnect", [] { instance().ReConnect(); })
      .function("IsConnected", []() -> bool { return instance().client().webSocketOpen(); })
      .staticProperty("isOtherLogin", [] { return instance().isOtherLogin; })
      .staticProperty(
          "reconnectTick", [] { return instance().reconnectTick; }, [](int tick) { instance().reconnectTick = tick; })
      .staticProperty("url", [] { return instance().url; })
      .function("SendRequest", [](lua_State* L, lua::Ref first, lua::Ref second, lua::Ref third) {
        sendRequest(L, first, second, third);
      });
}

}  // namespace lifeshell
