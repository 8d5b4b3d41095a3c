/*
 * Keeps typed values by key in one SQLite table, using statements that are prepared once per
 * connection and then reused. The constructor tries the file, then a fresh file after moving a
 * corrupt one aside, then an in-memory database, so later calls find either an open handle or a
 * null one. The methods that read or write values test that handle first, then take their
 * statement with use(), bind, step, and reset it through done() or Db::run. They share a single
 * connection opened without SQLite's own mutex, so calls from two threads must not overlap.
 */
#include "platform/prefs/prefs.h"

#include "platform/log/log.h"

#include <sqlite3.h>

#include <filesystem>
#include <system_error>

namespace platform {

namespace {

// WITHOUT ROWID keeps the rows in the primary key's own b-tree, so a lookup by key needs no second
// search by rowid.
constexpr const char* kSchema =
    "CREATE TABLE IF NOT EXISTS prefs (key TEXT PRIMARY KEY NOT NULL, value) WITHOUT ROWID";

// The value column has no declared type, so SQLite keeps each value's own storage class
// (integer, real, text) and typeof() tells the three kinds apart.
constexpr const char* kSelect = "SELECT value FROM prefs WHERE key = ?1 AND typeof(value) = ?2";
// Ignores the value's type, so hasKey can be true while a getter of another type still returns its
// fallback.
constexpr const char* kHas = "SELECT 1 FROM prefs WHERE key = ?1";
// One statement covers both the new and the existing key, so a set stays a single transaction. The
// replaced value brings its own storage class with it.
constexpr const char* kUpsert =
    "INSERT INTO prefs (key, value) VALUES (?1, ?2) "
    "ON CONFLICT(key) DO UPDATE SET value = excluded.value";
constexpr const char* kDelete = "DELETE FROM prefs WHERE key = ?1";
constexpr const char* kDeleteAll = "DELETE FROM prefs";
constexpr const char* kKeys = "SELECT key FROM prefs ORDER BY key";

// Extended result codes carry the primary code in their low byte. SQLITE_CORRUPT_INDEX is 779 = 3
// * 256 + 11, and the mask leaves 11, which is SQLITE_CORRUPT.
bool isCorruption(int code) {
  code &= 0xff;
  return code == SQLITE_CORRUPT || code == SQLITE_NOTADB;
}

// Sole owner of one prepared statement. Copying is deleted because two owners would finalize the
// same pointer.
class Statement {
 public:
  Statement() = default;
  ~Statement() { finalize(); }
  Statement(const Statement&) = delete;
  Statement& operator=(const Statement&) = delete;

  void finalize() {
    sqlite3_finalize(stmt_);
    stmt_ = nullptr;
  }
  int prepare(sqlite3* db, const char* sql) {
    finalize();
    return sqlite3_prepare_v3(db, sql, -1, SQLITE_PREPARE_PERSISTENT, &stmt_, nullptr);
  }
  // Resets the statement on entry so a failed earlier step never leaks into this use.
  sqlite3_stmt* use() {
    sqlite3_reset(stmt_);
    sqlite3_clear_bindings(stmt_);
    return stmt_;
  }
  // Ends the statement's implicit transaction. A SELECT left standing on a row would keep a read
  // open and get in the way of the checkpoint in save().
  void done() { sqlite3_reset(stmt_); }

 private:
  sqlite3_stmt* stmt_ = nullptr;
};

// The length is passed explicitly, so the view needs no terminating zero, and SQLITE_TRANSIENT
// makes SQLite copy the bytes before the call returns. Indexes start at 1, as in ?1.
void bindText(sqlite3_stmt* stmt, int index, std::string_view text) {
  sqlite3_bind_text(stmt, index, text.data(), static_cast<int>(text.size()), SQLITE_TRANSIENT);
}

}  // namespace

// The connection and its statements. A null handle means nothing is open; persistent is set only
// at the end of a successful open.
struct Prefs::Db {
  sqlite3* handle = nullptr;
  bool persistent = false;
  Statement select, has, upsert, erase, eraseAll, keys;

  ~Db() { close(); }

  // Works on a half-finished open and when called twice, since finalizing a null statement does
  // nothing. The cleared handle lets the constructor call open() again on the same object.
  void close() {
    // Statements go first: sqlite3_close refuses a handle with live statements.
    for (Statement* s : {&select, &has, &upsert, &erase, &eraseAll, &keys}) s->finalize();
    if (handle) sqlite3_close(handle);
    handle = nullptr;
  }

  // sqlite3_open_v2 leaves the handle null only when it cannot allocate one, hence the fixed text.
  // The error text belongs to the connection, so it has to be copied out before close().
  std::string message() const { return handle ? sqlite3_errmsg(handle) : "out of memory"; }

  int exec(const char* sql) { return sqlite3_exec(handle, sql, nullptr, nullptr, nullptr); }

