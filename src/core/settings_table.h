#pragma once
// Every key of the settings file, in one table: name, type, default and meaning. The start-up
// checks the file against it (unknown keys, wrong types, missing keys that something needs) and
// the README's list of keys is written from it. A new key gets its line here.
#include <span>

#include "platform/settings/settings_keys.h"

namespace lifeshell {

std::span<const platform::SettingKey> SettingsTable();

}  // namespace lifeshell
