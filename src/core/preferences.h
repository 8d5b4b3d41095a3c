#pragma once
// The player's preference store as the shell reaches it. The start-up code opens the store and
// hands it over here; tests give their own. Null until then (callers treat that as empty).
namespace platform {
class Prefs;
}

namespace lifeshell {

platform::Prefs* Preferences();
void SetPreferences(platform::Prefs* prefs);

}  // namespace lifeshell
