// SQLite back end: one file in WAL mode, a busy timeout, and a full sync on every commit,
// so a score answered as accepted survives the process being killed. A batch of
// submissions is one transaction, so one sync.
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <mutex>

#include "server/pool.h"
#include "server/store.h"
#include "server/store_sql.h"

namespace scores {

namespace {

// One SQLite handle with every statement the store runs, prepared once when the handle is opened
// and reused after each reset; pointers left null by a failed open or prepare stay null.
struct Conn {
  sqlite3* db = nullptr;
  sqlite3_stmt* record = nullptr;
  sqlite3_stmt* board = nullptr;
  sqlite3_stmt* verifiedBoard = nullptr;
  sqlite3_stmt* mark = nullptr;
  sqlite3_stmt* dropReplays = nullptr;
  sqlite3_stmt* addReplay = nullptr;
  sqlite3_stmt* replay = nullptr;
  sqlite3_stmt* begin = nullptr;
  sqlite3_stmt* commit = nullptr;
  sqlite3_stmt* rollback = nullptr;
  // Finalizing or closing a null pointer does nothing in SQLite, so a Conn abandoned halfway
  // through OpenConnections is torn down here without checks; a handle that failed to open still
  // needs this close.
  ~Conn() {
    for (auto* s : {record, board, verifiedBoard, mark, dropReplays, addReplay, replay, begin, commit,
                    rollback}) sqlite3_finalize(s);
    sqlite3_close(db);
  }
};

// Steps a statement to its end; on failure puts SQLite's message into `error`.
bool Step(sqlite3* db, sqlite3_stmt* s, std::string& error) {
  // Result rows are stepped past and dropped, so this suits statements whose rows do not matter.
  int rc;
  while ((rc = sqlite3_step(s)) == SQLITE_ROW) {
  }
  if (rc != SQLITE_DONE) error = sqlite3_errmsg(db);
  // Reset on success and on failure alike, so the next caller can step the statement again. Reset
  // keeps the bindings, and every caller rebinds all parameters before each step.
  sqlite3_reset(s);
  return rc == SQLITE_DONE;
}

// Runs one or more SQL statements in a single call; used where a statement runs once and need not
// be prepared.
bool Exec(sqlite3* db, const char* sql, std::string& error) {
  char* message = nullptr;
  if (sqlite3_exec(db, sql, nullptr, nullptr, &message) == SQLITE_OK) return true;
  // SQLite allocates its own message, which is freed just below (freeing null is a no-op); without
  // one, the handle's last error is used.
  error = message ? message : sqlite3_errmsg(db);
  sqlite3_free(message);
  return false;
}

bool Exists(const std::string& path) {
  struct stat st;
  // lstat does not follow links, so a dangling symlink with one of these names counts as existing
  // and is never unlinked.
  return lstat(path.c_str(), &st) == 0;
}

class SqliteStore : public ScoreStore {
 public:
  bool Open(const std::string& path, int connections, std::string& error) {
    // The files this start makes itself: removed again if the start fails, so a start
    // that could not write leaves nothing behind (SQLite gives its -wal and -shm files
    // the database file's mode, and a read-only -shm refuses every later start).
    const std::string files[] = {path + "-wal", path + "-shm", path + "-journal", path};
    // Checked before anything is opened, so a failed start unlinks only files that this start
    // created.
    bool existed[4];
    for (int i = 0; i < 4; ++i) existed[i] = Exists(files[i]);
    bool ok = OpenConnections(path, connections, error);
    if (!ok) {
      // The pool is cleared before the unlinks; the connection that failed was already closed when
      // its unique_ptr left OpenConnections.
      pool_.Clear();
      for (int i = 0; i < 4; ++i)
        if (!existed[i]) unlink(files[i].c_str());
      error = path + ": " + error;
    }
    return ok;
  }

