// PostgreSQL back end through libpq: prepared statements, text parameters, one
// transaction per batch of submissions. A connection that broke is reset on its next use.
#include <libpq-fe.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "server/pool.h"
#include "server/store.h"
#include "server/store_sql.h"

namespace scores {

namespace {

// Owns one libpq connection, closed when the Conn is destroyed; `prepared` says the named
// statements exist on the current server session.
struct Conn {
  PGconn* pg = nullptr;
  bool prepared = false;
  ~Conn() { PQfinish(pg); }
};

// libpq's message without its trailing newline.
std::string Message(PGconn* pg) {
  std::string m = PQerrorMessage(pg);
  while (!m.empty() && (m.back() == '\n' || m.back() == ' ')) m.pop_back();
  std::string out;
  for (char c : m) {
    if (c == '\n' || c == '\t') c = ' ';
    if (c != ' ' || out.empty() || out.back() != ' ') out += c;
  }
  return out.empty() ? "unknown error" : out;
}

bool Command(PGconn* pg, const char* sql, std::string& error) {
  PGresult* r = PQexec(pg, sql);
  bool ok = PQresultStatus(r) == PGRES_COMMAND_OK;
  PQclear(r);
  if (!ok) error = Message(pg);
  return ok;
}

bool Prepare(Conn& c, std::string& error) {
  // Runs before every use of a pooled connection: a broken connection is reset and, since a new
  // session has no prepared statements, they are prepared again; a failed reset fails the call.
  if (PQstatus(c.pg) != CONNECTION_OK) {
    PQreset(c.pg);
    c.prepared = false;
    if (PQstatus(c.pg) != CONNECTION_OK) {
      error = Message(c.pg);
      return false;
    }
  }
  if (c.prepared) return true;
  for (auto [name, sql] :
       {std::pair{"record", kRecordSql}, std::pair{"board", kBoardSql},
        std::pair{"verified_board", kVerifiedBoardSql}, std::pair{"mark", kMarkSql},
        std::pair{"drop_replays", kDropReplaysSql}, std::pair{"add_replay", kAddReplaySql},
        std::pair{"replay", kReplaySql}}) {
    PGresult* r = PQprepare(c.pg, name, sql, 0, nullptr);
    bool ok = PQresultStatus(r) == PGRES_COMMAND_OK;
    PQclear(r);
    if (!ok) {
      error = Message(c.pg);
      return false;
    }
  }
  c.prepared = true;
  return true;
}

class PostgresStore : public ScoreStore {
 public:
  bool Open(const std::string& conninfo, int connections, std::string& error) {
    // Each connection is opened and prepared before it joins the pool; only the first also creates
    // the tables, adds the replay column and proves writes, so that work runs once per start.
    for (int i = 0; i < connections; ++i) {
      auto c = std::make_unique<Conn>();
      c->pg = PQconnectdb(conninfo.c_str());
      if (PQstatus(c->pg) != CONNECTION_OK) {
        error = "cannot connect to PostgreSQL: " + Message(c->pg);
        return false;
      }
      // Quiet the server's notices ("relation already exists") on our standard error.
      PQsetNoticeProcessor(c->pg, [](void*, const char*) {}, nullptr);
      if (i == 0 && !Command(c->pg, kSchemaSql, error)) {
        error = "PostgreSQL: cannot create the table: " + error;
        return false;
      }
      // A table made before replays existed gets their column; its scores stay unverified.
      char replays[256];
      // The replays table's data column gets PostgreSQL's BYTEA type in place of the %s.
      std::snprintf(replays, sizeof replays, kReplaysTableSql, "BYTEA");
      // Inserting "IF NOT EXISTS " after the ADD COLUMN words makes the statement do nothing on a
      // table that already has the replay column.
      if (i == 0 && (!Command(c->pg,
                              (std::string(kReplayColumnSql).replace(
                                   std::strlen("ALTER TABLE scores ADD COLUMN "), 0,
                                   "IF NOT EXISTS ")).c_str(),
                              error) ||
                     !Command(c->pg, replays, error))) {
        error = "PostgreSQL: cannot add the replays: " + error;
        return false;
      }
      if (!Prepare(*c, error)) {
        error = "PostgreSQL: cannot prepare statements: " + error;
        return false;
      }
      // The proof that it takes writes: a probe row in a transaction that is rolled back.
      if (i == 0) {
        std::string ignored;
        bool ok = Command(c->pg, "BEGIN", error) && Command(c->pg, kProbeSql, error);
        // ROLLBACK runs even after a failed BEGIN or probe; its own error is kept only when those
        // succeeded, so `error` holds the first reason.
        if (!Command(c->pg, "ROLLBACK", ok ? error : ignored)) ok = false;
        if (!ok) {
          error = "PostgreSQL: cannot write: " + error;
          return false;
        }
      }
      pool_.Give(std::move(c));
    }
    return true;
  }

