/*
 * Fetches a page's text through the web client and reports each step of the load to the handlers
 * added to the view. load() either passes an address of a registered scheme to the message
 * handlers or starts a request, which update() then polls until it ends in a finished or an error
 * event. The request lives in loading_, so a null loading_ means that nothing is loading. Handlers
 * run in the middle of these methods and may stop the load or destroy the view, which is why
 * raise(), close() and update() hold a weak reference across the calls.
 */
#include "platform/webview/webview.h"

#include "platform/log/log.h"
#include "platform/web/web_client.h"

#include <algorithm>
#include <cctype>

namespace platform::webview {

namespace {

std::string lowerCase(std::string s) {
  for (char& c : s) c = char(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

int hexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Decodes a path or a part of a query: "a+b%21" gives "a b!". A percent sign without two hex
// digits after it is kept, so "50%" comes out unchanged.
std::string unescape(std::string_view s) {
  std::string out;
  for (std::size_t i = 0; i < s.size(); ++i) {
    if (s[i] == '+') {
      out += ' ';
    } else if (s[i] == '%' && i + 2 < s.size() && hexValue(s[i + 1]) >= 0 && hexValue(s[i + 2]) >= 0) {
      out += char(hexValue(s[i + 1]) * 16 + hexValue(s[i + 2]));
      i += 2;
    } else {
      out += s[i];
    }
  }
  return out;
}

// A handler's exception is logged and goes no further, as with the engine's own callbacks.
template <class F>
void guarded(F&& f) {
  try {
    f();
  } catch (const std::exception& e) {
    log::Errorf("web view event: {}", e.what());
  } catch (...) {
    log::Error("web view event: unknown exception");
  }
}

// The arguments reach each handler as lvalues, so none is moved away before the next handler runs.
// The loop ends once the weak reference no longer finds the view.
template <class List, class... A>
void raise(WebView& view, const List& handlers, A&&... args) {
  const Weak<WebView> alive(&view);
  const List copy = handlers;  // a handler may add or remove handlers
  for (const auto& h : copy) {
    if (!alive.get()) return;
    if (h) guarded([&] { h(view, args...); });
  }
}

}  // namespace

std::optional<WebViewMessage> WebViewMessage::parse(const std::string& address) {
  const auto sep = address.find("://");
  if (sep == std::string::npos || sep == 0) return std::nullopt;
  WebViewMessage m;
  m.rawMessage = address;
  m.scheme = lowerCase(address.substr(0, sep));
  std::string_view rest = std::string_view(address).substr(sep + 3);
  const auto q = rest.find('?');
  m.path = unescape(rest.substr(0, q));
  if (q != std::string_view::npos) {
    std::string_view query = rest.substr(q + 1);
    while (!query.empty()) {
      const auto amp = query.find('&');
      const std::string_view pair = query.substr(0, amp);
      const auto eq = pair.find('=');
      // The empty pair in "a=1&&b=2" is skipped, a key without "=" gets an empty value, and a
      // repeated key keeps its last value.
      if (!pair.empty())
        m.args[unescape(pair.substr(0, eq))] = eq == std::string_view::npos ? std::string() : unescape(pair.substr(eq + 1));
      if (amp == std::string_view::npos) break;
      query.remove_prefix(amp + 1);
    }
  }
  return m;
}

WebView::~WebView() {
  if (loading_) loading_->request.abort();
}

bool WebView::isLoading() const { return loading_ != nullptr; }

void WebView::addUrlScheme(const std::string& scheme) {
  const std::string s = lowerCase(scheme);
  // Kept in lower case because parse() lowers the scheme too and load() compares the two exactly.
  if (!s.empty() && std::find(schemes_.begin(), schemes_.end(), s) == schemes_.end()) schemes_.push_back(s);
}

void WebView::removeUrlScheme(const std::string& scheme) { std::erase(schemes_, lowerCase(scheme)); }

void WebView::load(const std::string& url) {
  if (destroyed()) return;
  const auto message = WebViewMessage::parse(url);
  // Tested before stop(), so a message leaves url_ and a page still loading as they were.
  if (message && std::find(schemes_.begin(), schemes_.end(), message->scheme) != schemes_.end()) {
    raise(*this, onMessageReceived, *message);
    return;
  }
  stop();
  url_ = url;
  raise(*this, onPageStarted, url);
  if (!message || (message->scheme != "http" && message->scheme != "https")) {
    raise(*this, onPageErrorReceived, -1, std::string("unsupported address: ") + url);
    return;
  }
  loading_ = std::make_unique<Loading>();
  loading_->url = url;
  loading_->request = client_->get(url, {.timeout = timeout});
  // No percentage equals -1, so even 0 counts as a change in update().
  lastPercent_ = -1;
}

void WebView::reload() {
  if (!url_.empty()) load(url_);
}

void WebView::stop() {
  if (!loading_) return;
  loading_->request.abort();
  loading_.reset();
}

bool WebView::close() {
  if (closing_ || destroyed()) return false;
  const Weak<WebView> alive(this);
  const auto asks = onShouldClose;
  for (const auto& ask : asks) {
    bool keep = false;
    // An ask that throws leaves keep false and so counts as a yes, as does an empty function.
    guarded([&] { keep = ask && !ask(*this); });
    if (!alive.get()) return false;
    if (keep) return false;
  }
  // Set before onClosed is raised, so a handler that calls close() again gets false.
  closing_ = true;
  stop();
  visible_ = false;
  raise(*this, onClosed);
  if (alive.get()) engine().destroy(closeDestroysObject ? static_cast<Object*>(&sceneObject()) : this);
  return true;
}

void WebView::start() { orientation_ = int(engine().application().orientation()); }

void WebView::update() {
  const int orientation = int(engine().application().orientation());
  if (orientation_ >= 0 && orientation != orientation_) {
    orientation_ = orientation;
    raise(*this, onOrientationChanged, orientation);
  }
  if (!loading_) return;
  const Weak<WebView> alive(this);
  const int percent = int(loading_->request.progress() * 100);
  if (percent != lastPercent_ && !loading_->request.isDone()) {
    lastPercent_ = percent;
    raise(*this, onPageProgressChanged, percent);
    if (!alive.get() || !loading_) return;
  }
  if (!loading_->request.isDone()) return;
  // Moved out before the closing events: isLoading() is already false in them, and a handler may
  // start another load while this one's result and address stay in done.
  const std::unique_ptr<Loading> done = std::move(loading_);
  if (done->request.isNetworkError()) {
    raise(*this, onPageErrorReceived, -2, done->request.error());
    return;
  }
  page_ = done->request.text();
  // A page may be done before 100 was seen in progress; this supplies it without repeating it.
  if (lastPercent_ != 100) {
    lastPercent_ = 100;
    raise(*this, onPageProgressChanged, 100);
    if (!alive.get()) return;
  }
  raise(*this, onPageFinished, int(done->request.responseCode()), done->url);
}

void registerWebView(ComponentRegistry& registry, web::WebClient& client) {
  registry.add<WebView>("WebView", [&client] { return new WebView(client); }).field("timeout", &WebView::timeout);
}

}  // namespace platform::webview
