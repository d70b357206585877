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
    " score = CASE WHEN excluded.score > scores.score THEN excluded.score ELSE scores.score END";

// Equal scores in the order they arrived; the index covers the whole order.
constexpr const char* kBoardSql =
    "SELECT name, score, events, achieved FROM scores WHERE game = $1 AND level = $2"
    " ORDER BY score DESC, achieved, player LIMIT $3";

// The start-up proof that the store takes writes: a row no game can have (game 0), written
// inside a transaction that is then rolled back.
constexpr const char* kProbeSql =
    "INSERT INTO scores (game, level, player, name, score, events, version, achieved)"
    " VALUES (0, 0, 'start-up probe', '', 0, 0, 0, 0)"
    " ON CONFLICT (game, level, player) DO NOTHING";

}  // namespace scores
