/*
 * Queues requests and moves them forward in poll(), giving each caller a handle on shared transfer
 * state. send() sorts a request into one of three lists: rejected_ for bad headers, files_ for
 * local paths, and active_ for what the transport has started. poll() empties the first two, lets
 * the transport work, then drops finished transfers and applies the time-outs. Handles read the
 * same Transfer that the client updates, so they stay readable after the client is gone.
 */
#include "platform/web/web_client.h"

#include "platform/web/transport.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <optional>

namespace platform::web {

namespace {

// Stands behind empty handles, so the accessors need no null check of their own. It is failed once
// at creation and handed out as const, so all empty handles can share it.
const Transfer& neverSent() {
  static const Transfer* none = [] {
    auto* t = new Transfer(RequestSpec{});  // kept for the whole run: handles may outlive main
    t->fail("Request was never sent");
    return t;
  }();
  return *none;
}

bool startsWithIgnoreCase(std::string_view text, std::string_view prefix) {
  return text.size() >= prefix.size() && headerNameEquals(text.substr(0, prefix.size()), prefix);
}

// The file a request reads, or nullopt when it goes to the network.
std::optional<std::string> localPathOf(std::string_view url) {
  if (startsWithIgnoreCase(url, "file://")) {
    std::string_view rest = url.substr(7);
    // Removes 9 characters, not 10, to keep the slash: "localhost/tmp/a" becomes "/tmp/a".
    if (startsWithIgnoreCase(rest, "localhost/")) rest.remove_prefix(9);
    return std::string(rest);
  }
  if (url.find("://") == std::string_view::npos) return std::string(url);
  return std::nullopt;
}

int hexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

std::string percentDecode(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    // A '%' without two hex digits after it stays as written; "a%20b" becomes "a b", since 2 * 16
    // + 0 is 32, a space.
    if (text[i] == '%' && i + 2 < text.size()) {
      const int hi = hexValue(text[i + 1]);
      const int lo = hexValue(text[i + 2]);
      if (hi >= 0 && lo >= 0) {
        out += static_cast<char>(hi * 16 + lo);
        i += 2;
        continue;
      }
    }
    out += text[i];
  }
  return out;
}

// Header lines are built from these texts; a line break in a value taken from a server reply
// (a token, say) must not be able to add headers of its own.
bool isValidHeader(const std::string& name, const std::string& value) {
  if (name.empty()) return false;
  // The cast matters where char is signed: bytes from 128 up would be negative and be refused as
  // control characters.
  for (const char c : name)
    if (static_cast<unsigned char>(c) <= 32 || c == ':' || c == 127) return false;
  // The explicit length 3 keeps the zero byte in the set; a view made from the plain literal would
  // stop before it.
  return value.find_first_of(std::string_view("\r\n\0", 3)) == std::string::npos;
}

}  // namespace

// --- WebRequest ---

namespace {
const Transfer& of(const std::shared_ptr<Transfer>& t) { return t ? *t : neverSent(); }
}  // namespace

bool WebRequest::isDone() const { return of(transfer_).isDone(); }
bool WebRequest::isNetworkError() const { return of(transfer_).isNetworkError(); }
bool WebRequest::isHttpError() const { return of(transfer_).isHttpError(); }
long WebRequest::responseCode() const { return of(transfer_).responseCode(); }
const std::string& WebRequest::error() const { return of(transfer_).error(); }
const std::string& WebRequest::text() const { return of(transfer_).body(); }
// The span borrows the transfer's body: a poll that appends to it, or the release of the last
// owner, can leave the span dangling.
std::span<const std::uint8_t> WebRequest::bytes() const {
  const std::string& body = of(transfer_).body();
  return {reinterpret_cast<const std::uint8_t*>(body.data()), body.size()};
}
float WebRequest::progress() const { return of(transfer_).progress(); }
std::uint64_t WebRequest::downloadedBytes() const { return of(transfer_).downloadedBytes(); }
std::size_t WebRequest::heldBytes() const { return of(transfer_).heldBytes(); }
std::string WebRequest::responseHeader(std::string_view name) const {
  return findHeader(of(transfer_).responseHeaders(), name);
}
const Fields& WebRequest::responseHeaders() const { return of(transfer_).responseHeaders(); }
const std::string& WebRequest::url() const { return of(transfer_).spec().url; }
Method WebRequest::method() const { return of(transfer_).spec().method; }
// Ends only the transfer's own state; a request still in active_ is taken out of the transport by
// the next poll().
void WebRequest::abort() {
  if (transfer_) transfer_->abort();
}

