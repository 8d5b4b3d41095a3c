#include "core/data_form.h"

#include <fmt/core.h>

#include "platform/web/web_types.h"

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
  // The same encoder the web client puts on the wire.
  return platform::web::encodeForm(fields_);
}

}  // namespace lifeshell
