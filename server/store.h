// Where the service keeps the boards: one small interface, two back ends (an SQLite file
// by default, PostgreSQL when one machine is not enough).
//
// A store is shared by the server's worker threads: each back end keeps a small pool of
// connections and hands one to each call. Every value reaches the database as a bound
// parameter.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "server/protocol.h"

namespace scores {

class ScoreStore {
 public:
  virtual ~ScoreStore() = default;
  // Keeps the player's best of every game type with a score above 0; a lower score never
  // replaces a higher one, the name follows the latest. True once committed.
  virtual bool Record(const Submission& s, int64_t now) = 0;
  // The best `count` of one board, best first; equal scores in the order they arrived.
  virtual bool Board(int game, int level, int count, std::vector<BoardEntry>& out) = 0;
  // "sqlite" or "postgresql".
  virtual const char* Kind() const = 0;
};

// `database` is a PostgreSQL URI ("postgresql://..." or "postgres://...") or "pg:" followed
// by a libpq key=value connection string; anything else is an SQLite file path. Creates the
// table when missing. On failure returns nothing and says why in `error`.
std::unique_ptr<ScoreStore> OpenStore(const std::string& database, int connections,
                                      std::string& error);

bool IsPostgres(const std::string& database);

// Back ends, for OpenStore and the tests.
std::unique_ptr<ScoreStore> OpenSqliteStore(const std::string& path, int connections,
                                            std::string& error);
std::unique_ptr<ScoreStore> OpenPostgresStore(const std::string& conninfo, int connections,
                                              std::string& error);

}  // namespace scores
