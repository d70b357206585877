// Where the service keeps the boards: one small interface, two back ends (an SQLite file
// by default, PostgreSQL when one machine is not enough).
//
// A store is shared by the server's threads: each back end keeps a small pool of
// connections and hands one to each call. Every value reaches the database as a bound
// parameter. Every failure comes back with the database's own message.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "server/protocol.h"

namespace scores {

// What a reproduced replay proves: this player made this score in this game type.
struct ReplayMatch {
  int game = 0, level = 0;
  std::string player, name;  // the name without trailing spaces
  int score = 0, events = 0;
};

class ScoreStore {
 public:
  virtual ~ScoreStore() = default;
  // Boards show only the entries a replay verified (set before the store is shared).
  bool verifiedOnly = false;
  // Keeps each player's best of every game type with a score above 0; a lower score never
  // replaces a higher one, the name follows the latest. The whole batch goes in one
  // transaction with one sync: true once it is durable, all of it; on false none of it is
  // stored and `error` holds the database's reason.
  virtual bool RecordBatch(const std::vector<const Submission*>& batch, int64_t now,
                           std::string& error) = 0;
  // The best `count` of one board, best first; equal scores in the order they arrived.
  virtual bool Board(int game, int level, int count, std::vector<BoardEntry>& out,
                     std::string& error) = 0;
  // Keeps `data` as replay `id` and marks the board entry it reproduced (`match`), in one
  // transaction; `marked` says whether such an entry was there. The entry's earlier replay
  // goes.
  virtual bool AttachReplay(const ReplayMatch& match, const std::string& id,
                            const std::string& data, int64_t now, bool& marked,
                            std::string& error) = 0;
  // The bytes of replay `id`; `found` false when there is none.
  virtual bool ReplayData(const std::string& id, std::string& data, bool& found,
                          std::string& error) = 0;
  // "sqlite" or "postgresql".
  virtual const char* Kind() const = 0;

  bool Record(const Submission& s, int64_t now, std::string& error) {
    return RecordBatch({&s}, now, error);
  }
  bool Record(const Submission& s, int64_t now) {
    std::string error;
    return Record(s, now, error);
  }
  bool Board(int game, int level, int count, std::vector<BoardEntry>& out) {
    std::string error;
    return Board(game, level, count, out, error);
  }
};

// `database` is a PostgreSQL URI ("postgresql://..." or "postgres://...") or "pg:" followed
// by a libpq key=value connection string; anything else is an SQLite file path. Creates the
// table when missing, then proves the store usable: an integrity check (SQLite) and a write
// transaction that is rolled back. On failure returns nothing and puts the database's own
// reason into `error`; an SQLite start that fails removes the files it created itself, so
// none is left with a mode that would block the next start.
std::unique_ptr<ScoreStore> OpenStore(const std::string& database, int connections,
                                      std::string& error);

bool IsPostgres(const std::string& database);

// Back ends, for OpenStore and the tests.
std::unique_ptr<ScoreStore> OpenSqliteStore(const std::string& path, int connections,
                                            std::string& error);
std::unique_ptr<ScoreStore> OpenPostgresStore(const std::string& conninfo, int connections,
                                              std::string& error);

}  // namespace scores