  // Every positive level score in the batch is written inside one IMMEDIATE transaction, so the
  // batch costs one commit and one sync. It succeeds or fails as a whole.
  bool RecordBatch(const std::vector<const Submission*>& batch, int64_t now,
                   std::string& error) override {
    // One writer at a time in this process: waiting here is cheaper than SQLite's busy
    // handler, which sleeps and, under load, can run out its timeout.
    std::lock_guard<std::mutex> lock(writer_);
    auto c = pool_.Take();
    if (!Step(c->db, c->begin, error)) return false;
    bool ok = true;
    for (const Submission* s : batch) {
      for (size_t t = 0; ok && t < s->levels.size(); ++t) {
        // Levels scoring zero or less get no row. The level number is the index plus one, so
        // levels {120, 0, 45} write levels 1 and 3.
        if (s->levels[t].score <= 0) continue;
        sqlite3_stmt* r = c->record;
        sqlite3_bind_int(r, 1, s->game);
        sqlite3_bind_int(r, 2, int(t + 1));
        sqlite3_bind_text(r, 3, s->player.data(), int(s->player.size()), SQLITE_TRANSIENT);
        sqlite3_bind_text(r, 4, s->name.data(), int(s->name.size()), SQLITE_TRANSIENT);
        sqlite3_bind_int(r, 5, s->levels[t].score);
        sqlite3_bind_int(r, 6, s->levels[t].events);
        sqlite3_bind_int(r, 7, s->version);
        sqlite3_bind_int64(r, 8, now);
        ok = Step(c->db, r, error);
      }
      if (!ok) break;
    }
    // With synchronous=FULL, the commit returns only after the write-ahead log is synced.
    if (ok && Step(c->db, c->commit, error)) return true;
    std::string ignored;
    // SQLite may already have ended the transaction after some errors. Rollback runs only if one
    // is still open, and its own error is dropped so `error` keeps the first failure.
    if (!sqlite3_get_autocommit(c->db)) Step(c->db, c->rollback, ignored);
    return false;
  }

  // Takes no writer lock: in WAL mode a pooled connection can read while another one writes.
  bool Board(int game, int level, int count, std::vector<BoardEntry>& out,
             std::string& error) override {
    auto c = pool_.Take();
    sqlite3_stmt* b = verifiedOnly ? c->verifiedBoard : c->board;
    sqlite3_bind_int(b, 1, game);
    sqlite3_bind_int(b, 2, level);
    sqlite3_bind_int(b, 3, count);
    out.clear();
    int rc;
    while ((rc = sqlite3_step(b)) == SQLITE_ROW) {
      BoardEntry e;
      e.name.assign(reinterpret_cast<const char*>(sqlite3_column_text(b, 0)),
                    size_t(sqlite3_column_bytes(b, 0)));
      e.score = sqlite3_column_int(b, 1);
      e.events = sqlite3_column_int(b, 2);
      e.achieved = sqlite3_column_int64(b, 3);
      // A NULL replay column gives a null pointer and leaves e.replay empty.
      if (const unsigned char* id = sqlite3_column_text(b, 4))
        e.replay = reinterpret_cast<const char*>(id);
      out.push_back(std::move(e));
    }
    if (rc != SQLITE_DONE) error = sqlite3_errmsg(c->db);
    sqlite3_reset(b);
    return rc == SQLITE_DONE;
  }

  // Marks the matching score row with the replay id and stores the replay, all in one transaction.
  // marked tells whether any row matched.
  bool AttachReplay(const ReplayMatch& m, const std::string& id, const std::string& data,
                    int64_t now, bool& marked, std::string& error) override {
    marked = false;
    std::lock_guard<std::mutex> lock(writer_);
    auto c = pool_.Take();
    if (!Step(c->db, c->begin, error)) return false;
    sqlite3_stmt* k = c->mark;
    sqlite3_bind_text(k, 1, id.data(), int(id.size()), SQLITE_TRANSIENT);
    sqlite3_bind_int(k, 2, m.game);
    sqlite3_bind_int(k, 3, m.level);
    sqlite3_bind_text(k, 4, m.player.data(), int(m.player.size()), SQLITE_TRANSIENT);
    sqlite3_bind_text(k, 5, m.name.data(), int(m.name.size()), SQLITE_TRANSIENT);
    sqlite3_bind_int(k, 6, m.score);
    sqlite3_bind_int(k, 7, m.events);
    bool ok = Step(c->db, k, error);
    // The update counts as a match only if it changed at least one row; with zero changes nothing
    // is stored.
    marked = ok && sqlite3_changes(c->db) > 0;
    if (ok && marked) {
      sqlite3_stmt* d = c->dropReplays;
      sqlite3_bind_int(d, 1, m.game);
      sqlite3_bind_int(d, 2, m.level);
      sqlite3_bind_text(d, 3, m.player.data(), int(m.player.size()), SQLITE_TRANSIENT);
      // Older replays for this game, level and player are deleted before the new one is added. The
      // `ok &&` below skips the insert if this delete failed.
      ok = Step(c->db, d, error);
      sqlite3_stmt* a = c->addReplay;
      sqlite3_bind_text(a, 1, id.data(), int(id.size()), SQLITE_TRANSIENT);
      sqlite3_bind_int(a, 2, m.game);
      sqlite3_bind_int(a, 3, m.level);
      sqlite3_bind_text(a, 4, m.player.data(), int(m.player.size()), SQLITE_TRANSIENT);
      sqlite3_bind_int64(a, 5, now);
      sqlite3_bind_blob(a, 6, data.data(), int(data.size()), SQLITE_TRANSIENT);
      ok = ok && Step(c->db, a, error);
    }
    // With no matching row, the empty transaction is rolled back and the call still returns true
    // with marked false; only a failed step or commit returns false.
    if (ok && Step(c->db, marked ? c->commit : c->rollback, error)) return true;
    marked = false;
    std::string ignored;
    if (!sqlite3_get_autocommit(c->db)) Step(c->db, c->rollback, ignored);
    return false;
  }

