/*
 * Keeps one process-wide, unowned store pointer, which each SetPreferences call replaces.
 */
#include "core/preferences.h"

namespace lifeshell {

namespace {
platform::Prefs* store = nullptr;
}

platform::Prefs* Preferences() { return store; }
void SetPreferences(platform::Prefs* prefs) { store = prefs; }

}  // namespace lifeshell
