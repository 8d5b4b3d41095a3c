// The network transport: every transfer is an easy handle in one libcurl multi handle, which
// owns the connection cache, so connections to the same host are reused (keep-alive) across
// requests. poll() runs curl_multi_perform, which never waits on a socket.
#include "platform/web/transport.h"
#include "platform/web/web_client.h"

#include <curl/curl.h>

#include <algorithm>
#include <csignal>
#include <charconv>
#include <mutex>
#include <vector>

namespace platform::web {

namespace {

void initialiseOnce() {
  static std::once_flag once;
  std::call_once(once, [] {
    // A peer closing a socket under a write must not kill the process; libcurl cannot block
    // the signal on every platform by itself.
    std::signal(SIGPIPE, SIG_IGN);
    curl_global_init(CURL_GLOBAL_DEFAULT);
  });
}

std::string_view trim(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() &&
         (text.back() == ' ' || text.back() == '\t' || text.back() == '\r' || text.back() == '\n'))
    text.remove_suffix(1);
  return text;
}

struct Easy {
  CURL* handle = nullptr;
  std::shared_ptr<Transfer> transfer;
  curl_slist* headers = nullptr;
  char errorBuffer[CURL_ERROR_SIZE] = {};
  std::string url;     // where the request goes now (a POST's redirects are followed here)
  int redirects = 0;

