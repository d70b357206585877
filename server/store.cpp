// Choosing the back end from the --database text.
#include "server/store.h"

namespace scores {

// Each prefix matches only at the very start: rfind with position 0 looks nowhere else.
bool IsPostgres(const std::string& database) {
  return database.rfind("postgresql://", 0) == 0 || database.rfind("postgres://", 0) == 0 ||
         database.rfind("pg:", 0) == 0;
}

std::unique_ptr<ScoreStore> OpenStore(const std::string& database, int connections,
                                      std::string& error) {
  // A "pg:" prefix is cut off, so "pg:dbname=scores" reaches libpq as "dbname=scores"; URIs go on
  // whole.
  if (database.rfind("pg:", 0) == 0) return OpenPostgresStore(database.substr(3), connections, error);
  if (IsPostgres(database)) return OpenPostgresStore(database, connections, error);
  return OpenSqliteStore(database, connections, error);
}

}  // namespace scores