  // Opens `file` and checks that it is a sound database. Returns the SQLite result code of
  // the first step that failed; `detail` says what failed.
  int open(const std::string& file, bool onDisk, std::string& detail) {
    const int flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX;
    int rc = sqlite3_open_v2(file.c_str(), &handle, flags, nullptr);
    // A failed open usually still yields a handle, which holds the error text and has to be
    // closed.
    if (rc != SQLITE_OK) {
      detail = message();
      close();
      return rc;
    }
    sqlite3_extended_result_codes(handle, 1);
    // Waits up to 1000 ms for a lock held by another connection before giving up with SQLITE_BUSY.
    sqlite3_busy_timeout(handle, 1000);
    if (onDisk) {
      // The first read of the header happens here, so a file that is not a database fails
      // on this statement.
      rc = exec("PRAGMA journal_mode = WAL");
      // Each step runs only if the one before succeeded, so rc keeps the first failure.
      if (rc == SQLITE_OK) rc = exec("PRAGMA synchronous = NORMAL");
      if (rc == SQLITE_OK) rc = quickCheck(detail);
      if (rc != SQLITE_OK) {
        // A verdict from quickCheck is kept, because SQLite's own message does not describe it.
        if (detail.empty()) detail = message();
        close();
        return rc;
      }
    }
    // The table must exist before the statements are prepared, because SQLite resolves table names
    // at that point.
    rc = exec(kSchema);
    if (rc == SQLITE_OK) rc = select.prepare(handle, kSelect);
    if (rc == SQLITE_OK) rc = has.prepare(handle, kHas);
    if (rc == SQLITE_OK) rc = upsert.prepare(handle, kUpsert);
    if (rc == SQLITE_OK) rc = erase.prepare(handle, kDelete);
    if (rc == SQLITE_OK) rc = eraseAll.prepare(handle, kDeleteAll);
    if (rc == SQLITE_OK) rc = keys.prepare(handle, kKeys);
    if (rc != SQLITE_OK) {
      detail = message();
      close();
      return rc;
    }
    persistent = onDisk;
    return SQLITE_OK;
  }

  // A sound database answers with the single row "ok". Otherwise the first row describes a problem
  // and becomes SQLITE_CORRUPT, which sends the constructor down the same path as a file SQLite
  // itself rejects.
  int quickCheck(std::string& detail) {
    sqlite3_stmt* stmt = nullptr;
    int rc = sqlite3_prepare_v2(handle, "PRAGMA quick_check", -1, &stmt, nullptr);
    if (rc != SQLITE_OK) return rc;
    rc = sqlite3_step(stmt);
    if (rc == SQLITE_ROW) {
      const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(stmt, 0));
      std::string verdict = text ? text : "";
      rc = SQLITE_OK;
      if (verdict != "ok") {
        detail = "integrity check: " + verdict;
        rc = SQLITE_CORRUPT;
      }
    }
    sqlite3_finalize(stmt);
    return rc == SQLITE_DONE ? SQLITE_OK : rc;
  }

  // Runs a statement that returns no rows. Logs failures.
  bool run(sqlite3_stmt* stmt, Statement& owner, std::string_view what) {
    const int rc = sqlite3_step(stmt);
    // Resetting a failed statement reports the same error again, so message() still describes it
    // afterwards.
    owner.done();
    if (rc == SQLITE_DONE) return true;
    log::Errorf("[Prefs] {} failed: {}", what, message());
    return false;
  }
};

namespace {

// Moves the database and its journal files out of the way, keeping them for inspection.
void moveAside(const std::string& path) {
  std::error_code ec;
  // The side files have to go too, or an old log would lie beside the new, empty database.
  for (const char* suffix : {"", "-wal", "-shm", "-journal"}) {
    const std::string from = path + suffix;
    if (!std::filesystem::exists(from, ec)) continue;
    // The suffix stays last, so "p.db-wal" becomes "p.db.corrupt-wal", the name SQLite looks for
    // when "p.db.corrupt" is opened.
    const std::string to = path + ".corrupt" + suffix;
    // Replaces the copy from an earlier incident, so only the latest one is kept.
    std::filesystem::remove(to, ec);
    std::filesystem::rename(from, to, ec);
    if (ec) {
      log::Errorf("[Prefs] cannot move {} aside: {}", from, ec.message());
      // The name has to be free for the next open(), even at the cost of the copy.
      std::filesystem::remove(from, ec);
    }
  }
}

}  // namespace

Prefs::Prefs(std::string path) : path_(std::move(path)), db_(std::make_unique<Db>()) {
  std::error_code ec;
  const auto folder = std::filesystem::path(path_).parent_path();
  // An error here is not reported on its own; it shows up as a failure of the open below.
  if (!folder.empty()) std::filesystem::create_directories(folder, ec);

  std::string detail;
  int rc = db_->open(path_, true, detail);
  // Only corruption gives up the existing file. Other failures, such as a denied permission, leave
  // it in place and fall through to the in-memory store.
  if (isCorruption(rc)) {
    log::Errorf(
        "[Prefs] {} is not a readable database ({}); moved it to {}.corrupt and "
        "started an empty store",
        path_, detail, path_);
    // The failed open() has already closed its handle, so this object no longer holds the files
    // while they are renamed.
    moveAside(path_);
    detail.clear();
    rc = db_->open(path_, true, detail);
  }
  if (rc != SQLITE_OK) {
    log::Errorf("[Prefs] cannot open {} ({}); preferences of this run will not be kept", path_,
                detail);
    detail.clear();
    // If this fails as well, the handle stays null: setters do nothing and getters return their
    // fallback.
    if (db_->open(":memory:", false, detail) != SQLITE_OK)
      log::Errorf("[Prefs] cannot open an in-memory store either ({})", detail);
  }
}

