// Replays uploaded to the real service, on both stores: the built-in demo (a real game of
// the real simulation) is verified and marks its board entry; a score claiming more than
// its replay makes stays unverified; damaged, foreign and oversized uploads are refused;
// a replay that would simulate for hours is cut by the verifier's limits while the
// service keeps answering.
#include <gtest/gtest.h>
#include <libpq-fe.h>
#include <sqlite3.h>

#include <cstring>
#include <fstream>
#include <future>
#include <iterator>
#include <memory>

#include <sys/wait.h>
#include <unistd.h>

#include "server/replay_check.h"
#include "service_fixture.h"

using namespace scores_test;

namespace {

// The demo's header: player, name, Normal, its score.
constexpr const char* kDemoPlayer = "20260101120000541";
constexpr const char* kDemoName = "Demo         ";
constexpr int kDemoScore = 350, kDemoEvents = 65;

std::string Demo() {
  std::ifstream in(VT_DEMO_REPLAY, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// The bytes with a fresh checksum, as a hand-made file would have.
std::string Sealed(std::string body) {
  uint32_t c = scores::Crc32(reinterpret_cast<const uint8_t*>(body.data()), body.size());
  for (int i = 0; i < 4; ++i) body += char(c >> (8 * i));
  return body;
}

void PutU32(std::string& b, size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i) b[at + size_t(i)] = char(v >> (8 * i));
}

size_t TicksAt(const std::string& demo) { return 29 + size_t(uint8_t(demo[28])) + 7; }

// The demo's start, then a game that claims four hours and whose only input is Escape
// tapped at tick 100: paused, it never ends.
std::string Hours(const std::string& demo) {
  std::string body = demo.substr(0, demo.size() - 4);
  // The inputs are the last part: their length, then the records.
  size_t at = 0;
  for (size_t p = TicksAt(demo) + 12; p + 4 <= body.size(); ++p) {
    uint32_t n = uint8_t(body[p]) | uint8_t(body[p + 1]) << 8 | uint8_t(body[p + 2]) << 16 |
                 uint32_t(uint8_t(body[p + 3])) << 24;
    if (n == body.size() - p - 4) at = p;
  }
  EXPECT_GT(at, 0u);
  body.resize(at);
  // gap 100, one field: keys = bit 29 (Escape); gap 2, keys = 0.
  std::string records = {char(100), 1, 0, char(0x80), char(0x80), char(0x80), char(0x80), 2,
                         char(2),   1, 0, 0};
  std::string length(4, '\0');
  PutU32(length, 0, uint32_t(records.size()));
  body += length + records;
  PutU32(body, TicksAt(demo), 4 * 60 * 60 * 60);
  return Sealed(body);
}

Reply Post(int port, const std::string& body, const std::string& path = "/replays") {
  return SendRaw(port,
                 "POST " + path + " HTTP/1.1\r\nHost: scores\r\nContent-Type: "
                 "application/octet-stream\r\nConnection: close\r\nContent-Length: " +
                     std::to_string(body.size()) + "\r\n\r\n" + body,
                 30);
}

bool SubmitDemoScore(int port, int score, int events, const std::string& player = kDemoPlayer) {
  return Get(port, Target(ScoreText(player, kDemoName, {{0, 0}, {score, events}}))).status ==
         200;
}

// The id in "verified /replays/ID".
std::string ReplayPath(const std::string& body) {
  size_t at = body.find("/replays/");
  return at == std::string::npos ? "" : body.substr(at, 9 + 16);
}

class Replays : public EachStore {};

TEST_P(Replays, AGenuineReplayMarksItsEntryAForgedScoreStaysUnverified) {
  const std::string demo = Demo();
  ASSERT_GT(demo.size(), 100u);
  struct Case {
    const char* what;
    int score, events;  // what the score request claimed (0: none sent)
    int status;
  } cases[] = {
      {"the score the replay makes", kDemoScore, kDemoEvents, 200},
      {"a higher score than the replay makes", kDemoScore + 500, kDemoEvents, 409},
      {"more score events than the replay has", kDemoScore, kDemoEvents + 1, 409},
      {"no score sent at all", 0, 0, 409},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // A store of its own for each case.
    if (pg) {
      pg = std::make_unique<PostgresDatabase>();
      database = "pg:" + pg->conninfo();
    } else {
      database = dir.File(std::to_string(&c - cases) + ".sqlite");
    }
    ServiceProcess service(database, {"--rate", "0", "--replay-rate", "0"});
    ASSERT_TRUE(service.ok());
    if (c.score) {
      ASSERT_TRUE(SubmitDemoScore(service.port(), c.score, c.events));
    }
    Reply up = Post(service.port(), demo);
    EXPECT_EQ(up.status, c.status) << up.body;
    Reply page = Get(service.port(), "/");
    ASSERT_EQ(page.status, 200);
    if (c.status == 200) {
      std::string path = ReplayPath(up.body);
      ASSERT_FALSE(path.empty()) << up.body;
      EXPECT_NE(page.body.find("class=\"verified\""), std::string::npos) << page.body;
      EXPECT_NE(page.body.find("href=\"" + path + "\""), std::string::npos) << page.body;
      Reply back = Get(service.port(), path);
      EXPECT_EQ(back.status, 200);
      EXPECT_EQ(HeaderValue(back.head, "Content-Type"), "application/octet-stream");
      EXPECT_TRUE(back.body == demo) << "the replay came back changed";
      // A new best of the same player has no replay yet.
      ASSERT_TRUE(SubmitDemoScore(service.port(), kDemoScore + 5, kDemoEvents));
      page = Get(service.port(), "/");
      EXPECT_EQ(page.body.find("class=\"verified\""), std::string::npos) << page.body;
    } else {
      EXPECT_EQ(page.body.find("class=\"verified\""), std::string::npos) << page.body;
      EXPECT_EQ(page.body.find("/replays/"), std::string::npos);
    }
  }
  ServiceProcess service(database, {"--rate", "0"});
  EXPECT_EQ(Get(service.port(), "/replays/0123456789abcdef").status, 404);
  EXPECT_EQ(Get(service.port(), "/replays/../scores").status, 404);
}

TEST_P(Replays, VerifiedOnlyKeepsUnverifiedScoresOffTheBoards) {
  ServiceProcess service(database, {"--rate", "0", "--replay-rate", "0", "--verified-only"});
  ASSERT_TRUE(service.ok());
  ASSERT_TRUE(SubmitDemoScore(service.port(), kDemoScore, kDemoEvents));
  // Another player's higher score, which no replay proves.
  ASSERT_TRUE(SubmitDemoScore(service.port(), 900, 70, "20260101120000999"));
  EXPECT_EQ(Post(service.port(), Demo()).status, 200);
  Reply page = Get(service.port(), "/");
  EXPECT_NE(page.body.find("<td class=\"n score\">350</td>"), std::string::npos) << page.body;
  EXPECT_EQ(page.body.find(">900<"), std::string::npos) << page.body;
  // The game's answer: its usual fields, only the verified entry on Normal.
  Reply answer = Get(service.port(), Target(ScoreText("20260101120000777", "Eve          ",
                                                      {{0, 0}, {10, 2}})));
  ASSERT_EQ(answer.status, 200);
  std::vector<std::string> f = Fields(answer.body);
  ASSERT_GT(f.size(), 26u);
  EXPECT_EQ(f[0], "OnlineScores");
  EXPECT_EQ(f[24], kDemoName);  // Normal's first place: field 22*2-20
  EXPECT_EQ(f[25], "350");
  EXPECT_EQ(answer.body.find("900"), std::string::npos);
}

TEST_P(Replays, DamagedForeignAndOversizedUploadsAreRefused) {
  const std::string demo = Demo();
  ServiceProcess service(database,
                         {"--rate", "0", "--replay-rate", "0"});
  ASSERT_TRUE(service.ok());
  ASSERT_TRUE(SubmitDemoScore(service.port(), kDemoScore, kDemoEvents));
  std::string otherRules = demo.substr(0, demo.size() - 4);
  otherRules[9] = char(otherRules[9] + 1);
  std::string claimsMore = demo.substr(0, demo.size() - 4);
  PutU32(claimsMore, TicksAt(demo) + 4, kDemoScore + 500);
  std::string random(3000, '\0');
  uint32_t x = 12345;
  for (char& c : random) c = char((x = x * 1103515245 + 12345) >> 16);
  std::string flipped = demo;
  flipped[demo.size() / 2] ^= 0x10;
  struct Case {
    const char* what;
    std::string body;
    int status;
  } cases[] = {
      {"oversized", demo + std::string(70000, 'x'), 413},
      {"just over 64 KB", std::string(65537, 'H'), 413},
      {"empty", "", 400},
      {"truncated", demo.substr(0, demo.size() - 9), 400},
      {"only the header", demo.substr(0, 40), 400},
      {"a bit flipped", flipped, 400},
      {"another rules version", Sealed(otherRules), 400},
      {"random bytes", random, 400},
      {"random bytes after the magic", "HWRP" + random, 400},
      {"a header claiming more than the game makes", Sealed(claimsMore), 422},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Reply r = Post(service.port(), c.body);
    EXPECT_EQ(r.status, c.status) << r.body;
    EXPECT_EQ(Get(service.port(), "/").status, 200);
  }
  EXPECT_EQ(Get(service.port(), "/replays").status, 405);
  // Nothing above marked the genuine entry; the demo still does.
  EXPECT_EQ(Get(service.port(), "/").body.find("class=\"verified\""), std::string::npos);
  EXPECT_EQ(Post(service.port(), demo).status, 200);
}

TEST_P(Replays, AReplayThatWouldPlayForHoursIsCutAndTheServiceKeepsAnswering) {
  const std::string hours = Hours(Demo());
  {
    // By default a game longer than an hour is refused before any verifier runs.
    ServiceProcess service(database, {"--rate", "0", "--replay-rate", "0"});
    ASSERT_TRUE(service.ok());
    Reply r = Post(service.port(), hours);
    EXPECT_EQ(r.status, 422) << r.body;
  }
  // Let through, it is stopped by the CPU or wall-clock limit; two at once fill one
  // verifier and a queue of one, so a third waits for nothing: 503.
  ServiceProcess service(database, {"--rate", "0", "--replay-rate", "0", "--verify-ticks",
                                    "864000", "--verify-cpu", "1", "--verify-time", "3",
                                    "--verifiers", "1", "--verify-queue", "1"});
  ASSERT_TRUE(service.ok());
  std::vector<std::future<Reply>> uploads;
  for (int i = 0; i < 3; ++i) {
    uploads.push_back(std::async(std::launch::async, [&] { return Post(service.port(), hours); }));
    usleep(100000);
  }
  // Meanwhile the boards and scores are served as ever.
  EXPECT_EQ(Get(service.port(), "/").status, 200);
  EXPECT_TRUE(SubmitDemoScore(service.port(), kDemoScore, kDemoEvents));
  int limited = 0, full = 0;
  for (auto& u : uploads) {
    Reply r = u.get();
    if (r.status == 422) {
      ++limited;
      EXPECT_NE(r.body.find("limits"), std::string::npos) << r.body;
    } else if (r.status == 503) {
      ++full;
    } else {
      ADD_FAILURE() << r.status << " " << r.body;
    }
  }
  EXPECT_GE(limited, 1);
  EXPECT_GE(full, 1);
  EXPECT_EQ(Post(service.port(), Demo()).status, 200);
  Reply metrics = Get(service.port(), "/metrics");
  EXPECT_NE(metrics.body.find("hatchwarden_scores_replays_total{outcome=\"limit\"}"),
            std::string::npos)
      << metrics.body;
  EXPECT_NE(metrics.body.find("hatchwarden_scores_replays_total{outcome=\"verified\"} 1"),
            std::string::npos);
}

TEST_P(Replays, StoppingKillsAVerificationStillRunning) {
  ServiceProcess service(database, {"--rate", "0", "--replay-rate", "0", "--verify-ticks",
                                    "864000", "--verify-cpu", "60", "--verify-time", "60"});
  ASSERT_TRUE(service.ok());
  auto upload = std::async(std::launch::async,
                           [&] { return Post(service.port(), Hours(Demo())); });
  usleep(300000);  // the verifier is running
  int status = -1;
  EXPECT_LT(service.Terminate(5, status), 2.5);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  upload.get();
}

TEST_P(Replays, UploadsAreRateLimitedPerNetwork) {
  ServiceProcess service(database,
                         {"--rate", "0", "--replay-rate", "0.01", "--replay-burst", "2"});
  ASSERT_TRUE(service.ok());
  EXPECT_EQ(Post(service.port(), "junk").status, 400);
  EXPECT_EQ(Post(service.port(), "junk").status, 400);
  Reply r = Post(service.port(), Demo());
  EXPECT_EQ(r.status, 429);
  EXPECT_EQ(Get(service.port(), "/").status, 200);
}

// A database made before replays existed: its scores stay, unverified, and can be verified.
TEST_P(Replays, AnOlderDatabaseKeepsItsScoresAndTakesReplays) {
  const char* old =
      "CREATE TABLE scores (game INTEGER NOT NULL, level INTEGER NOT NULL, player TEXT NOT NULL,"
      " name TEXT NOT NULL, score INTEGER NOT NULL, events INTEGER NOT NULL,"
      " version INTEGER NOT NULL, achieved BIGINT NOT NULL, PRIMARY KEY (game, level, player));"
      "INSERT INTO scores VALUES (617, 2, '20260101120000541', 'Demo         ', 350, 65, 1, 0);"
      "INSERT INTO scores VALUES (617, 1, '20260101120000542', 'Old          ', 95, 7, 1, 0);";
  if (pg) {
    PGconn* c = PQconnectdb(pg->conninfo().c_str());
    PGresult* r = PQexec(c, old);
    EXPECT_EQ(PQresultStatus(r), PGRES_COMMAND_OK) << PQerrorMessage(c);
    PQclear(r);
    PQfinish(c);
  } else {
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(database.c_str(), &db), SQLITE_OK);
    EXPECT_EQ(sqlite3_exec(db, old, nullptr, nullptr, nullptr), SQLITE_OK) << sqlite3_errmsg(db);
    sqlite3_close(db);
  }
  for (int start = 0; start < 2; ++start) {  // the second start finds the column there
    ServiceProcess service(database, {"--rate", "0", "--replay-rate", "0"});
    ASSERT_TRUE(service.ok());
    Reply page = Get(service.port(), "/");
    EXPECT_NE(page.body.find("<td class=\"name\">Old</td>"), std::string::npos) << page.body;
    if (start == 0) {
      EXPECT_EQ(Post(service.port(), Demo()).status, 200);
    }
    page = Get(service.port(), "/");
    EXPECT_NE(page.body.find("class=\"verified\""), std::string::npos) << page.body;
  }
}

INSTANTIATE_EACH_STORE(Replays);

}  // namespace
