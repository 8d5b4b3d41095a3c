#pragma once
// Plain types shared by the web client and its transports.
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace platform::web {

enum class Method { Get, Head, Post };

const char* methodName(Method method);  // "GET", "HEAD", "POST"

// Name/value pairs in order: request and reply headers, form fields.
using Fields = std::vector<std::pair<std::string, std::string>>;

// What the caller asks for. Built by the WebClient's helpers or by hand for `send`.
struct RequestSpec {
  Method method = Method::Get;
  // http:// or https:// address; a file:// address or a plain path is read from disk.
  std::string url;
  Fields headers;
  std::string body;  // sent with POST
  // Engine seconds from the start until the request gives up; 0 waits forever.
  double timeout = 0;
  // When set, the reply body is written to this file instead of memory (large downloads).
  // The file is replaced only when the whole body arrived with a status below 400.
  std::string downloadPath;
  // Engine seconds the transfer may go without receiving anything (status, headers or body)
  // before it fails with a "Request timeout"; 0 = no such limit. A large download that keeps
  // moving is never cut, a server that stops sending is.
  double stallTimeout = 0;
  // The largest body accepted. A Content-Length above it, or a body growing past it (or past
  // its own Content-Length), fails the request as soon as that is seen. 0 = the client's
  // limit for bodies held in memory (WebClient::kMemoryBodyLimit), none for download files.
  std::uint64_t maxBytes = 0;
  // The body is written to downloadPath itself rather than through "<downloadPath>.part" and
  // a rename: for a caller that owns a temporary name and checks the file before using it.
  // A failed transfer still removes the file.
  bool writeInPlace = false;
  // Sees each chunk of the body as it arrives, before it is stored (digests of a download
  // that goes to a file). Called on the main thread inside poll().
  std::function<void(std::string_view)> observeBody;
};

// Header names compare without regard to ASCII case.
bool headerNameEquals(std::string_view a, std::string_view b);
// First value of the header `name` (case-insensitive), "" when absent.
std::string findHeader(const Fields& headers, std::string_view name);
bool hasHeader(const Fields& headers, std::string_view name);

// application/x-www-form-urlencoded, UTF-8: letters, digits and "*-._" stay, a space becomes
// "+", every other byte is %XX with upper-case hex. Fields are joined with "&" in order.
std::string encodeFormComponent(std::string_view text);
std::string encodeForm(const Fields& fields);

// "HTTP/1.1 404 Not Found": the error text of a reply with an error status.
std::string statusErrorText(long status);

// A reply for a log line: at most `limit` bytes of it, bytes that are not printable text
// escaped (\xNN, \n), and, when cut, "... (<size> bytes)" after it. A hostile or broken
// server can then neither fill the log nor write control characters into it.
std::string logPreview(std::string_view text, std::size_t limit = 1024);

// Whether the address goes to the network over http or https (the scheme in any case); plain
// paths and file:// addresses, which the client reads from disk, do not.
bool isWebAddress(std::string_view url);

}  // namespace platform::web
