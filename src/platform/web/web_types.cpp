#include "platform/web/web_types.h"

namespace platform::web {

namespace {

char lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

const char* reasonPhrase(long status) {
  switch (status) {
    case 400: return "Bad Request";
    case 401: return "Unauthorized";
    case 402: return "Payment Required";
    case 403: return "Forbidden";
    case 404: return "Not Found";
    case 405: return "Method Not Allowed";
    case 408: return "Request Timeout";
    case 409: return "Conflict";
    case 410: return "Gone";
    case 413: return "Payload Too Large";
    case 429: return "Too Many Requests";
    case 500: return "Internal Server Error";
    case 501: return "Not Implemented";
    case 502: return "Bad Gateway";
    case 503: return "Service Unavailable";
    case 504: return "Gateway Timeout";
    default: return nullptr;
  }
}

}  // namespace

bool headerNameEquals(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (lower(a[i]) != lower(b[i])) return false;
  return true;
}

const char* methodName(Method method) {
  switch (method) {
    case Method::Head: return "HEAD";
    case Method::Post: return "POST";
    case Method::Get: break;
  }
  return "GET";
}

std::string findHeader(const Fields& headers, std::string_view name) {
  for (const auto& [key, value] : headers)
    if (headerNameEquals(key, name)) return value;
  return {};
}

bool hasHeader(const Fields& headers, std::string_view name) {
  for (const auto& header : headers)
    if (headerNameEquals(header.first, name)) return true;
  return false;
}

std::string encodeFormComponent(std::string_view text) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(text.size() + text.size() / 2);
  for (const char ch : text) {
    const auto c = static_cast<unsigned char>(ch);
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '*' ||
        c == '-' || c == '.' || c == '_') {
      out += static_cast<char>(c);
    } else if (c == ' ') {
      out += '+';
    } else {
      out += '%';
      out += kHex[c >> 4];
      out += kHex[c & 0xF];
    }
  }
  return out;
}

std::string encodeForm(const Fields& fields) {
  std::string out;
  for (const auto& [name, value] : fields) {
    if (!out.empty()) out += '&';
    out += encodeFormComponent(name);
    out += '=';
    out += encodeFormComponent(value);
  }
  return out;
}

std::string statusErrorText(long status) {
  std::string text = "HTTP/1.1 " + std::to_string(status);
  if (const char* reason = reasonPhrase(status)) {
    text += ' ';
    text += reason;
  }
  return text;
}

}  // namespace platform::web
