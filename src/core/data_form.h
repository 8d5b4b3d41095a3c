#pragma once
// The form every HTTP request is assembled in: fields keep the order in which they were first
// added, and a name that is already present keeps its first value. The order matters because
// the body goes out in it; the first-wins rule lets a caller's own field override the
// standard fields that the request service adds afterwards.
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace lifeshell {

class DataForm {
 public:
  using Field = std::pair<std::string, std::string>;

  DataForm() = default;
  DataForm(std::initializer_list<Field> fields);

  // Adds the field unless a field of that name exists. Returns whether it was added.
  bool AddField(std::string_view name, std::string_view value);
  // The decimal text of the number.
  bool AddField(std::string_view name, std::int64_t value);
  // Without these, a literal or a plain int would be ambiguous between the two above.
  bool AddField(std::string_view name, const char* value) {
    return AddField(name, std::string_view(value ? value : ""));
  }
  bool AddField(std::string_view name, int value) {
    return AddField(name, static_cast<std::int64_t>(value));
  }

  // Every field in insertion order.
  const std::vector<Field>& Data() const { return fields_; }
  const std::vector<Field>& GetDic() const { return fields_; }

  bool Has(std::string_view name) const { return Find(name) != nullptr; }
  // The value of a field, or null when there is none.
  const std::string* Find(std::string_view name) const;
  std::size_t size() const { return fields_.size(); }
  bool empty() const { return fields_.empty(); }

  // The request body: application/x-www-form-urlencoded, UTF-8, fields in insertion order
  // (letters, digits and "*-._" as they are, a blank as '+', every other byte as %XX).
  std::string Get() const;

 private:
  std::vector<Field> fields_;
};

}  // namespace lifeshell