  bool ReplayData(const std::string& id, std::string& data, bool& found,
                  std::string& error) override {
    auto c = pool_.Take();
    sqlite3_stmt* r = c->replay;
    sqlite3_bind_text(r, 1, id.data(), int(id.size()), SQLITE_TRANSIENT);
    int rc = sqlite3_step(r);
    // One step is enough for a single-row lookup. SQLITE_DONE means no such id, which is not an
    // error.
    found = rc == SQLITE_ROW;
    if (found) {
      const void* blob = sqlite3_column_blob(r, 0);
      data.assign(static_cast<const char*>(blob), size_t(sqlite3_column_bytes(r, 0)));
    }
    bool ok = rc == SQLITE_ROW || rc == SQLITE_DONE;
    if (!ok) error = sqlite3_errmsg(c->db);
    sqlite3_reset(r);
    return ok;
  }

  const char* Kind() const override { return "sqlite"; }

 private:
  // Opens `connections` handles to the same file. Every one must succeed, or the whole open fails
  // and the handles made so far are closed.
  bool OpenConnections(const std::string& path, int connections, std::string& error) {
    for (int i = 0; i < connections; ++i) {
      auto c = std::make_unique<Conn>();
      // NOMUTEX leaves SQLite without its own per-handle lock, so a handle must not be used by two
      // threads at once.
      if (sqlite3_open_v2(path.c_str(), &c->db,
                          SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX,
                          nullptr) != SQLITE_OK) {
        error = std::string("cannot open: ") + sqlite3_errmsg(c->db);
        return false;
      }
      sqlite3_extended_result_codes(c->db, 1);
      // Waits up to 5000 ms when another connection or process holds the lock, instead of failing
      // at once with SQLITE_BUSY.
      sqlite3_busy_timeout(c->db, 5000);
      // WAL mode, the schema and the checks are properties of the file, so only the first handle
      // runs them.
      if (i == 0 && !Prove(c->db, error)) return false;
      // synchronous is a per-connection setting, so every handle sets it.
      if (!Exec(c->db, "PRAGMA synchronous=FULL;", error)) {
        error = "cannot set up: " + error;
        return false;
      }
      auto prep = [&](const char* sql, sqlite3_stmt** s) {
        return sqlite3_prepare_v2(c->db, sql, -1, s, nullptr) == SQLITE_OK;
      };
      // BEGIN IMMEDIATE takes the write lock as the transaction opens, so a conflict shows up at
      // begin and not halfway through a batch.
      if (!prep(kRecordSql, &c->record) || !prep(kBoardSql, &c->board) ||
          !prep(kVerifiedBoardSql, &c->verifiedBoard) || !prep(kMarkSql, &c->mark) ||
          !prep(kDropReplaysSql, &c->dropReplays) || !prep(kAddReplaySql, &c->addReplay) ||
          !prep(kReplaySql, &c->replay) ||
          !prep("BEGIN IMMEDIATE", &c->begin) || !prep("COMMIT", &c->commit) ||
          !prep("ROLLBACK", &c->rollback)) {
        error = std::string("cannot prepare statements: ") + sqlite3_errmsg(c->db);
        return false;
      }
      pool_.Give(std::move(c));
    }
    return true;
  }