  // The whole batch in one round trip: BEGIN, every row's statement and COMMIT go out in
  // libpq's pipeline mode, then the answers are read in order. One transaction, one sync.
  bool RecordBatch(const std::vector<const Submission*>& batch, int64_t now,
                   std::string& error) override {
    auto c = pool_.Take();
    if (!Prepare(*c, error)) return false;
    PGconn* pg = c->pg;
    if (!PQenterPipelineMode(pg)) {
      error = Message(pg);
      return false;
    }
    std::string when = std::to_string(now);
    // Counts the statements actually queued, so the read loop below expects exactly as many
    // results.
    int sent = 0;
    bool ok = PQsendQueryParams(pg, "BEGIN", 0, nullptr, nullptr, nullptr, nullptr, 0) == 1;
    sent += ok;
    for (const Submission* s : batch) {
      std::string game = std::to_string(s->game), version = std::to_string(s->version);
      // A failed send stops queuing; scores of 0 or less are skipped and index t is stored as
      // level t + 1, so levels {0, 120} give one row: level 2, score 120.
      for (size_t t = 0; ok && t < s->levels.size(); ++t) {
        if (s->levels[t].score <= 0) continue;
        std::string level = std::to_string(t + 1), score = std::to_string(s->levels[t].score),
                    events = std::to_string(s->levels[t].events);
        const char* values[8] = {game.c_str(),    level.c_str(),  s->player.c_str(),
                                 s->name.c_str(), score.c_str(),  events.c_str(),
                                 version.c_str(), when.c_str()};
        ok = PQsendQueryPrepared(pg, "record", 8, values, nullptr, nullptr, 0) == 1;
        sent += ok;
      }
    }
    // COMMIT is queued only when every earlier statement was; otherwise no result is the COMMIT
    // and `committed` stays false.
    bool commitSent = ok && PQsendQueryParams(pg, "COMMIT", 0, nullptr, nullptr, nullptr, nullptr, 0) == 1;
    sent += commitSent;
    if (!ok || !commitSent) error = Message(pg);
    bool synced = PQpipelineSync(pg) == 1;
    // Every statement's result, in order, then the sync's.
    bool committed = false;
    for (int i = 0; i < sent; ++i) {
      PGresult* r = PQgetResult(pg);
      if (!r) break;
      ExecStatusType st = PQresultStatus(r);
      bool last = commitSent && i == sent - 1;
      // The first reason is kept; after a failure the server skips the rest of the pipeline up to
      // the sync, and those results report PGRES_PIPELINE_ABORTED.
      if (st != PGRES_COMMAND_OK && error.empty())
        error = st == PGRES_PIPELINE_ABORTED ? "the transaction was rolled back"
                                             : Message(pg);
      // A COMMIT of a transaction the server aborted answers "ROLLBACK", not an error.
      if (last && st == PGRES_COMMAND_OK) committed = std::string(PQcmdStatus(r)) == "COMMIT";
      PQclear(r);
      while ((r = PQgetResult(pg)) != nullptr) PQclear(r);  // the NULL ending each result
    }
    // Reading up to the PGRES_PIPELINE_SYNC result leaves nothing pending, which
    // PQexitPipelineMode needs before it leaves pipeline mode.
    if (synced) {
      while (PGresult* r = PQgetResult(pg)) {
        bool isSync = PQresultStatus(r) == PGRES_PIPELINE_SYNC;
        PQclear(r);
        if (isSync) break;
      }
    }
    PQexitPipelineMode(pg);
    if (!committed) {
      if (error.empty()) error = "the transaction was rolled back";
      // A transaction left open by a failure part-way is ended here.
      if (PQtransactionStatus(pg) != PQTRANS_IDLE) {
        std::string ignored;
        Command(pg, "ROLLBACK", ignored);
      }
      return false;
    }
    return true;
  }

  bool Board(int game, int level, int count, std::vector<BoardEntry>& out,
             std::string& error) override {
    auto c = pool_.Take();
    if (!Prepare(*c, error)) return false;
    std::string g = std::to_string(game), l = std::to_string(level), n = std::to_string(count);
    const char* values[3] = {g.c_str(), l.c_str(), n.c_str()};
    // verifiedOnly picks the statement that also requires a replay; both take game, level and
    // count as text parameters.
    PGresult* r = PQexecPrepared(c->pg, verifiedOnly ? "verified_board" : "board", 3, values,
                                 nullptr, nullptr, 0);
    bool ok = PQresultStatus(r) == PGRES_TUPLES_OK;
    if (!ok) error = Message(c->pg);
    out.clear();
    // Columns follow the SELECT: name, score, events, achieved, replay; a NULL replay leaves
    // e.replay default. A failed query leaves `out` empty.
    for (int row = 0; ok && row < PQntuples(r); ++row) {
      BoardEntry e;
      e.name = PQgetvalue(r, row, 0);
      e.score = std::stoi(PQgetvalue(r, row, 1));
      e.events = std::stoi(PQgetvalue(r, row, 2));
      e.achieved = std::stoll(PQgetvalue(r, row, 3));
      if (!PQgetisnull(r, row, 4)) e.replay = PQgetvalue(r, row, 4);
      out.push_back(std::move(e));
    }
    PQclear(r);
    return ok;
  }

