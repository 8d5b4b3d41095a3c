/*
 * Tests a store of typed values under string keys, kept in a database file. The fixture gives each
 * test an empty folder, and a test of persistence closes one store, or kills the process that
 * holds it, before opening another on the same path. Tests of unusable files start a log capture
 * before the store opens, because the error is logged during opening.
 */
#include "platform/prefs/prefs.h"

#include "platform/log/log.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>

namespace fs = std::filesystem;
using platform::Prefs;

namespace {

class PrefsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::random_device rd;
    dir_ = fs::temp_directory_path() / ("lifeshell_prefs_" + std::to_string(rd()));
    fs::create_directories(dir_);
  }
  // Stores are locals of the test body, so they are closed before the folder is deleted.
  void TearDown() override { fs::remove_all(dir_); }
  // Builds the path without creating anything; the store makes its own file.
  std::string file(const std::string& name = "prefs.db") const { return (dir_ / name).string(); }

  fs::path dir_;
};

TEST_F(PrefsTest, TypedValuesKeepTheirTypeAndFallBackOtherwise) {
  Prefs prefs(file());
  prefs.setString("language", "Chinese");
  prefs.setInt("OpenBGM", 1);
  prefs.setFloat("MusicVolume", 0.35f);
  prefs.setString("username", "");
  // Quotes and SQL in a key must be taken as plain data; the other keys are read back afterwards.
  prefs.setString("weird key'; DROP TABLE prefs; --", "still a value");

  EXPECT_EQ(prefs.getString("language"), "Chinese");
  EXPECT_EQ(prefs.getInt("OpenBGM", 7), 1);
  EXPECT_EQ(prefs.getFloat("MusicVolume"), 0.35f);
  EXPECT_TRUE(prefs.hasKey("username"));
  // An empty string is a stored value, so the fallback is not used.
  EXPECT_EQ(prefs.getString("username", "fallback"), "");
  EXPECT_EQ(prefs.getString("weird key'; DROP TABLE prefs; --"), "still a value");

  // A key holds one type: asking for another gives the fallback, not a conversion.
  EXPECT_EQ(prefs.getInt("language", -5), -5);
  EXPECT_EQ(prefs.getString("OpenBGM", "none"), "none");
  EXPECT_EQ(prefs.getFloat("OpenBGM", 2.5f), 2.5f);
  EXPECT_EQ(prefs.getInt("MusicVolume", 9), 9);
  EXPECT_EQ(prefs.getInt("missing", 42), 42);
  EXPECT_EQ(prefs.getString("missing", "dflt"), "dflt");

  // Setting with another type replaces the value.
  prefs.setInt("language", 3);
  // A key has one slot, not one for each type: the old text is gone once the number is set.
  EXPECT_EQ(prefs.getString("language", "gone"), "gone");
  EXPECT_EQ(prefs.getInt("language"), 3);

  // Texts are bytes: embedded NULs and UTF-8 survive.
  const std::string binary("a\0b\xe4\xb8\xad", 6);
  // Six bytes: "a", a NUL, "b" and one three-byte UTF-8 character. They serve as key and value, so
  // both must be handled by length.
  prefs.setString(binary, binary);
  EXPECT_EQ(prefs.getString(binary), binary);
}

TEST_F(PrefsTest, ExtremeNumbersRoundTrip) {
  Prefs prefs(file());
  // The lowest int is written as a subtraction because 2147483648 does not fit an int, and the
  // list needs one common type.
  for (int value : {0, -1, 2147483647, -2147483647 - 1}) {
    prefs.setInt("i", value);
    EXPECT_EQ(prefs.getInt("i"), value);
  }
  // 1e-38f lies below the smallest normal float and 3.4e38f close to the largest, so any rounding
  // or flushing to zero would show.
  for (float value : {0.0f, -0.1f, 1e-38f, 3.4e38f, 0.1f}) {
    prefs.setFloat("f", value);
    EXPECT_EQ(prefs.getFloat("f"), value);
  }
}

TEST_F(PrefsTest, HasDeleteAndDeleteAll) {
  Prefs prefs(file());
  prefs.setInt("billborad_1", 1700000000);
  prefs.setInt("billborad_2", 1700000001);
  prefs.setString("token", "t");
  EXPECT_EQ(prefs.keys(), (std::vector<std::string>{"billborad_1", "billborad_2", "token"}));

  prefs.deleteKey("billborad_1");
  // Deleting an unknown key is allowed and does nothing.
  prefs.deleteKey("never there");
  EXPECT_FALSE(prefs.hasKey("billborad_1"));
  EXPECT_TRUE(prefs.hasKey("billborad_2"));

  prefs.deleteAll();
  EXPECT_TRUE(prefs.keys().empty());
  EXPECT_FALSE(prefs.hasKey("token"));
  prefs.setString("token", "after clear");
  EXPECT_EQ(prefs.getString("token"), "after clear");
}

