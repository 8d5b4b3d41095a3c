#pragma once
// ws:// and wss:// addresses, split into what the resolver, TLS and the upgrade request need.
#include <optional>
#include <string>
#include <string_view>

namespace platform::websocket {

struct Url {
  bool secure = false;     // wss
  std::string host;        // as the resolver wants it: "example.com", "127.0.0.1", "::1"
  std::string port;        // decimal, defaulted from the scheme
  std::string target;      // path and query, at least "/"
  std::string hostHeader;  // the Host header: host, bracketed when IPv6, ":port" unless default
  bool hostIsAddress = false;  // an IP literal: no SNI is sent for it
};

// Nullopt with `error` set for anything but a well-formed ws/wss address.
std::optional<Url> parseUrl(std::string_view text, std::string* error = nullptr);

}  // namespace platform::websocket
