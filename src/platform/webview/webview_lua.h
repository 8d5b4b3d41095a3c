#pragma once
// The in-app web view for scripts (library platform_webview_lua): the component WebView with its
// events (view:AddOnPageFinished(function(view, code, url) ... end) and the others of webview.h),
// WebView.Create(parent) and the message type WebViewMessage. Needs the engine's classes bound
// first.
struct lua_State;

namespace platform::web {
class WebClient;
}

namespace platform::webview {

// `client` must outlive the runtime's use of it.
void bindWebView(lua_State* L, web::WebClient& client);

}  // namespace platform::webview
