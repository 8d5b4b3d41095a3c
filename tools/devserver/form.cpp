/*
 * Converts between raw text and its percent-encoded form, and between form bodies and lists of
 * name and value pairs. Parsing cuts the body at its separators first and decodes the pieces
 * afterwards, so an escaped separator stays part of a value. Encoding runs the other way, and the
 * lookups scan the list from the front.
 */
#include "form.h"

namespace devserver {
namespace {

// Gives 0 to 15 for a hex digit of either case and -1 for other characters, which the decoder
// tests for as a negative value.
int hexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace

std::optional<std::string> percentDecode(std::string_view text, bool plusIsSpace) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    if (c == '%') {
      // Both digits must exist: "%41" has size 3 and passes with i = 0, while "%4" has size 2 and
      // is malformed.
      if (i + 2 >= text.size()) return std::nullopt;
      int hi = hexValue(text[i + 1]);
      int lo = hexValue(text[i + 2]);
      if (hi < 0 || lo < 0) return std::nullopt;
      out.push_back(static_cast<char>(hi * 16 + lo));
      i += 2;
    } else if (c == '+' && plusIsSpace) {
      out.push_back(' ');
    } else {
      out.push_back(c);
    }
  }
  return out;
}

std::string percentEncode(std::string_view text) {
  static const char* digits = "0123456789ABCDEF";
  std::string out;
  // The unsigned type keeps c >> 4 within 0 to 15 for bytes above 0x7F; byte 0xC3 becomes "%C3". A
  // blank becomes "%20", and a literal '+' becomes "%2B", so decoding with plusIsSpace restores
  // both.
  for (unsigned char c : text) {
    bool plain = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
                 c == '-' || c == '_' || c == '.' || c == '~';
    if (plain) {
      out.push_back(static_cast<char>(c));
    } else {
      out.push_back('%');
      out.push_back(digits[c >> 4]);
      out.push_back(digits[c & 15]);
    }
  }
  return out;
}

std::optional<Form> parseForm(std::string_view body) {
  Form form;
  std::size_t start = 0;
  // The bound is inclusive, and the last piece sets start to size + 1, which ends the loop.
  // "a=1&&b" yields (a, 1) and (b, empty), since empty pieces are skipped.
  while (start <= body.size()) {
    std::size_t end = body.find('&', start);
    if (end == std::string_view::npos) end = body.size();
    std::string_view piece = body.substr(start, end - start);
    if (!piece.empty()) {
      // Only the first '=' separates, so "a=b=c" has the value "b=c". Without one, the whole piece
      // is the name.
      std::size_t eq = piece.find('=');
      std::string_view rawName = piece.substr(0, eq);
      std::string_view rawValue = eq == std::string_view::npos ? std::string_view{} : piece.substr(eq + 1);
      auto name = percentDecode(rawName, true);
      auto value = percentDecode(rawValue, true);
      if (!name || !value) return std::nullopt;
      form.emplace_back(std::move(*name), std::move(*value));
    }
    start = end + 1;
  }
  return form;
}

std::string encodeForm(const Form& form) {
  std::string out;
  for (const auto& [name, value] : form) {
    // Even an empty name with an empty value writes "=", so a non-empty buffer reliably means that
    // a pair came before.
    if (!out.empty()) out.push_back('&');
    out += percentEncode(name);
    out.push_back('=');
    out += percentEncode(value);
  }
  return out;
}

// The pointer refers into the form, so it is valid only while the form lives and is not changed.
const std::string* field(const Form& form, std::string_view name) {
  for (const auto& entry : form) {
    if (entry.first == name) return &entry.second;
  }
  return nullptr;
}

std::string fieldOr(const Form& form, std::string_view name, std::string_view fallback) {
  const std::string* value = field(form, name);
  // A field that is present but empty returns its empty value; the fallback is for a missing name.
  return value ? *value : std::string(fallback);
}

// Both halves are views into the target and are still encoded. The first '?' splits, so "/a?b?c"
// gives "/a" and "b?c".
std::pair<std::string_view, std::string_view> splitTarget(std::string_view target) {
  std::size_t q = target.find('?');
  if (q == std::string_view::npos) return {target, {}};
  return {target.substr(0, q), target.substr(q + 1)};
}

}  // namespace devserver
