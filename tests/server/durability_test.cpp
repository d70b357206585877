// Killing the service with SIGKILL while submissions run in batches (group commit): every
// score it answered as accepted is still there after a restart, on both back ends.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <chrono>
#include <set>
#include <thread>

#include "server/store.h"
#include "service_fixture.h"

using namespace scores_test;

namespace {

class DurabilityTest : public ::testing::TestWithParam<const char*> {};

TEST_P(DurabilityTest, AcceptedScoresSurviveAKill) {
  TempFolder dir;
  std::unique_ptr<PostgresDatabase> pg;
  std::string database = dir.File("scores.sqlite");
  if (std::string(GetParam()) == "postgresql") {
    SKIP_WITHOUT_POSTGRES();
    pg = std::make_unique<PostgresDatabase>();
    ASSERT_FALSE(pg->conninfo().empty());
    database = "pg:" + pg->conninfo();
  }
  auto service = std::make_unique<ServiceProcess>(database, std::vector<std::string>{"--rate", "0"});
  ASSERT_TRUE(service->ok());
  int port = service->port();

  // Sixteen clients at once: their submissions arrive together and are committed together.
  constexpr int kClients = 16;
  std::atomic<bool> stop{false};
  std::vector<std::vector<std::string>> accepted(kClients);
  std::vector<std::thread> clients;
  for (int t = 0; t < kClients; ++t)
    clients.emplace_back([&, t] {
      for (int i = 0; !stop; ++i) {
        std::string n = std::to_string(1000000000 + i);  // 10 digits for any i here
        char prefix[16];
        std::snprintf(prefix, sizeof prefix, "%02d", t + 1);
        std::string id = std::string(prefix) + "00000" + n;
        std::string name = "K" + std::string(prefix) + n;  // 13 characters; the board shows names
        Reply r = Get(port, Target(ScoreText(id, name, {{5, 1}})));
        if (r.status == 200) accepted[size_t(t)].push_back(name);
      }
    });
  std::this_thread::sleep_for(std::chrono::milliseconds(1500));
  // Batches of more than one were committed: the batch-size histogram's count is above its
  // bucket of batches of one.
  Reply metrics = Get(port, "/metrics");
  auto value = [&](const std::string& series) {
    size_t at = metrics.body.find(series + " ");
    return at == std::string::npos ? -1.0 : std::atof(metrics.body.c_str() + at + series.size() + 1);
  };
  double ones = value("hatchwarden_scores_batch_size_bucket{le=\"1\"}");
  double batches = value("hatchwarden_scores_batch_size_count");
  EXPECT_GT(batches, ones) << metrics.body;
  std::printf("%.0f batches so far, %.0f of one submission\n", batches, ones);
  service->Kill();
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  stop = true;
  for (auto& c : clients) c.join();

  // Restarting on the same database opens it cleanly; then read what is there.
  service = std::make_unique<ServiceProcess>(database, std::vector<std::string>{"--rate", "0"});
  ASSERT_TRUE(service->ok());
  EXPECT_EQ(Get(service->port(), "/").status, 200);
  service.reset();

  std::string error;
  auto store = scores::OpenStore(database, 1, error);
  ASSERT_TRUE(store) << error;
  std::vector<scores::BoardEntry> board;
  ASSERT_TRUE(store->Board(617, 1, 10000000, board));
  std::set<std::string> stored;
  for (auto& e : board) stored.insert(e.name);
  size_t total = 0;
  for (auto& a : accepted)
    for (auto& name : a) {
      ++total;
      EXPECT_TRUE(stored.count(name)) << name << " was accepted but is gone";
    }
  EXPECT_GT(total, 20u);
  std::printf("%zu scores accepted before the kill\n", total);
  // Beyond those, at most the one request each client had in flight.
  EXPECT_LE(board.size(), total + accepted.size());
}

INSTANTIATE_TEST_SUITE_P(Backends, DurabilityTest, ::testing::Values("sqlite", "postgresql"),
                         [](const auto& info) { return std::string(info.param); });

}  // namespace
