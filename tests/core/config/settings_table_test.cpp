/*
 * Keeps the settings table, the README and the demo settings in step. One test cuts out the README
 * text between two marker lines and compares it with the Markdown generated from the table. The
 * other looks for repeated names and empty meanings, then checks the demo file against the table.
 * Both read from LIFESHELL_SOURCE_DIR, so the source tree must be there at run time.
 */
#include "core/settings_table.h"

#include <gtest/gtest.h>

#include <fstream>
#include <set>
#include <sstream>
#include <string>

#include "platform/settings/settings.h"

namespace {

// Binary mode keeps the line ends as they are. A file that can't be opened gives an empty string,
// which then fails at the first marker.
std::string readText(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

const char* const kBegin = "<!-- settings keys: generated from src/core/settings_table.cpp -->\n";
const char* const kEnd = "<!-- end of settings keys -->\n";

}  // namespace

TEST(SettingsTable, TheReadmeListsEveryKeyAsTheTableHasIt) {
  const std::string readme = readText(std::string(LIFESHELL_SOURCE_DIR) + "/README.md");
  const std::string expected = platform::SettingKeysMarkdown(lifeshell::SettingsTable());
  const auto begin = readme.find(kBegin);
  const auto end = readme.find(kEnd);
  ASSERT_NE(begin, std::string::npos) << "README.md lacks the line " << kBegin;
  ASSERT_NE(end, std::string::npos) << "README.md lacks the line " << kEnd;
  // Starts after the begin marker and its line break. With begin at 100, a marker of 60 characters
  // and end at 500, it takes 340 characters from 160.
  const std::string listed = readme.substr(begin + std::string(kBegin).size(), end - begin - std::string(kBegin).size());
  EXPECT_EQ(listed, expected) << "put this between the two marker lines of README.md:\n" << expected;
}

TEST(SettingsTable, NamesAreUniqueAndTheDemoSettingsUseOnlyKnownKeys) {
  std::set<std::string_view> names;
  for (const auto& key : lifeshell::SettingsTable()) {
    EXPECT_TRUE(names.insert(key.name).second) << key.name;
    EXPECT_FALSE(key.meaning.empty()) << key.name;
  }
  std::string error;
  const auto demo = platform::Settings::loadFile(std::string(LIFESHELL_SOURCE_DIR) + "/content/settings/demo.json", &error);
  ASSERT_TRUE(demo) << error;
  const auto report = platform::CheckSettings(*demo, lifeshell::SettingsTable());
  EXPECT_TRUE(report.ok());
  // front() is evaluated only when the check fails, so never on an empty list.
  EXPECT_TRUE(report.warnings.empty()) << report.warnings.front();
}
