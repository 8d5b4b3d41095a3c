#include "core/data_form.h"

#include <fmt/core.h>

namespace lifeshell {

DataForm::DataForm(std::initializer_list<Field> fields) {
  for (const auto& [name, value] : fields) AddField(name, value);
}

bool DataForm::AddField(std::string_view name, std::string_view value) {
  // Forms hold a dozen fields at most, so a linear scan beats any index.
  if (Has(name)) return false;
  fields_.emplace_back(std::string(name), std::string(value));
  return true;
}

bool DataForm::AddField(std::string_view name, std::int64_t value) {
  return AddField(name, std::string_view(fmt::format("{}", value)));
}

const std::string* DataForm::Find(std::string_view name) const {
  for (const auto& field : fields_) {
    if (field.first == name) return &field.second;
  }
  return nullptr;
}

std::string DataForm::Get() const {
  std::string body;
  for (const auto& [name, value] : fields_) {
    if (!body.empty()) body += '&';
    body += FormUrlEncode(name);
    body += '=';
    body += FormUrlEncode(value);
  }
  return body;
}

std::string FormUrlEncode(std::string_view text) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(text.size() + text.size() / 2);
  for (char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    const bool unreserved = (byte >= 'A' && byte <= 'Z') || (byte >= 'a' && byte <= 'z') ||
                            (byte >= '0' && byte <= '9') || byte == '-' || byte == '.' ||
                            byte == '_' || byte == '*';
    if (unreserved) {
      out += c;
    } else if (byte == ' ') {
      out += '+';
    } else {
      out += '%';
      out += kHex[byte >> 4];
      out += kHex[byte & 0x0F];
    }
  }
  return out;
}

}  // namespace lifeshell
