/*
 * Adds the ingredients window to the component registry, with no fields.
 */
#include "ui/ingredients_ui.h"

#include "platform/engine/registry.h"

namespace lifeshell {

void IngredientsUI::Register(platform::ComponentRegistry& registry) { registry.add<IngredientsUI>(kTypeName); }

}  // namespace lifeshell