  // WAL mode, the table, an integrity check and a write that is rolled back: a file the
  // service cannot write, or whose pages are damaged, fails here with SQLite's reason.
  static bool Prove(sqlite3* db, std::string& error) {
    sqlite3_stmt* s = nullptr;
    if (sqlite3_prepare_v2(db, "PRAGMA journal_mode=WAL", -1, &s, nullptr) != SQLITE_OK) {
      error = std::string("cannot use write-ahead logging: ") + sqlite3_errmsg(db);
      return false;
    }
    int rc = sqlite3_step(s);
    std::string mode = rc == SQLITE_ROW && sqlite3_column_text(s, 0)
                           ? reinterpret_cast<const char*>(sqlite3_column_text(s, 0))
                           : "";
    if (rc != SQLITE_ROW)
      error = std::string("cannot use write-ahead logging: ") + sqlite3_errmsg(db);
    sqlite3_finalize(s);
    if (rc != SQLITE_ROW) return false;
    if (mode != "wal") {
      error = "cannot use write-ahead logging (journal mode stays \"" + mode +
              "\"): is the file or its folder read-only?";
      return false;
    }
    if (!Exec(db, "PRAGMA synchronous=FULL;", error) || !Exec(db, kSchemaSql, error)) {
      error = "cannot create the table: " + error;
      return false;
    }
    // A table made before replays existed gets their column; its scores stay unverified.
    sqlite3_stmt* probe = nullptr;
    // Preparing fails if the scores table has no replay column, so this tests for the column
    // without reading any row.
    bool hasReplay =
        sqlite3_prepare_v2(db, "SELECT replay FROM scores LIMIT 0", -1, &probe, nullptr) == SQLITE_OK;
    sqlite3_finalize(probe);
    char replays[256];
    // Puts the blob type into the replays-table SQL, which is then run below whether or not the
    // column had to be added.
    std::snprintf(replays, sizeof replays, kReplaysTableSql, "BLOB");
    if ((!hasReplay && !Exec(db, kReplayColumnSql, error)) || !Exec(db, replays, error)) {
      error = "cannot add the replays: " + error;
      return false;
    }
    // quick_check: one row "ok", or rows that name the damage.
    s = nullptr;
    if (sqlite3_prepare_v2(db, "PRAGMA quick_check", -1, &s, nullptr) != SQLITE_OK) {
      error = std::string("integrity check failed: ") + sqlite3_errmsg(db);
      return false;
    }
    std::string found;
    while ((rc = sqlite3_step(s)) == SQLITE_ROW) {
      const unsigned char* text = sqlite3_column_text(s, 0);
      std::string row = text ? reinterpret_cast<const char*>(text) : "";
      if (row == "ok") continue;
      for (char& c : row)
        if (c == '\n') c = ' ';
      if (!found.empty()) found += "; ";
      // Rows stop being appended once the message reaches 400 characters, which keeps the logged
      // error short.
      if (found.size() < 400) found += row;
    }
    // A step error with no damage rows reported still fails the check, using SQLite's message.
    if (rc != SQLITE_DONE && found.empty()) found = sqlite3_errmsg(db);
    sqlite3_finalize(s);
    if (!found.empty()) {
      error = "integrity check failed: " + found;
      return false;
    }
    // Takes the write lock and runs a write, then rolls it back, so an unwritable file fails at
    // start-up and the check leaves no data behind.
    if (!Exec(db, "BEGIN IMMEDIATE", error) || !Exec(db, kProbeSql, error)) {
      std::string ignored;
      Exec(db, "ROLLBACK", ignored);
      error = "cannot write: " + error;
      return false;
    }
    if (!Exec(db, "ROLLBACK", error)) {
      error = "cannot write: " + error;
      return false;
    }
    return true;
  }

  Pool<Conn> pool_;
  // Serializes RecordBatch and AttachReplay inside this process; readers do not take it.
  std::mutex writer_;
};

}  // namespace

std::unique_ptr<ScoreStore> OpenSqliteStore(const std::string& path, int connections,
                                            std::string& error) {
  auto store = std::make_unique<SqliteStore>();
  // A connection count below one is raised to one, so 0 or -3 opens a single handle. On failure
  // the store is destroyed and the caller gets null, with `error` naming the path.
  if (!store->Open(path, connections < 1 ? 1 : connections, error)) return nullptr;
  return store;
}

}  // namespace scores