Prefs::~Prefs() {
  // Closing the last connection checkpoints the log into the database file.
  db_.reset();
}

bool Prefs::isPersistent() const { return db_->handle && db_->persistent; }

bool Prefs::hasKey(std::string_view key) const {
  if (!db_->handle) return false;
  sqlite3_stmt* stmt = db_->has.use();
  bindText(stmt, 1, key);
  const bool found = sqlite3_step(stmt) == SQLITE_ROW;
  db_->has.done();
  return found;
}

void Prefs::deleteKey(std::string_view key) {
  if (!db_->handle) return;
  sqlite3_stmt* stmt = db_->erase.use();
  bindText(stmt, 1, key);
  // Deleting a key that is not there also ends in SQLITE_DONE and counts as success.
  db_->run(stmt, db_->erase, "delete");
}

void Prefs::deleteAll() {
  if (!db_->handle) return;
  db_->run(db_->eraseAll.use(), db_->eraseAll, "delete all");
}

void Prefs::setString(std::string_view key, std::string_view value) {
  if (!db_->handle) return;
  sqlite3_stmt* stmt = db_->upsert.use();
  bindText(stmt, 1, key);
  bindText(stmt, 2, value);
  db_->run(stmt, db_->upsert, "write");
}

void Prefs::setInt(std::string_view key, int value) {
  if (!db_->handle) return;
  sqlite3_stmt* stmt = db_->upsert.use();
  bindText(stmt, 1, key);
  sqlite3_bind_int(stmt, 2, value);
  db_->run(stmt, db_->upsert, "write");
}

void Prefs::setFloat(std::string_view key, float value) {
  if (!db_->handle) return;
  sqlite3_stmt* stmt = db_->upsert.use();
  bindText(stmt, 1, key);
  // A finite float survives the trip through double unchanged. 2.0f is still stored as real, so
  // getInt does not find it.
  sqlite3_bind_double(stmt, 2, static_cast<double>(value));
  db_->run(stmt, db_->upsert, "write");
}

std::string Prefs::getString(std::string_view key, std::string_view fallback) const {
  std::string out(fallback);
  if (!db_->handle) return out;
  sqlite3_stmt* stmt = db_->select.use();
  bindText(stmt, 1, key);
  // Compared with typeof(value) in the query. After setInt("a", 5) this finds no row, and
  // getString("a", "x") returns "x".
  bindText(stmt, 2, "text");
  if (sqlite3_step(stmt) == SQLITE_ROW) {
    const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(stmt, 0));
    // The copy has to be made before done(), which invalidates the column pointer. The byte count
    // keeps zeros inside the text.
    out.assign(text ? text : "", static_cast<std::size_t>(sqlite3_column_bytes(stmt, 0)));
  }
  db_->select.done();
  return out;
}

int Prefs::getInt(std::string_view key, int fallback) const {
  if (!db_->handle) return fallback;
  int out = fallback;
  sqlite3_stmt* stmt = db_->select.use();
  bindText(stmt, 1, key);
  bindText(stmt, 2, "integer");
  if (sqlite3_step(stmt) == SQLITE_ROW) out = sqlite3_column_int(stmt, 0);
  db_->select.done();
  return out;
}

float Prefs::getFloat(std::string_view key, float fallback) const {
  if (!db_->handle) return fallback;
  float out = fallback;
  sqlite3_stmt* stmt = db_->select.use();
  bindText(stmt, 1, key);
  bindText(stmt, 2, "real");
  if (sqlite3_step(stmt) == SQLITE_ROW) out = static_cast<float>(sqlite3_column_double(stmt, 0));
  db_->select.done();
  return out;
}

std::vector<std::string> Prefs::keys() const {
  std::vector<std::string> out;
  if (!db_->handle) return out;
  sqlite3_stmt* stmt = db_->keys.use();
  while (sqlite3_step(stmt) == SQLITE_ROW) {
    const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(stmt, 0));
    out.emplace_back(text ? text : "", static_cast<std::size_t>(sqlite3_column_bytes(stmt, 0)));
  }
  db_->keys.done();
  return out;
}

bool Prefs::save() {
  if (!db_->handle) return false;
  // An in-memory store has nothing to copy, so this counts as success.
  if (!db_->persistent) return true;
  int logFrames = 0;
  int copied = 0;
  const int rc =
      sqlite3_wal_checkpoint_v2(db_->handle, nullptr, SQLITE_CHECKPOINT_FULL, &logFrames, &copied);
  // A FULL checkpoint waits for other connections within the busy timeout; if they hold on longer,
  // it returns SQLITE_BUSY and the save is reported as failed.
  if (rc != SQLITE_OK) {
    log::Errorf("[Prefs] save of {} failed: {}", path_, db_->message());
    return false;
  }
  return true;
}

}  // namespace platform
