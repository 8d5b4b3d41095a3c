// The profile's bag: what the player carries and has placed, as small {tuid, productCode}
// records under fixed keys.
#include <string>

#include "net/http_models.h"
#include "platform/json/json.h"

namespace lifeshell {

namespace {

using Profile = UserProfileResult::UserProfile;

// Writes the record as JSON text and parses it back: tuid 7 with code "A1" becomes
// {"tuid":7,"productCode":"A1"}. quote escapes the code so that it cannot break the text, and
// createby appears only when given.
JsonValue item(int tuid, const std::string& productCode, std::optional<std::int64_t> createby = std::nullopt) {
  std::string json = "{\"tuid\":" + std::to_string(tuid) + ",\"productCode\":" + platform::json::quote(productCode);
  if (createby) json += ",\"createby\":" + std::to_string(*createby);
  json += "}";
  return JsonValue::Parse(json).value_or(JsonValue());
}

void clear(JsonMap& bag, const char* key) {
  // Only an entry that is already there is reset; a missing key is left missing.
  if (JsonValue* entry = bag.find(key)) *entry = JsonValue();
}

}  // namespace

void Profile::ClearBagCarry() {
  clear(bag, "snacks");
  clear(bag, "cordial");
}

void Profile::ClearFood() { clear(bag, "food"); }
void Profile::ClearOpposite() { clear(bag, "opposite"); }
void Profile::ClearCold() { bag.set("cold", JsonValue()); }

void Profile::UpdateBagFood(const ProductInfoResult::Product& product, int location) {
  // Location 1 is the food slot, and every other value goes to "opposite".
  bag.set(location == 1 ? "food" : "opposite", item(product.tuid, product.productCode));
}

void Profile::UpdateBagFood(const UseProductResult& product) {
  // The food entry is always replaced, but "opposite" keeps its old content when the reply carries
  // none.
  bag.set("food", item(product.result.tuid, product.result.productCode, product.result.createby));
  if (product.opposite)
    bag.set("opposite", item(product.opposite->tuid, product.opposite->productCode, product.opposite->createby));
}

void Profile::UpdateBagCold(int tuid, const std::string& productCode) { bag.set("cold", item(tuid, productCode)); }

std::optional<JsonValue> Profile::GetCold() const {
  const JsonValue* cold = bag.find("cold");
  // A missing entry and one that is null both mean there is no cold item, so callers need not tell
  // them apart.
  if (!cold || cold->isNull()) return std::nullopt;
  return *cold;
}

}  // namespace lifeshell
