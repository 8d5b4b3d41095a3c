#pragma once
// The in-app web view, headless: a component that loads its page through the web client and
// raises the events a web view raises, so scripts that open one run. Nothing is drawn.
//
// Events (each a list of handlers; scripts add functions):
//   onPageStarted(view, url)                 a load began
//   onPageProgressChanged(view, percent)     0-100, as the body arrives
//   onPageFinished(view, statusCode, url)    the page arrived (also with an HTTP error status)
//   onPageErrorReceived(view, code, message) the page could not be fetched (code -1: refused
//                                            address, -2: network failure)
//   onMessageReceived(view, message)         the page went to an address of a registered
//                                            scheme ("game://close?reward=1")
//   onOrientationChanged(view, orientation)  the screen turned while the view was open
//   onShouldClose(view) -> bool              asked before the view closes; false keeps it open
//   onClosed(view)                           the view closed
// Only http and https pages are fetched (a page from a script never reads local files); an
// address of a registered scheme is a message, never fetched.
#include "platform/engine/engine.h"
#include "platform/web/web_client.h"

#include <functional>
#include <map>
#include <optional>
#include <memory>
#include <string>
#include <vector>

namespace platform::webview {

// A message a page sends by going to "scheme://path?key=value&...".
struct WebViewMessage {
  std::string rawMessage;
  std::string scheme;
  std::string path;
  std::map<std::string, std::string> args;

  // Nothing for a text without "scheme://".
  static std::optional<WebViewMessage> parse(const std::string& address);
};

class WebView : public Component {
 public:
  explicit WebView(web::WebClient& client) : client_(&client) {}
  ~WebView() override;

  template <class... A>
  using Handlers = std::vector<std::function<void(WebView&, A...)>>;
  Handlers<const std::string&> onPageStarted;
  Handlers<int> onPageProgressChanged;
  Handlers<int, const std::string&> onPageFinished;
  Handlers<int, const std::string&> onPageErrorReceived;
  Handlers<const WebViewMessage&> onMessageReceived;
  Handlers<int> onOrientationChanged;
  std::vector<std::function<bool(WebView&)>> onShouldClose;
  Handlers<> onClosed;

  Rectangle frame;  // where it would show, in screen pixels
  // Closing destroys the view's object too (views made on an object of their own).
  bool closeDestroysObject = false;
  double timeout = 30;  // engine seconds per page

  void load(const std::string& url);
  void reload();
  void stop();
  void show() { visible_ = true; }
  void hide() { visible_ = false; }
  // Asks onShouldClose; when none says false, the view hides, tells onClosed and is destroyed
  // (with its object when closeDestroysObject).
  bool close();
  void addUrlScheme(const std::string& scheme);
  void removeUrlScheme(const std::string& scheme);
  // Kept for the page it would run in; the stand-in has no script engine, so nothing runs.
  void evaluateJavaScript(const std::string& code) { scripts_.push_back(code); }

  const std::string& url() const { return url_; }
  bool isVisible() const { return visible_; }
  bool isLoading() const;
  // The last page's body (native code and tests; scripts do not read pages).
  const std::string& pageText() const { return page_; }
  const std::vector<std::string>& evaluatedScripts() const { return scripts_; }

 protected:
  void start() override;
  void update() override;

 private:
  struct Loading {
    web::WebRequest request;
    std::string url;
  };
  web::WebClient* client_;
  std::unique_ptr<Loading> loading_;
  std::vector<std::string> schemes_;
  std::vector<std::string> scripts_;
  std::string url_;
  std::string page_;
  bool visible_ = false;
  bool closing_ = false;
  int orientation_ = -1;
  int lastPercent_ = -1;
};

// Registers "WebView" made with `client`.
void registerWebView(ComponentRegistry& registry, web::WebClient& client);

}  // namespace platform::webview
