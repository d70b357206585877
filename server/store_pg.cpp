// PostgreSQL back end through libpq: prepared statements, text parameters, one
// transaction per submission. A connection that broke is reset on its next use.
#include <libpq-fe.h>

#include <string>

#include "server/pool.h"
#include "server/store.h"
#include "server/store_sql.h"

namespace scores {

namespace {

struct Conn {
  PGconn* pg = nullptr;
  bool prepared = false;
  ~Conn() { PQfinish(pg); }
};

bool Command(PGconn* pg, const char* sql) {
  PGresult* r = PQexec(pg, sql);
  bool ok = PQresultStatus(r) == PGRES_COMMAND_OK;
  PQclear(r);
  return ok;
}

bool Prepare(Conn& c) {
  if (PQstatus(c.pg) != CONNECTION_OK) {
    PQreset(c.pg);
    c.prepared = false;
    if (PQstatus(c.pg) != CONNECTION_OK) return false;
  }
  if (c.prepared) return true;
  for (auto [name, sql] : {std::pair{"record", kRecordSql}, std::pair{"board", kBoardSql}}) {
    PGresult* r = PQprepare(c.pg, name, sql, 0, nullptr);
    bool ok = PQresultStatus(r) == PGRES_COMMAND_OK;
    PQclear(r);
    if (!ok) return false;
  }
  c.prepared = true;
  return true;
}

class PostgresStore : public ScoreStore {
 public:
  bool Open(const std::string& conninfo, int connections, std::string& error) {
    for (int i = 0; i < connections; ++i) {
      auto c = std::make_unique<Conn>();
      c->pg = PQconnectdb(conninfo.c_str());
      if (PQstatus(c->pg) != CONNECTION_OK) {
        error = std::string("cannot connect to PostgreSQL: ") + PQerrorMessage(c->pg);
        return false;
      }
      // Quiet the server's notices ("relation already exists") on our standard error.
      PQsetNoticeProcessor(c->pg, [](void*, const char*) {}, nullptr);
      if (i == 0 && !Command(c->pg, kSchemaSql)) {
        error = std::string("cannot create the table: ") + PQerrorMessage(c->pg);
        return false;
      }
      if (!Prepare(*c)) {
        error = std::string("cannot prepare statements: ") + PQerrorMessage(c->pg);
        return false;
      }
      pool_.Give(std::move(c));
    }
    return true;
  }

  bool Record(const Submission& s, int64_t now) override {
    auto c = pool_.Take();
    if (!Prepare(*c) || !Command(c->pg, "BEGIN")) return false;
    std::string game = std::to_string(s.game), version = std::to_string(s.version),
                when = std::to_string(now);
    for (size_t t = 0; t < s.levels.size(); ++t) {
      if (s.levels[t].score <= 0) continue;
      std::string level = std::to_string(t + 1), score = std::to_string(s.levels[t].score),
                  events = std::to_string(s.levels[t].events);
      const char* values[8] = {game.c_str(),  level.c_str(),  s.player.c_str(),
                               s.name.c_str(), score.c_str(), events.c_str(),
                               version.c_str(), when.c_str()};
      PGresult* r = PQexecPrepared(c->pg, "record", 8, values, nullptr, nullptr, 0);
      bool ok = PQresultStatus(r) == PGRES_COMMAND_OK;
      PQclear(r);
      if (!ok) {
        Command(c->pg, "ROLLBACK");
        return false;
      }
    }
    return Command(c->pg, "COMMIT");
  }

  bool Board(int game, int level, int count, std::vector<BoardEntry>& out) override {
    auto c = pool_.Take();
    if (!Prepare(*c)) return false;
    std::string g = std::to_string(game), l = std::to_string(level), n = std::to_string(count);
    const char* values[3] = {g.c_str(), l.c_str(), n.c_str()};
    PGresult* r = PQexecPrepared(c->pg, "board", 3, values, nullptr, nullptr, 0);
    bool ok = PQresultStatus(r) == PGRES_TUPLES_OK;
    out.clear();
    for (int row = 0; ok && row < PQntuples(r); ++row) {
      BoardEntry e;
      e.name = PQgetvalue(r, row, 0);
      e.score = std::stoi(PQgetvalue(r, row, 1));
      e.events = std::stoi(PQgetvalue(r, row, 2));
      e.achieved = std::stoll(PQgetvalue(r, row, 3));
      out.push_back(std::move(e));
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
  if (!store->Open(conninfo, connections < 1 ? 1 : connections, error)) return nullptr;
  return store;
}

}  // namespace scores
