// SQLite back end: one file in WAL mode, a busy timeout, and a full sync on every commit,
// so a score answered as accepted survives the process being killed.
#include <sqlite3.h>

#include <mutex>

#include "server/pool.h"
#include "server/store.h"
#include "server/store_sql.h"

namespace scores {

namespace {

struct Conn {
  sqlite3* db = nullptr;
  sqlite3_stmt* record = nullptr;
  sqlite3_stmt* board = nullptr;
  sqlite3_stmt* begin = nullptr;
  sqlite3_stmt* commit = nullptr;
  sqlite3_stmt* rollback = nullptr;
  ~Conn() {
    for (auto* s : {record, board, begin, commit, rollback}) sqlite3_finalize(s);
    sqlite3_close(db);
  }
};

bool Step(sqlite3_stmt* s) {
  int rc = sqlite3_step(s);
  sqlite3_reset(s);
  return rc == SQLITE_DONE || rc == SQLITE_ROW;
}

class SqliteStore : public ScoreStore {
 public:
  bool Open(const std::string& path, int connections, std::string& error) {
    for (int i = 0; i < connections; ++i) {
      auto c = std::make_unique<Conn>();
      if (sqlite3_open_v2(path.c_str(), &c->db,
                          SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX,
                          nullptr) != SQLITE_OK) {
        error = std::string("cannot open ") + path + ": " + sqlite3_errmsg(c->db);
        return false;
      }
      sqlite3_busy_timeout(c->db, 5000);
      const char* setup = i == 0 ? "PRAGMA journal_mode=WAL; PRAGMA synchronous=FULL;"
                                 : "PRAGMA synchronous=FULL;";
      if (sqlite3_exec(c->db, setup, nullptr, nullptr, nullptr) != SQLITE_OK ||
          (i == 0 && sqlite3_exec(c->db, kSchemaSql, nullptr, nullptr, nullptr) != SQLITE_OK)) {
        error = std::string("cannot prepare ") + path + ": " + sqlite3_errmsg(c->db);
        return false;
      }
      auto prep = [&](const char* sql, sqlite3_stmt** s) {
        return sqlite3_prepare_v2(c->db, sql, -1, s, nullptr) == SQLITE_OK;
      };
      if (!prep(kRecordSql, &c->record) || !prep(kBoardSql, &c->board) ||
          !prep("BEGIN IMMEDIATE", &c->begin) || !prep("COMMIT", &c->commit) ||
          !prep("ROLLBACK", &c->rollback)) {
        error = std::string("cannot prepare statements: ") + sqlite3_errmsg(c->db);
        return false;
      }
      pool_.Give(std::move(c));
    }
    return true;
  }

  bool Record(const Submission& s, int64_t now) override {
    // One writer at a time in this process: waiting here is cheaper than SQLite's busy
    // handler, which sleeps and, under load, can run out its timeout.
    std::lock_guard<std::mutex> lock(writer_);
    auto c = pool_.Take();
    if (!Step(c->begin)) return false;
    bool ok = true;
    for (size_t t = 0; ok && t < s.levels.size(); ++t) {
      if (s.levels[t].score <= 0) continue;
      sqlite3_stmt* r = c->record;
      sqlite3_bind_int(r, 1, s.game);
      sqlite3_bind_int(r, 2, int(t + 1));
      sqlite3_bind_text(r, 3, s.player.data(), int(s.player.size()), SQLITE_TRANSIENT);
      sqlite3_bind_text(r, 4, s.name.data(), int(s.name.size()), SQLITE_TRANSIENT);
      sqlite3_bind_int(r, 5, s.levels[t].score);
      sqlite3_bind_int(r, 6, s.levels[t].events);
      sqlite3_bind_int(r, 7, s.version);
      sqlite3_bind_int64(r, 8, now);
      ok = Step(r);
    }
    if (ok && Step(c->commit)) return true;
    Step(c->rollback);
    return false;
  }

  bool Board(int game, int level, int count, std::vector<BoardEntry>& out) override {
    auto c = pool_.Take();
    sqlite3_stmt* b = c->board;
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
      out.push_back(std::move(e));
    }
    sqlite3_reset(b);
    return rc == SQLITE_DONE;
  }

  const char* Kind() const override { return "sqlite"; }

 private:
  Pool<Conn> pool_;
  std::mutex writer_;
};

}  // namespace

std::unique_ptr<ScoreStore> OpenSqliteStore(const std::string& path, int connections,
                                            std::string& error) {
  auto store = std::make_unique<SqliteStore>();
  if (!store->Open(path, connections < 1 ? 1 : connections, error)) return nullptr;
  return store;
}

}  // namespace scores