  void release() {
    curl_slist_free_all(headers);
    headers = nullptr;
    transfer.reset();
    url.clear();
    redirects = 0;
  }
};

// "scheme://host:port" of an address, lowercase with the scheme's default port; "" when it
// cannot be read.
std::string originOf(const std::string& url) {
  CURLU* parsed = curl_url();
  if (parsed == nullptr) return {};
  std::string origin;
  char* scheme = nullptr;
  char* host = nullptr;
  char* port = nullptr;
  if (curl_url_set(parsed, CURLUPART_URL, url.c_str(), 0) == CURLUE_OK &&
      curl_url_get(parsed, CURLUPART_SCHEME, &scheme, 0) == CURLUE_OK &&
      curl_url_get(parsed, CURLUPART_HOST, &host, 0) == CURLUE_OK &&
      curl_url_get(parsed, CURLUPART_PORT, &port, CURLU_DEFAULT_PORT) == CURLUE_OK) {
    origin = std::string(scheme) + "://" + host + ":" + port;
    for (char& c : origin)
      if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  curl_free(scheme);
  curl_free(host);
  curl_free(port);
  curl_url_cleanup(parsed);
  return origin;
}

size_t onBody(char* data, size_t size, size_t count, void* user) {
  auto* easy = static_cast<Easy*>(user);
  const size_t bytes = size * count;
  // Returning less than was given makes libcurl end the transfer with a write error.
  return easy->transfer->receiveBody(std::string_view(data, bytes)) ? bytes : 0;
}

size_t onHeader(char* data, size_t size, size_t count, void* user) {
  auto* easy = static_cast<Easy*>(user);
  const size_t bytes = size * count;
  const std::string_view line = trim(std::string_view(data, bytes));
  if (line.starts_with("HTTP/")) {
    // Status line of a response; with redirects and "100 Continue" several arrive.
    const auto space = line.find(' ');
    long code = 0;
    if (space != std::string_view::npos) {
      const std::string_view rest = line.substr(space + 1);
      std::from_chars(rest.data(), rest.data() + rest.size(), code);
    }
    easy->transfer->receiveStatus(code);
  } else if (const auto colon = line.find(':'); colon != std::string_view::npos) {
    // A header that ends the transfer (a length over its limit) stops libcurl at once.
    if (!easy->transfer->receiveHeader(std::string(trim(line.substr(0, colon))),
                                       std::string(trim(line.substr(colon + 1)))))
      return 0;
  }
  return bytes;
}

class CurlTransport final : public Transport {
 public:
  explicit CurlTransport(CurlOptions options) : options_(std::move(options)) {
    initialiseOnce();
    multi_ = curl_multi_init();
  }

  ~CurlTransport() override {
    for (auto& easy : running_) {
      curl_multi_remove_handle(multi_, easy->handle);
      curl_easy_cleanup(easy->handle);
      easy->release();
    }
    for (CURL* handle : idle_) curl_easy_cleanup(handle);
    curl_multi_cleanup(multi_);
  }

  void start(std::shared_ptr<Transfer> transfer) override {
    auto easy = std::make_unique<Easy>();
    easy->transfer = std::move(transfer);
    if (!idle_.empty()) {
      easy->handle = idle_.back();
      idle_.pop_back();
      curl_easy_reset(easy->handle);
    } else {
      easy->handle = curl_easy_init();
    }
    if (!easy->handle) {
      easy->transfer->fail("Cannot create a network request");
      return;
    }
    if (const CURLcode rc = configure(*easy); rc != CURLE_OK) {
      easy->transfer->fail(curl_easy_strerror(rc));
      recycle(*easy);
      return;
    }
    if (const CURLMcode rc = curl_multi_add_handle(multi_, easy->handle); rc != CURLM_OK) {
      easy->transfer->fail(curl_multi_strerror(rc));
      recycle(*easy);
      return;
    }
    running_.push_back(std::move(easy));
  }

  void cancel(const Transfer& transfer) override {
    const auto it = std::find_if(running_.begin(), running_.end(), [&](const auto& easy) {
      return easy->transfer.get() == &transfer;
    });
    if (it == running_.end()) return;
    curl_multi_remove_handle(multi_, (*it)->handle);
    recycle(**it);
    running_.erase(it);
  }

  void poll() override {
    if (running_.empty()) return;
    int stillRunning = 0;
    curl_multi_perform(multi_, &stillRunning);
    int left = 0;
    while (CURLMsg* message = curl_multi_info_read(multi_, &left)) {
      if (message->msg != CURLMSG_DONE) continue;
      const auto it = std::find_if(running_.begin(), running_.end(), [&](const auto& easy) {
        return easy->handle == message->easy_handle;
      });
      if (it == running_.end()) continue;
      Easy& easy = **it;
      const CURLcode result = message->data.result;
      if (result == CURLE_OK) {
        long status = 0;
        curl_easy_getinfo(easy.handle, CURLINFO_RESPONSE_CODE, &status);
        if (followPostRedirect(easy, status)) continue;
        easy.transfer->complete(status);
      } else {
        easy.transfer->fail(easy.errorBuffer[0] ? std::string(easy.errorBuffer)
                                                : std::string(curl_easy_strerror(result)));
      }
      curl_multi_remove_handle(multi_, easy.handle);
      recycle(easy);
      running_.erase(it);
    }
  }

 private:
  CURLcode configure(Easy& easy) {
    CURL* h = easy.handle;
    const RequestSpec& spec = easy.transfer->spec();
    CURLcode rc = CURLE_OK;
    const auto set = [&](CURLoption option, auto value) {
      if (rc == CURLE_OK) rc = curl_easy_setopt(h, option, value);
    };
    set(CURLOPT_URL, spec.url.c_str());
    set(CURLOPT_PRIVATE, static_cast<void*>(&easy));
    set(CURLOPT_ERRORBUFFER, easy.errorBuffer);
    // Time-outs are the client's, on the engine clock; libcurl must never raise signals for
    // its own (the frame loop is not signal-safe).
    set(CURLOPT_NOSIGNAL, 1L);
#if LIBCURL_VERSION_NUM >= 0x075700
    // Without this, removing a handle whose name lookup is still running waits for the
    // resolver thread, which would stall the frame on an abort or a time-out.
    set(CURLOPT_QUICK_EXIT, 1L);
#endif
    set(CURLOPT_WRITEFUNCTION, &onBody);
    set(CURLOPT_WRITEDATA, static_cast<void*>(&easy));
    set(CURLOPT_HEADERFUNCTION, &onHeader);
    set(CURLOPT_HEADERDATA, static_cast<void*>(&easy));
    // A POST's form may carry credentials (a token, a signature): libcurl would resend it to
    // whatever host a 307 names, so its redirects are followed here, on its own host only.
    easy.url = spec.url;
    set(CURLOPT_FOLLOWLOCATION, spec.method == Method::Post ? 0L : 1L);
    set(CURLOPT_MAXREDIRS, kMaxRedirects);
    // Only the web: an address or a redirect can never make libcurl open a local file or
    // speak another protocol.
    set(CURLOPT_PROTOCOLS_STR, "http,https");
    set(CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    set(CURLOPT_SSL_VERIFYPEER, 1L);
    set(CURLOPT_SSL_VERIFYHOST, 2L);
    if (!options_.caFile.empty()) set(CURLOPT_CAINFO, options_.caFile.c_str());
    if (!options_.caPath.empty()) set(CURLOPT_CAPATH, options_.caPath.c_str());
    if (!options_.caPem.empty()) {
      curl_blob blob{const_cast<char*>(options_.caPem.data()), options_.caPem.size(),
                     CURL_BLOB_NOCOPY};
      set(CURLOPT_CAINFO_BLOB, &blob);
    }
    set(CURLOPT_TCP_KEEPALIVE, 1L);
    if (!options_.userAgent.empty()) set(CURLOPT_USERAGENT, options_.userAgent.c_str());

    switch (spec.method) {
      case Method::Get:
        // A recycled handle may come from a HEAD or a POST; this resets both.
        set(CURLOPT_HTTPGET, 1L);
        break;
      case Method::Head: set(CURLOPT_NOBODY, 1L); break;
      case Method::Post:
        set(CURLOPT_POST, 1L);
        set(CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(spec.body.size()));
        // The body lives in the transfer, which this handle keeps alive.
        set(CURLOPT_POSTFIELDS, spec.body.c_str());
        break;
    }

    for (const auto& [name, value] : spec.headers) {
      const std::string line = value.empty() ? name + ";" : name + ": " + value;
      curl_slist* grown = curl_slist_append(easy.headers, line.c_str());
      if (!grown) return CURLE_OUT_OF_MEMORY;
      easy.headers = grown;
    }
    // No "Expect: 100-continue" round trip before a POST body: servers answer at once.
    if (!hasHeader(spec.headers, "Expect")) {
      curl_slist* grown = curl_slist_append(easy.headers, "Expect:");
      if (!grown) return CURLE_OUT_OF_MEMORY;
      easy.headers = grown;
    }
    set(CURLOPT_HTTPHEADER, easy.headers);
    return rc;
  }

  static constexpr long kMaxRedirects = 10;

  // A POST that answered with a redirect: on the same host it goes on at the new address (a
  // 307 or 308 posts the form again, the others fetch it with GET, as browsers do) and true is
  // returned; to another host the request fails instead. False for any other reply.
  bool followPostRedirect(Easy& easy, long status) {
    if (easy.transfer->spec().method != Method::Post || status < 300 || status > 399 || status == 304) return false;
    char* location = nullptr;
    curl_easy_getinfo(easy.handle, CURLINFO_REDIRECT_URL, &location);
    if (location == nullptr) return false;
    const std::string next = location;
    const std::string origin = originOf(next);
    if (origin.empty() || origin != originOf(easy.url)) {
      easy.transfer->fail("Redirect of a form post to another host refused: " + (origin.empty() ? next : origin));
      return finishFollowing(easy);
    }
    if (++easy.redirects > kMaxRedirects) {
      easy.transfer->fail("Maximum (" + std::to_string(kMaxRedirects) + ") redirects followed");
      return finishFollowing(easy);
    }
    curl_multi_remove_handle(multi_, easy.handle);
    easy.transfer->restart();
    easy.url = next;
    curl_easy_setopt(easy.handle, CURLOPT_URL, easy.url.c_str());
    if (status != 307 && status != 308) curl_easy_setopt(easy.handle, CURLOPT_HTTPGET, 1L);
    if (curl_multi_add_handle(multi_, easy.handle) != CURLM_OK) {
      easy.transfer->fail("Cannot follow the redirect to " + next);
      return finishFollowing(easy);
    }
    return true;
  }

  // Ends a transfer the redirect check failed: the handle leaves the multi handle and is kept.
  bool finishFollowing(Easy& easy) {
    curl_multi_remove_handle(multi_, easy.handle);
    const auto it = std::find_if(running_.begin(), running_.end(), [&](const auto& e) { return e.get() == &easy; });
    recycle(easy);
    if (it != running_.end()) running_.erase(it);
    return true;
  }

  // Keeps the easy handle for the next request; its settings are reset on reuse.
  void recycle(Easy& easy) {
    easy.release();
    if (idle_.size() < 16)
      idle_.push_back(easy.handle);
    else
      curl_easy_cleanup(easy.handle);
    easy.handle = nullptr;
  }

  CurlOptions options_;
  CURLM* multi_ = nullptr;
  std::vector<std::unique_ptr<Easy>> running_;
  std::vector<CURL*> idle_;
};

}  // namespace

std::shared_ptr<Transport> makeCurlTransport(const CurlOptions& options) {
  return std::make_shared<CurlTransport>(options);
}

}  // namespace platform::web
