/*
 * Exposes the web client to Lua as a WebRequest class: Get, Head and Post start requests, and the
 * properties read their state. Post reads its arguments from the Lua stack, with fieldsAt()
 * turning tables into sorted Fields. Nothing here calls poll(), so a script sees isDone change
 * only while the host keeps polling the client.
 */
#include "platform/web/web_lua.h"

#include <algorithm>

#include "platform/lua/binding.h"
#include "platform/web/web_client.h"

namespace platform::web {

using lua::Class;
using lua::Error;
using lua::Stack;
namespace detail = lua::detail;

namespace {

// A form or header table {name = value}; values are written as texts. Keys go in byte order
// so that a request does not depend on the table's traversal order.
Fields fieldsAt(lua_State* L, int index) {
  Fields out;
  if (lua_isnoneornil(L, index)) return out;
  if (lua_type(L, index) != LUA_TTABLE) throw detail::ArgError{index, "table"};
  // A negative index counts from the top and would point elsewhere once the loop pushes keys and
  // values.
  index = lua_absindex(L, index);
  lua_pushnil(L);
  while (lua_next(L, index) != 0) {
    // Tested by type, not by convertibility: lua_tostring would turn a number key into a string in
    // place and confuse lua_next.
    if (lua_type(L, -2) != LUA_TSTRING) {
      lua_pop(L, 2);
      throw Error("form field names must be texts");
    }
    std::string name = lua_tostring(L, -2);
    lua_pushvalue(L, -1);  // tostring on a copy keeps lua_next's key intact
    std::size_t n = 0;
    const char* value = luaL_tolstring(L, -1, &n);
    out.emplace_back(std::move(name), std::string(value, n));
    // Drops the text, the copy and the value, leaving the key on top, where lua_next expects it.
    lua_pop(L, 3);
  }
  std::sort(out.begin(), out.end());
  return out;
}

}  // namespace

void bindWeb(lua_State* L, WebClient& client) {
  // The functions below keep this bare pointer, so the client must outlive any script use of them.
  WebClient* c = &client;
  using R = WebRequest;
  Class<R>(L, "WebRequest")
      .function("Get",
                [c](std::string url, std::optional<double> timeout) {
                  // A missing timeout becomes 0, which means never.
                  return c->get(std::move(url), {.timeout = timeout.value_or(0)});
                })
      .function("Head", [c](std::string url) { return c->head(std::move(url)); })
      .function("Post",
                [c](lua_State* S) -> int {
                  // fieldsAt() throws on bad arguments, so the whole body runs inside protect().
                  return detail::protect(S, [S, c] {
                    std::string url(Stack<std::string_view>::get(S, 1));
                    Fields form = fieldsAt(S, 2);
                    RequestOptions options;
                    options.headers = fieldsAt(S, 3);
                    options.timeout = Stack<std::optional<double>>::get(S, 4).value_or(0);
                    Stack<R>::push(S, c->post(std::move(url), form, std::move(options)));
                    return 1;
                  });
                })
      .declare("url: string, form: table<string, string>?, headers: table<string, string>?, timeout: number?",
               "WebRequest")
      .property("isDone", &R::isDone)
      .property("isNetworkError", &R::isNetworkError)
      .property("isHttpError", &R::isHttpError)
      .property("responseCode", &R::responseCode)
      .property("error", &R::error)
      .property("text", &R::text)
      .property("progress", &R::progress)
      .property("url", &R::url)
      .method("GetResponseHeader", &R::responseHeader)
      .method("Abort", &R::abort);
}

}  // namespace platform::web
