/*
 * Supplies the stateless helpers behind web requests: header lookup, form encoding, error and log
 * text, and the test for network addresses. Header lookups go through headerNameEquals(), so they
 * share one rule for letter case. encodeForm() builds a body by passing every name and value
 * through encodeFormComponent(). Results are returned by value and no state is kept between calls,
 * so the functions can be called in any order.
 */
#include "platform/web/web_types.h"

#include <algorithm>

namespace platform::web {

namespace {

// Maps A-Z only and ignores the locale, so bytes from 0x80 up compare exactly.
char lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

// Returns nullptr for a status without an entry; statusErrorText() then leaves the phrase out.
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
  // Equal lengths are also what lets the loop index b with a's range.
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (lower(a[i]) != lower(b[i])) return false;
  return true;
}

const char* methodName(Method method) {
  switch (method) {
    case Method::Head: return "HEAD";
    case Method::Post: return "POST";
    // Get leaves the switch and shares the final return, so a value outside the enum also gives
    // "GET".
    case Method::Get: break;
  }
  return "GET";
}

// The first match wins when a name is repeated. An empty value and a missing header both give "";
// hasHeader() tells them apart.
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
  // Only a guess at half as much again: an escaped byte takes three characters, so text full of
  // escapes still grows the string.
  out.reserve(text.size() + text.size() / 2);
  for (const char ch : text) {
    // The unsigned value keeps both hex indexes within 0 to 15 where char is signed. Byte 0xC3
    // gives indexes 12 and 3, so "%C3".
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
    // Every field adds at least "=", so out is empty only before the first one, even when names
    // and values are empty.
    if (!out.empty()) out += '&';
    out += encodeFormComponent(name);
    out += '=';
    out += encodeFormComponent(value);
  }
  return out;
}

// A known status gets its phrase, as in "HTTP/1.1 404 Not Found"; 418 has no entry and gives just
// "HTTP/1.1 418".
std::string statusErrorText(long status) {
  std::string text = "HTTP/1.1 " + std::to_string(status);
  if (const char* reason = reasonPhrase(status)) {
    text += ' ';
    text += reason;
  }
  return text;
}

namespace {

// Length of the well-formed UTF-8 sequence at the start of `text`, 0 when there is none.
std::size_t utf8SequenceLength(std::string_view text) {
  const auto lead = static_cast<unsigned char>(text[0]);
  std::size_t length = 0;
  if (lead >= 0xc2 && lead <= 0xdf) length = 2;
  else if (lead >= 0xe0 && lead <= 0xef) length = 3;
  else if (lead >= 0xf0 && lead <= 0xf4) length = 4;
  // The size test must come before the loop, which reads up to length bytes. A character cut off
  // by the end of the view therefore counts as malformed.
  if (length == 0 || text.size() < length) return 0;
  for (std::size_t i = 1; i < length; ++i)
    if ((static_cast<unsigned char>(text[i]) & 0xc0) != 0x80) return 0;
  return length;
}

}  // namespace

std::string logPreview(std::string_view text, std::size_t limit) {
  static constexpr char kHex[] = "0123456789abcdef";
  // The limit counts input bytes. Escapes make the output longer, up to four characters for one
  // byte.
  const std::string_view shown = text.substr(0, std::min(text.size(), limit));
  std::string out;
  out.reserve(shown.size() + 32);
  for (std::size_t i = 0; i < shown.size();) {
    const auto c = static_cast<unsigned char>(shown[i]);
    if (c == '\n') {
      out += "\\n";
    } else if (c == '\\') {
      // Doubling the backslash keeps a literal "\n" in the reply distinct from an escaped line
      // break.
      out += "\\\\";
    } else if ((c >= 0x20 && c < 0x7f) || c == '\t') {
      out += static_cast<char>(c);
    } else if (const std::size_t length = c >= 0x80 ? utf8SequenceLength(shown.substr(i)) : 0; length > 0) {
      out.append(shown.substr(i, length));  // text in any language stays readable
      // Steps over the whole sequence; the continue skips the single-byte step at the end of the
      // loop.
      i += length;
      continue;
    } else {
      out += "\\x";
      out += kHex[c >> 4];
      out += kHex[c & 15];
    }
    ++i;
  }
  if (shown.size() < text.size()) out += "... (" + std::to_string(text.size()) + " bytes)";
  return out;
}

bool isWebAddress(std::string_view url) {
  const std::size_t colon = url.find("://");
  // Without "://" the text is a plain path, which is not a network address.
  if (colon == std::string_view::npos) return false;
  std::string scheme(url.substr(0, colon));
  std::transform(scheme.begin(), scheme.end(), scheme.begin(), [](unsigned char c) { return std::tolower(c); });
  return scheme == "http" || scheme == "https";
}

}  // namespace platform::web
