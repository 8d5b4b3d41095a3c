#pragma once
// The player's preference store: text, int and float values by key, kept in one SQLite
// database file in the writable data folder.
//
// Durability: the database runs in write-ahead-log mode and every set or delete is its own
// committed transaction before the call returns, so a value that was written survives the
// process being killed at any moment, and a write torn by a crash is rolled back whole (the
// file never holds half a value). The log is synced with synchronous=NORMAL: that keeps a set
// cheap enough to call every frame (no fsync per write); `save()` checkpoints the log into the
// database file and syncs both, after which the values also survive a power loss. Call it when
// the application pauses or quits.
//
// A file that is not a readable database (torn by a disk fault, overwritten by something else)
// is logged as an error, moved aside to <path>.corrupt and the store starts empty, so a broken
// file never stops the game from starting. When no file can be opened at all the store lives in
// memory for this run and says so in the log.
//
// Keys and values come from scripts; they only ever reach SQLite as bound parameters.
// Main thread only.
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

class Prefs {
 public:
  // Opens the database at `path`, creating it and its folder when missing.
  explicit Prefs(std::string path);
  ~Prefs();
  Prefs(const Prefs&) = delete;
  Prefs& operator=(const Prefs&) = delete;

  const std::string& path() const { return path_; }
  // False when the file could not be used and the values live only in memory.
  bool isPersistent() const;

  bool hasKey(std::string_view key) const;
  void deleteKey(std::string_view key);
  void deleteAll();

  // A key holds one value of one type; setting it with another type replaces it.
  void setString(std::string_view key, std::string_view value);
  void setInt(std::string_view key, int value);
  void setFloat(std::string_view key, float value);

  // The stored value when the key holds a value of that type, otherwise `fallback`.
  std::string getString(std::string_view key, std::string_view fallback = {}) const;
  int getInt(std::string_view key, int fallback = 0) const;
  float getFloat(std::string_view key, float fallback = 0.0f) const;

  // Every key, in byte order (the debug console lists them).
  std::vector<std::string> keys() const;

  // Writes the log into the database file and syncs it. False (and an error line) on failure.
  bool save();

 private:
  struct Db;
  std::string path_;
  std::unique_ptr<Db> db_;
};

}  // namespace platform
