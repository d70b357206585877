// Both back ends of the store, through the same tests: SQLite on a temporary file and
// PostgreSQL on a throwaway database of the test run's server.
#include "server/store.h"

#include <gtest/gtest.h>

#include <thread>

#include "service_fixture.h"

using namespace scores;

namespace {

class StoreTest : public ::testing::TestWithParam<const char*> {
 protected:
  void SetUp() override {
    std::string error;
    // The PostgreSQL run is skipped, or failed, without a server, and otherwise gets a fresh
    // database dropped with pg_.
    if (std::string(GetParam()) == "postgresql") {
      SKIP_WITHOUT_POSTGRES();
      pg_ = std::make_unique<scores_test::PostgresDatabase>();
      ASSERT_FALSE(pg_->conninfo().empty());
      // The "pg:" prefix opens the PostgreSQL store with the database's connection string; a plain
      // path opens SQLite.
      store_ = OpenStore("pg:" + pg_->conninfo(), 3, error);
    } else {
      store_ = OpenStore(dir_.File("scores.sqlite"), 3, error);
    }
    ASSERT_TRUE(store_) << error;
    // Kind() must name the parameter, which proves the intended back end opened.
    EXPECT_STREQ(store_->Kind(), GetParam());
  }

  static Submission Player(const std::string& id, const std::string& name,
                           std::vector<LevelScore> levels) {
    Submission s;
    s.player = id;
    s.name = name;
    s.game = 617;
    s.version = 1;
    s.levels = std::move(levels);
    return s;
  }

  // Five entries unless a test asks for more.
  std::vector<BoardEntry> Board(int level, int count = 5) {
    std::vector<BoardEntry> out;
    EXPECT_TRUE(store_->Board(617, level, count, out));
    return out;
  }

  scores_test::TempFolder dir_;
  std::unique_ptr<scores_test::PostgresDatabase> pg_;
  std::unique_ptr<ScoreStore> store_;
};

TEST_P(StoreTest, KeepsEachPlayersBestPerGameType) {
  ASSERT_TRUE(store_->Record(Player("1", "Ann", {{100, 10}, {50, 5}, {0, 0}}), 1000));
  ASSERT_TRUE(store_->Record(Player("1", "Ann Renamed", {{60, 6}, {70, 7}, {0, 0}}), 2000));
  auto easy = Board(1);
  ASSERT_EQ(easy.size(), 1u);
  // Ann's second Easy score of 60 is below the stored 100, so the entry keeps its score, events
  // and achieved time of 1000.
  EXPECT_EQ(easy[0].score, 100);  // the later, lower score does not replace it
  EXPECT_EQ(easy[0].events, 10);
  EXPECT_EQ(easy[0].achieved, 1000);
  EXPECT_EQ(easy[0].name, "Ann Renamed");  // the name follows the latest
  auto normal = Board(2);
  ASSERT_EQ(normal.size(), 1u);
  EXPECT_EQ(normal[0].score, 70);
  EXPECT_EQ(normal[0].events, 7);
  EXPECT_EQ(normal[0].achieved, 2000);
  EXPECT_TRUE(Board(3).empty());  // a score of 0 is no game played
  std::vector<BoardEntry> other;
  // The same player's scores are not on game 618's boards.
  ASSERT_TRUE(store_->Board(618, 1, 5, other));
  EXPECT_TRUE(other.empty());
}

TEST_P(StoreTest, BoardsAreBestFirstEqualScoresInArrivalOrder) {
  int scores[] = {30, 50, 10, 50, 40, 20, 60};
  for (int i = 0; i < 7; ++i)
    ASSERT_TRUE(store_->Record(Player(std::to_string(10 + i), "P" + std::to_string(i),
                                      {{scores[i], 1}}),
                               100 + i));
  auto top = Board(1);
  ASSERT_EQ(top.size(), 5u);
  std::vector<std::string> names;
  for (auto& e : top) names.push_back(e.name);
  // Scores 30, 50, 10, 50, 40, 20, 60 arrive at times 100 to 106: 60 (P6) leads, the two 50s
  // follow in arrival order (P1 at 101, P3 at 103), then 40 (P4) and 30 (P0).
  EXPECT_EQ(names, (std::vector<std::string>{"P6", "P1", "P3", "P4", "P0"}));
  EXPECT_EQ(Board(1, 100).size(), 7u);
}

TEST_P(StoreTest, NamesAreStoredAsTheyCame) {
  std::vector<std::string> names = {"Robert'); DRO", "a\"b`c\\d%e_f", "<b>&amp;</b> ", "{{{{{{{{{{{{{"};
  for (size_t i = 0; i < names.size(); ++i)
    ASSERT_TRUE(store_->Record(Player(std::to_string(i), names[i], {{int(5 * (i + 1)), 1}}), 1));
  auto top = Board(1);
  ASSERT_EQ(top.size(), names.size());
  // Scores 5, 10, 15 and 20 put the last name first, so board place 3 - i holds name i, byte for
  // byte.
  for (size_t i = 0; i < names.size(); ++i) EXPECT_EQ(top[names.size() - 1 - i].name, names[i]);
}

TEST_P(StoreTest, ConcurrentSubmissionsAllLand) {
  std::vector<std::thread> threads;
  // Four threads of 25 distinct ids each (0 to 24, 100 to 124, and so on) make 100 players.
  for (int t = 0; t < 4; ++t)
    threads.emplace_back([&, t] {
      for (int i = 0; i < 25; ++i)
        EXPECT_TRUE(store_->Record(Player(std::to_string(t * 100 + i), "P", {{5 * (i + 1), i + 1}}), 1));
    });
  for (auto& th : threads) th.join();
  // All 100 entries are there; a count of 1000 reads the whole board.
  EXPECT_EQ(Board(1, 1000).size(), 100u);
}

INSTANTIATE_TEST_SUITE_P(Backends, StoreTest, ::testing::Values("sqlite", "postgresql"),
                         [](const auto& info) { return std::string(info.param); });

TEST(ScoresStore, OpeningFailsWithAReason) {
  std::string error;
  EXPECT_FALSE(OpenStore("/nonexistent-folder/x.sqlite", 1, error));
  EXPECT_NE(error.find("cannot open"), std::string::npos) << error;
  // Nothing listens on port 1, and connect_timeout=2 bounds the wait for the refusal.
  EXPECT_FALSE(OpenStore("pg:host=127.0.0.1 port=1 connect_timeout=2", 1, error));
  EXPECT_NE(error.find("PostgreSQL"), std::string::npos) << error;
  EXPECT_TRUE(IsPostgres("postgresql://u@h/db"));
  EXPECT_FALSE(IsPostgres("scores.sqlite"));
}

}  // namespace