  bool AttachReplay(const ReplayMatch& m, const std::string& id, const std::string& data,
                    int64_t now, bool& marked, std::string& error) override {
    // Cleared first so that every early return reports no entry marked.
    marked = false;
    auto c = pool_.Take();
    if (!Prepare(*c, error)) return false;
    PGconn* pg = c->pg;
    if (!Command(pg, "BEGIN", error)) return false;
    std::string game = std::to_string(m.game), level = std::to_string(m.level),
                score = std::to_string(m.score), events = std::to_string(m.events),
                when = std::to_string(now);
    const char* mark[7] = {id.c_str(),     game.c_str(),  level.c_str(), m.player.c_str(),
                           m.name.c_str(), score.c_str(), events.c_str()};
    PGresult* r = PQexecPrepared(pg, "mark", 7, mark, nullptr, nullptr, 0);
    bool ok = PQresultStatus(r) == PGRES_COMMAND_OK;
    // PQcmdTuples gives the updated row count as text; anything but "0" means an entry with the
    // same player, trimmed name, score and events matched.
    marked = ok && std::string(PQcmdTuples(r)) != "0";
    PQclear(r);
    // Only a marked entry has the player's earlier replays for this game type deleted and the new
    // one inserted; a failed delete skips the insert.
    if (ok && marked) {
      const char* drop[3] = {game.c_str(), level.c_str(), m.player.c_str()};
      r = PQexecPrepared(pg, "drop_replays", 3, drop, nullptr, nullptr, 0);
      ok = PQresultStatus(r) == PGRES_COMMAND_OK;
      PQclear(r);
      // The replay's bytes as binary, the rest as text.
      const char* add[6] = {id.c_str(),       game.c_str(), level.c_str(),
                            m.player.c_str(), when.c_str(), data.data()};
      // Lengths and formats are read only for the binary parameter, so the replay goes with its
      // exact size, zero bytes included.
      int lengths[6] = {0, 0, 0, 0, 0, int(data.size())};
      int formats[6] = {0, 0, 0, 0, 0, 1};
      if (ok) {
        r = PQexecPrepared(pg, "add_replay", 6, add, lengths, formats, 0);
        ok = PQresultStatus(r) == PGRES_COMMAND_OK;
        PQclear(r);
      }
    }
    if (!ok) error = Message(pg);
    // A marked entry commits; when none matched, the transaction is rolled back and the call still
    // succeeds with `marked` false.
    if (ok && Command(pg, marked ? "COMMIT" : "ROLLBACK", error)) return true;
    marked = false;
    std::string ignored;
    // A failure part-way can leave the transaction open or aborted; it is ended so the connection
    // goes on from idle.
    if (PQtransactionStatus(pg) != PQTRANS_IDLE) Command(pg, "ROLLBACK", ignored);
    return false;
  }

  bool ReplayData(const std::string& id, std::string& data, bool& found,
                  std::string& error) override {
    found = false;
    auto c = pool_.Take();
    if (!Prepare(*c, error)) return false;
    const char* values[1] = {id.c_str()};
    // Asked for in binary: the bytes as they were stored.
    PGresult* r = PQexecPrepared(c->pg, "replay", 1, values, nullptr, nullptr, 1);
    bool ok = PQresultStatus(r) == PGRES_TUPLES_OK;
    if (!ok) error = Message(c->pg);
    // The id is the replays table's primary key, so at most one row comes back; none leaves
    // `found` false yet succeeds.
    if (ok && PQntuples(r) == 1) {
      found = true;
      data.assign(PQgetvalue(r, 0, 0), size_t(PQgetlength(r, 0, 0)));
    }
    PQclear(r);
    return ok;
  }

  const char* Kind() const override { return "postgresql"; }

 private:
  Pool<Conn> pool_;
};

}  // namespace

std::unique_ptr<ScoreStore> OpenPostgresStore(const std::string& conninfo, int connections,
                                              std::string& error) {
  auto store = std::make_unique<PostgresStore>();
  // A count below 1 becomes 1, so Open makes at least one connection.
  if (!store->Open(conninfo, connections < 1 ? 1 : connections, error)) return nullptr;
  return store;
}

}  // namespace scores
