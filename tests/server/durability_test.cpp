// Killing the service with SIGKILL while submissions run: every score it answered as
// accepted is still there after a restart, on both back ends.
#include <gtest/gtest.h>

#include <atomic>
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

  std::atomic<bool> stop{false};
  std::vector<std::vector<std::string>> accepted(4);
  std::vector<std::thread> clients;
  for (int t = 0; t < 4; ++t)
    clients.emplace_back([&, t] {
      for (int i = 0; !stop; ++i) {
        std::string n = std::to_string(1000000000 + i);  // 10 digits for any i here
        std::string id = "0" + std::to_string(t + 1) + "00000" + n;
        std::string name = "K" + std::to_string(t + 1) + "-" + n;  // the board shows names
        Reply r = Get(port, Target(ScoreText(id, name, {{5, 1}})));
        if (r.status == 200) accepted[size_t(t)].push_back(name);
      }
    });
  std::this_thread::sleep_for(std::chrono::milliseconds(1500));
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
