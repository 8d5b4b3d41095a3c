#pragma once
// Plain types shared by the web client and its transports.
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

}  // namespace platform::web