TEST_F(PrefsTest, ValuesSurviveReopenAndTheFolderIsCreated) {
  const std::string path = file("nested/data/prefs.db");
  {
    Prefs prefs(path);
    EXPECT_TRUE(prefs.isPersistent());
    prefs.setString("userId", "12345");
    prefs.setFloat("SoundVolume", 0.5f);
    prefs.setInt("isExists", 1);
    // A deletion has to reach the file as well, or the key would be back after reopening.
    prefs.deleteKey("isExists");
    EXPECT_TRUE(prefs.save());
  }
  Prefs again(path);
  EXPECT_EQ(again.getString("userId"), "12345");
  EXPECT_EQ(again.getFloat("SoundVolume"), 0.5f);
  EXPECT_FALSE(again.hasKey("isExists"));
}

TEST_F(PrefsTest, AcknowledgedWritesSurviveKillDuringWrites) {
  const std::string path = file();
  int pipeFds[2];
  ASSERT_EQ(pipe(pipeFds), 0);
  // The fork comes before any store is opened, so the two processes share no database handle.
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    close(pipeFds[0]);
    Prefs prefs(path);
    // Writes forever; every write that returned is reported to the parent, which kills this
    // process while it is in the middle of further writes.
    for (int i = 0;; ++i) {
      prefs.setString("key" + std::to_string(i), std::string(200, static_cast<char>('a' + i % 26)));
      prefs.setInt("count", i + 1);
      // The number goes out after both writes returned, so what the parent reads is already
      // acknowledged. _exit skips the test framework's cleanup, which belongs to the parent.
      if (write(pipeFds[1], &i, sizeof i) != sizeof i) _exit(1);
    }
  }
  // With its own copy of the write end open, the parent would never see the end of the pipe and
  // would hang if the child died early.
  close(pipeFds[1]);
  int acknowledged = -1;
  int value = 0;
  while (acknowledged < 300 && read(pipeFds[0], &value, sizeof value) == sizeof value)
    acknowledged = value;
  kill(child, SIGKILL);
  int status = 0;
  // Waits until the child is really gone, so that it cannot write while the file is reopened.
  waitpid(child, &status, 0);
  close(pipeFds[0]);
  ASSERT_TRUE(WIFSIGNALED(status));
  ASSERT_GE(acknowledged, 300);

  platform::log::Capture capture;
  Prefs prefs(path);
  EXPECT_TRUE(prefs.isPersistent());
  EXPECT_FALSE(capture.containsPart("not a readable database"));
  // Writes landed in order: the counter is at least what was acknowledged, and every key it
  // counts is whole.
  const int count = prefs.getInt("count");
  // Numbers start at 0: after reading 300, keys 0 to 300 are written and the count is at least
  // 301. It may be higher, as the child went on writing until it was killed.
  EXPECT_GE(count, acknowledged + 1);
  // Each key is set before the count that includes it, so no counted key may be missing.
  for (int i = 0; i < count; ++i) {
    ASSERT_EQ(prefs.getString("key" + std::to_string(i)),
              std::string(200, static_cast<char>('a' + i % 26)))
        << "key" << i;
  }
}

TEST_F(PrefsTest, CorruptFileIsMovedAsideAndTheStoreStartsEmpty) {
  const std::string path = file();
  {
    std::ofstream out(path, std::ios::binary);
    out << std::string(8192, 'x');
  }
  platform::log::Capture capture;
  {
    Prefs prefs(path);
    EXPECT_TRUE(prefs.isPersistent());
    EXPECT_TRUE(prefs.keys().empty());
    prefs.setString("language", "English");
  }
  // Exactly one line: moving the file aside is reported once, and nothing else is logged.
  ASSERT_EQ(capture.lines().size(), 1u);
  EXPECT_EQ(capture.lines()[0].level, platform::log::Level::Error);
  EXPECT_NE(capture.lines()[0].text.find("moved it to " + path + ".corrupt"), std::string::npos)
      << capture.lines()[0].text;
  // All 8192 bytes are kept under the new name, so the old data can still be looked at.
  EXPECT_EQ(fs::file_size(path + ".corrupt"), 8192u);

  Prefs again(path);
  EXPECT_EQ(again.getString("language"), "English");
  // Still one line: the second opening finds a proper database and moves nothing.
  EXPECT_EQ(capture.lines().size(), 1u);
}

TEST_F(PrefsTest, UnusableLocationFallsBackToMemoryWithAnError) {
  // A folder where the database file should be: it can never be opened.
  fs::create_directories(file("taken"));
  platform::log::Capture capture;
  Prefs prefs(file("taken"));
  EXPECT_FALSE(prefs.isPersistent());
  EXPECT_TRUE(capture.containsPart("will not be kept"));
  prefs.setInt("OpenSoundEffect", 0);
  EXPECT_EQ(prefs.getInt("OpenSoundEffect", 1), 0);
  // Unlike a corrupt file, the folder is left where it is.
  EXPECT_TRUE(fs::is_directory(file("taken")));
}

}  // namespace
