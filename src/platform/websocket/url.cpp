#include "platform/websocket/url.h"

#include <arpa/inet.h>

#include <algorithm>
#include <cctype>

namespace platform::websocket {

namespace {

// Lets a check report and return in one statement; a null error pointer just drops the text.
std::optional<Url> fail(std::string* error, std::string text) {
  if (error) *error = std::move(text);
  return std::nullopt;
}

bool startsWithNoCase(std::string_view text, std::string_view prefix) {
  if (text.size() < prefix.size()) return false;
  for (std::size_t i = 0; i < prefix.size(); ++i) {
    // Only the text is lowered, so the prefix has to be given in lower case.
    if (std::tolower(static_cast<unsigned char>(text[i])) != prefix[i]) return false;
  }
  return true;
}

bool isIpv4(const std::string& host) {
  in_addr a{};
  return inet_pton(AF_INET, host.c_str(), &a) == 1;
}

bool isIpv6(const std::string& host) {
  in6_addr a{};
  return inet_pton(AF_INET6, host.c_str(), &a) == 1;
}

}  // namespace

std::optional<Url> parseUrl(std::string_view text, std::string* error) {
  Url url;
  std::string_view rest;
  if (startsWithNoCase(text, "wss://")) {
    url.secure = true;
    rest = text.substr(6);
  } else if (startsWithNoCase(text, "ws://")) {
    rest = text.substr(5);
  } else {
    return fail(error, "not a ws:// or wss:// address");
  }
  // The fragment goes first, so a "/" or "?" inside it cannot be taken for the start of the
  // target.
  if (auto hash = rest.find('#'); hash != std::string_view::npos) rest = rest.substr(0, hash);
  // npos is the largest value, so min() picks whichever mark comes first, or npos when there is
  // neither. In "host?x=/a" the authority ends at the "?".
  const std::size_t authorityEnd = std::min(rest.find('/'), rest.find('?'));
  std::string_view authority = rest.substr(0, authorityEnd);
  std::string_view target = authorityEnd == std::string_view::npos ? std::string_view{} : rest.substr(authorityEnd);
  if (authority.find('@') != std::string_view::npos) return fail(error, "user information is not supported");

  std::string_view hostPart;
  std::string_view portPart;
  bool bracketed = false;
  if (!authority.empty() && authority.front() == '[') {
    const auto close = authority.find(']');
    if (close == std::string_view::npos) return fail(error, "unterminated IPv6 address");
    // In "[::1]" the closing bracket is at index 4, so three characters from index 1 give "::1".
    hostPart = authority.substr(1, close - 1);
    std::string_view after = authority.substr(close + 1);
    if (!after.empty()) {
      if (after.front() != ':') return fail(error, "bad text after the IPv6 address");
      portPart = after.substr(1);
      if (portPart.empty()) return fail(error, "empty port");
    }
    bracketed = true;
  } else {
    // Without a colon, npos makes substr() take the whole authority. An unbracketed "::1" splits
    // into host ":" and port "1", and the colon check below refuses it.
    const auto colon = authority.rfind(':');
    hostPart = authority.substr(0, colon);
    if (colon != std::string_view::npos) {
      portPart = authority.substr(colon + 1);
      if (portPart.empty()) return fail(error, "empty port");
    }
  }
  if (hostPart.empty()) return fail(error, "no host");
  for (char c : hostPart) {
    const auto u = static_cast<unsigned char>(c);
    if (u <= 0x20 || u == 0x7f || c == '%' || c == '\\' || (!bracketed && c == ':')) {
      return fail(error, "bad character in the host");
    }
  }
  url.host.assign(hostPart);
  if (bracketed && !isIpv6(url.host)) return fail(error, "bad IPv6 address");

  if (!portPart.empty()) {
    // Five digits at most keep std::stoi from overflowing, and the digit test keeps it from
    // throwing or accepting a sign.
    if (portPart.size() > 5 || !std::all_of(portPart.begin(), portPart.end(), [](char c) { return c >= '0' && c <= '9'; })) {
      return fail(error, "bad port");
    }
    const int port = std::stoi(std::string(portPart));
    if (port < 1 || port > 65535) return fail(error, "bad port");
    // Rewriting the number drops leading zeros, so "0080" becomes "80" and is recognised as the
    // default port.
    url.port = std::to_string(port);
  } else {
    url.port = url.secure ? "443" : "80";
  }
  const bool defaultPort = url.port == (url.secure ? "443" : "80");

  // The target goes into the request line, where a space or line break would end it early.
  for (char c : target) {
    const auto u = static_cast<unsigned char>(c);
    if (u <= 0x20 || u == 0x7f) return fail(error, "bad character in the path");
  }
  url.target = target.empty() ? "/" : std::string(target);
  if (url.target.front() == '?') url.target.insert(url.target.begin(), '/');

  url.hostIsAddress = bracketed || isIpv4(url.host);
  url.hostHeader = bracketed ? "[" + url.host + "]" : url.host;
  if (!defaultPort) url.hostHeader += ":" + url.port;
  return url;
}

}  // namespace platform::websocket