// --- WebClient ---

WebClient::WebClient(EngineClock clock, const CurlOptions& curl)
    : WebClient(std::move(clock), makeCurlTransport(curl)) {}

WebClient::WebClient(EngineClock clock, std::shared_ptr<Transport> transport)
    : clock_(std::move(clock)), transport_(std::move(transport)) {
  // With a clock that stays at 0 no time passes between polls, so time-outs never fire.
  if (!clock_) clock_ = [] { return 0.0; };
}

// Handles may outlive the client, and without poll() their requests would never end, so each is
// aborted and reads as done. Files and rejected requests never reached the transport and need no
// cancel.
WebClient::~WebClient() {
  for (auto& t : active_) {
    transport_->cancel(*t);
    t->abort();
  }
  for (auto& t : files_) t->abort();
  for (auto& r : rejected_) r.first->abort();
}

WebRequest WebClient::get(std::string url, RequestOptions options) {
  return send({.method = Method::Get,
               .url = std::move(url),
               .headers = std::move(options.headers),
               .timeout = options.timeout,
               .downloadPath = std::move(options.downloadPath),
               .stallTimeout = options.stallTimeout,
               .maxBytes = options.maxBytes,
               .writeInPlace = options.writeInPlace,
               .observeBody = std::move(options.observeBody)});
}

WebRequest WebClient::head(std::string url, RequestOptions options) {
  return send({.method = Method::Head,
               .url = std::move(url),
               .headers = std::move(options.headers),
               .timeout = options.timeout,
               .downloadPath = std::move(options.downloadPath),
               .stallTimeout = options.stallTimeout,
               .maxBytes = options.maxBytes,
               .writeInPlace = options.writeInPlace,
               .observeBody = std::move(options.observeBody)});
}

WebRequest WebClient::post(std::string url, const Fields& form, RequestOptions options) {
  RequestSpec spec{.method = Method::Post,
                   .url = std::move(url),
                   .headers = std::move(options.headers),
                   .body = encodeForm(form),
                   .timeout = options.timeout,
                   .downloadPath = std::move(options.downloadPath),
                   .stallTimeout = options.stallTimeout,
                   .maxBytes = options.maxBytes,
                   .writeInPlace = options.writeInPlace,
                   .observeBody = std::move(options.observeBody)};
  if (!hasHeader(spec.headers, "Content-Type"))
    spec.headers.emplace_back("Content-Type", "application/x-www-form-urlencoded");
  return send(std::move(spec));
}

WebRequest WebClient::send(RequestSpec spec) {
  const bool local = localPathOf(spec.url).has_value();
  std::string invalid;
  for (const auto& [name, value] : spec.headers)
    if (invalid.empty() && !isValidHeader(name, value)) invalid = "Invalid request header: " + name;
  std::uint64_t limit = spec.maxBytes;
  // A body kept in memory gets the default limit when the request sets none; a download keeps 0,
  // no limit. A HEAD never writes its file, so a download path does not exempt it.
  if (limit == 0 && (spec.downloadPath.empty() || spec.method == Method::Head)) limit = kMemoryBodyLimit;
  auto transfer = std::make_shared<Transfer>(std::move(spec), clock_());
  transfer->setBodyLimit(limit);
  // Tested before the local case, so a bad header fails a file request too. The failure waits in
  // rejected_ because the returned handle must not be done yet.
  if (!invalid.empty()) {
    rejected_.emplace_back(transfer, std::move(invalid));
  } else if (local) {
    files_.push_back(transfer);
  } else {
    transport_->start(transfer);
    active_.push_back(transfer);
  }
  return WebRequest(std::move(transfer));
}

namespace {

// An open regular file and its size; closed on destruction.
struct OpenFile {
  int fd = -1;
  std::uint64_t size = 0;
  OpenFile() = default;
  OpenFile(const OpenFile&) = delete;
  OpenFile& operator=(const OpenFile&) = delete;
  ~OpenFile() {
    if (fd >= 0) ::close(fd);
  }
};

// One open and one fstat: a version check reads thousands of manifests this way. O_NONBLOCK
// keeps a FIFO or device at that path from blocking the frame before fstat turns it away; it
// changes nothing for a regular file.
bool openRegular(const std::string& path, OpenFile& file) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return false;
  struct stat info {};
  if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
    ::close(fd);
    return false;
  }
  // Filled in only on success: otherwise fd stays -1, which is what serveFile() tests, and the
  // destructor has nothing to close.
  file.fd = fd;
  file.size = static_cast<std::uint64_t>(info.st_size);
  return true;
}

}  // namespace

