/*
 * Makes the web view and its messages usable from Lua by registering two classes with their
 * fields, methods and event hooks. Each AddOn method wraps a script function in a C++ closure and
 * appends it to the matching handler list of the view, from where the view calls it when the event
 * is raised. The wrappers turn the view reference into a pointer, the form in which the function
 * shapes below take it. Handlers can only be added here; no method takes one off again.
 */
#include "platform/webview/webview_lua.h"

#include "platform/engine/object_lua.h"
#include "platform/webview/webview.h"

#include <string>

namespace platform::webview {

namespace lua = platform::lua;

void bindWebView(lua_State* L, web::WebClient& client) {
  // Create's lambda copies this pointer and runs long after bindWebView() has returned.
  web::WebClient* c = &client;
  lua::Class<WebViewMessage>(L, "WebViewMessage")
      .readonlyField("rawMessage", &WebViewMessage::rawMessage)
      .readonlyField("scheme", &WebViewMessage::scheme)
      .readonlyField("path", &WebViewMessage::path)
      .property("args", [](lua_State* S, const WebViewMessage& m) {
        // A new table is built on each read, so a script that changes it leaves the message as it
        // was.
        lua_createtable(S, 0, int(m.args.size()));
        for (const auto& [k, v] : m.args) {
          // Pushed with its length, so a value holding a zero byte (from "%00") arrives whole.
          lua_pushlstring(S, v.data(), v.size());
          // This pops the value, which leaves the table on top for the next pair and for the
          // return below.
          lua_setfield(S, -2, k.c_str());
        }
        return lua::Ref::pop(S);
      });

  using Shape0 = lua::Function<void(WebView*)>;
  using ShapeText = lua::Function<void(WebView*, std::string)>;
  using ShapeInt = lua::Function<void(WebView*, int)>;
  using ShapeIntText = lua::Function<void(WebView*, int, std::string)>;
  using ShapeMessage = lua::Function<void(WebView*, const WebViewMessage&)>;
  using ShapeBool = lua::Function<bool(WebView*)>;
  lua::Class<WebView>(L, "WebView")
      .base<Component>()
      // A view on a new object under `parent`; closing it removes the object.
      .function("Create",
                [c](SceneObject* parent) {
                  Engine* e = parent ? &parent->engine() : nullptr;
                  // The engine is reached through the parent, so without one there is nothing to
                  // create the object in.
                  if (!e) throw lua::Error("WebView.Create needs a parent object");
                  SceneObject* go = e->createObject("WebView", parent);
                  auto* view = go->addComponent<WebView>(*c);
                  // The object was made for this view alone. A view that a script adds to an
                  // object of its own keeps the default, false, and closing it removes just the
                  // component.
                  view->closeDestroysObject = true;
                  return view;
                })
      .field("frame", &WebView::frame)
      .field("timeout", &WebView::timeout)
      .property("url", [](const WebView& v) { return v.url(); })
      .property("isVisible", &WebView::isVisible)
      .property("isLoading", &WebView::isLoading)
      .method("Load", &WebView::load)
      .method("Reload", &WebView::reload)
      .method("Stop", &WebView::stop)
      .method("Show", &WebView::show)
      .method("Hide", &WebView::hide)
      .method("Close", &WebView::close)
      .method("AddUrlScheme", &WebView::addUrlScheme)
      .method("RemoveUrlScheme", &WebView::removeUrlScheme)
      .method("EvaluateJavaScript", &WebView::evaluateJavaScript)
      .method("AddOnPageStarted",
              [](WebView& v, ShapeText f) {
                // The closure holds its own copy of the function object, since f ends with this
                // call while the list lives as long as the view.
                v.onPageStarted.push_back([f](WebView& w, const std::string& url) { f(&w, url); });
              })
      .method("AddOnPageProgressChanged",
              [](WebView& v, ShapeInt f) { v.onPageProgressChanged.push_back([f](WebView& w, int p) { f(&w, p); }); })
      .method("AddOnPageFinished",
              [](WebView& v, ShapeIntText f) {
                v.onPageFinished.push_back([f](WebView& w, int code, const std::string& url) { f(&w, code, url); });
              })
      .method("AddOnPageErrorReceived",
              [](WebView& v, ShapeIntText f) {
                // The same shape serves this event and the finished one: here the text is the
                // error message, there the page's address.
                v.onPageErrorReceived.push_back([f](WebView& w, int code, const std::string& m) { f(&w, code, m); });
              })
      .method("AddOnMessageReceived",
              [](WebView& v, ShapeMessage f) {
                v.onMessageReceived.push_back([f](WebView& w, const WebViewMessage& m) { f(&w, m); });
              })
      .method("AddOnOrientationChanged",
              [](WebView& v, ShapeInt f) { v.onOrientationChanged.push_back([f](WebView& w, int o) { f(&w, o); }); })
      // The view closes unless the function returns false (nil counts as yes).
      .method("AddOnShouldClose",
              [](WebView& v, ShapeBool f) { v.onShouldClose.push_back([f](WebView& w) { return f(&w).value_or(true); }); })
      .method("AddOnClosed", [](WebView& v, Shape0 f) { v.onClosed.push_back([f](WebView& w) { f(&w); }); });
}

}  // namespace platform::webview
