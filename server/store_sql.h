// The statements both back ends run: one table of each player's best per game and game
// type, and the board read. "$n" parameters suit libpq and SQLite alike.
#pragma once

namespace scores {

constexpr const char* kSchemaSql =
    "CREATE TABLE IF NOT EXISTS scores ("
    " game INTEGER NOT NULL, level INTEGER NOT NULL, player TEXT NOT NULL,"
    " name TEXT NOT NULL, score INTEGER NOT NULL, events INTEGER NOT NULL,"
    " version INTEGER NOT NULL, achieved BIGINT NOT NULL,"
    " PRIMARY KEY (game, level, player));"
    "CREATE INDEX IF NOT EXISTS scores_board"
    " ON scores (game, level, score DESC, achieved, player);";

// The old row's values on the right-hand side: the best stays, the name follows the latest.
constexpr const char* kRecordSql =
    "INSERT INTO scores (game, level, player, name, score, events, version, achieved)"
    " VALUES ($1, $2, $3, $4, $5, $6, $7, $8)"
    " ON CONFLICT (game, level, player) DO UPDATE SET"
    " name = excluded.name, version = excluded.version,"
    " events = CASE WHEN excluded.score > scores.score THEN excluded.events ELSE scores.events END,"
    " achieved = CASE WHEN excluded.score > scores.score THEN excluded.achieved"
    " ELSE scores.achieved END,"
    " score = CASE WHEN excluded.score > scores.score THEN excluded.score ELSE scores.score END,"
    // A new best has no replay yet: its old one proved the old score.
    " replay = CASE WHEN excluded.score > scores.score THEN NULL ELSE scores.replay END";

// Equal scores in the order they arrived; the index covers the whole order.
constexpr const char* kBoardSql =
    "SELECT name, score, events, achieved, replay FROM scores WHERE game = $1 AND level = $2"
    " ORDER BY score DESC, achieved, player LIMIT $3";
// The same with only the entries a replay proved (--verified-only).
constexpr const char* kVerifiedBoardSql =
    "SELECT name, score, events, achieved, replay FROM scores WHERE game = $1 AND level = $2"
    " AND replay IS NOT NULL ORDER BY score DESC, achieved, player LIMIT $3";

// Verified scores. The column is added to tables made before replays existed; NULL: not
// verified, else the id of the replay that reproduced the entry.
constexpr const char* kReplayColumnSql = "ALTER TABLE scores ADD COLUMN replay TEXT";
// One replay per board entry: the one that verified it. $6 is BLOB or BYTEA.
constexpr const char* kReplaysTableSql =
    "CREATE TABLE IF NOT EXISTS replays ("
    " id TEXT PRIMARY KEY, game INTEGER NOT NULL, level INTEGER NOT NULL,"
    " player TEXT NOT NULL, uploaded BIGINT NOT NULL, data %s NOT NULL)";
// Marks the entry the replay reproduced: same player and name, game type and score.
constexpr const char* kMarkSql =
    "UPDATE scores SET replay = $1 WHERE game = $2 AND level = $3 AND player = $4"
    " AND rtrim(name) = $5 AND score = $6 AND events = $7";
constexpr const char* kDropReplaysSql =
    "DELETE FROM replays WHERE game = $1 AND level = $2 AND player = $3";
constexpr const char* kAddReplaySql =
    "INSERT INTO replays (id, game, level, player, uploaded, data) VALUES ($1, $2, $3, $4, $5, $6)";
constexpr const char* kReplaySql = "SELECT data FROM replays WHERE id = $1";

// The start-up proof that the store takes writes: a row no game can have (game 0), written
// inside a transaction that is then rolled back.
constexpr const char* kProbeSql =
    "INSERT INTO scores (game, level, player, name, score, events, version, achieved)"
    " VALUES (0, 0, 'start-up probe', '', 0, 0, 0, 0)"
    " ON CONFLICT (game, level, player) DO NOTHING";

}  // namespace scores