// Plays the transport's part for a local file: status, length, chunks and end, all within one
// poll. The URL must be one that localPathOf() accepts, since the result is dereferenced; send()
// queues only such requests in files_.
void WebClient::serveFile(Transfer& transfer) {
  std::string path = *localPathOf(transfer.spec().url);
  OpenFile file;
  if (!openRegular(path, file) && path.find('%') != std::string::npos) {
    // A file address may carry escaped characters ("%20"); the literal name wins when both exist.
    std::string decoded = percentDecode(path);
    if (openRegular(decoded, file)) path = std::move(decoded);
  }
  if (file.fd < 0) {
    transfer.fail("Cannot read file: " + path);
    return;
  }
  transfer.receiveStatus(200);
  // The result can be ignored: when the size is over the limit the transfer has ended, and the
  // first receiveBody() returns false.
  transfer.receiveHeader("Content-Length", std::to_string(file.size));
  if (transfer.spec().method != Method::Head) {
    // Sized to the file, so a whole manifest comes in one read; a file that grows meanwhile
    // is read on to its end.
    std::string chunk(static_cast<std::size_t>(std::clamp<std::uint64_t>(file.size + 1, 1, 1u << 20)), '\0');
    // A 100-byte file gets a 101-byte buffer: typically one read returns 100 and the next 0, which
    // ends the loop. The buffer stops at 1 MiB, so larger files take several reads.
    for (;;) {
      const ssize_t got = ::read(file.fd, chunk.data(), chunk.size());
      if (got < 0 && errno == EINTR) continue;
      if (got < 0) {
        transfer.fail("Cannot read file: " + path);
        return;
      }
      if (got == 0) break;
      if (!transfer.receiveBody(std::string_view(chunk.data(), static_cast<std::size_t>(got)))) return;
    }
  }
  transfer.complete(200);
}

void WebClient::poll() {
  const double now = clock_();
  // Taken out of the member first: an observeBody callback may send another file request, which
  // then waits in files_ for the next poll instead of changing the vector being walked.
  auto files = std::move(files_);
  files_.clear();
  for (auto& t : files)
    if (!t->isDone()) serveFile(*t);
  auto rejected = std::move(rejected_);
  rejected_.clear();
  // A request aborted in the meantime keeps its abort text, as fail() ignores ended transfers.
  for (auto& [t, why] : rejected) t->fail(why);

  // Aborted requests leave the transport before it moves more bytes for them.
  std::erase_if(active_, [&](const std::shared_ptr<Transfer>& t) {
    if (!t->wasAborted()) return false;
    transport_->cancel(*t);
    return true;
  });

  transport_->poll();

  std::erase_if(active_, [&](const std::shared_ptr<Transfer>& t) {
    // Tested before the time-outs, so a reply completed in this very poll counts even when its
    // time is up.
    if (t->isDone()) return true;
    const double timeout = t->spec().timeout;
    // Sent at 10 with a time-out of 30, a request still runs at 39.9 and ends at the first poll
    // from 40 on.
    if (timeout > 0 && now - t->startTime() >= timeout) {
      transport_->cancel(*t);
      t->fail("Request timeout");
      return true;
    }
    const double stall = t->spec().stallTimeout;
    // Asked after the transport's poll, so bytes that came in during this call reset the silence.
    if (stall > 0 && t->idleFor(now) >= stall) {
      transport_->cancel(*t);
      char seconds[32];
      std::snprintf(seconds, sizeof seconds, "%g", stall);
      t->fail(std::string("Request timeout: nothing received for ") + seconds + " s");
      return true;
    }
    return false;
  });
}

std::size_t WebClient::activeCount() const {
  // Entries of active_ are tested one by one, since a transfer aborted between polls stays there
  // until the next one.
  return files_.size() + rejected_.size() +
         static_cast<std::size_t>(
             std::count_if(active_.begin(), active_.end(),
                           [](const std::shared_ptr<Transfer>& t) { return !t->isDone(); }));
}

}  // namespace platform::web
