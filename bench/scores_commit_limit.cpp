// The single-commit limit of a score store: one synced commit per score, one after the
// other, through the service's own store code and statements, for a given time. This is
// what the service could reach if every accepted score cost its own sync; group commit is
// measured against it (bench/scores_load.sh).
//
//   scores_commit_limit DATABASE SECONDS
//
// DATABASE as the service's --database (an SQLite file, WAL mode, synchronous=FULL; or
// PostgreSQL). Prints "commits/s N": the higher of two measures, SECONDS each, one with the
// machine otherwise idle and one with another thread keeping a core busy. On a virtual
// machine an idle core wakes slowly from a sync (here a sync took 2-5 ms idle and 30 us
// busy), and the service under load keeps its cores busy: the busy figure is the limit a
// service doing one sync per score would meet under that load.
#include <atomic>
#include <chrono>
#include <thread>
#include <cstdio>
#include <algorithm>
#include <cstdlib>
#include <string>

#include "server/store.h"

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: scores_commit_limit DATABASE SECONDS\n");
    return 2;
  }
  double seconds = std::atof(argv[2]);
  if (seconds <= 0 || seconds > 600) seconds = 5;
  std::string error;
  auto store = scores::OpenStore(argv[1], 1, error);
  if (!store) {
    std::fprintf(stderr, "scores_commit_limit: %s\n", error.c_str());
    return 1;
  }
  using Clock = std::chrono::steady_clock;
  long commits = 0;
  auto measure = [&](double forSeconds) {
    auto start = Clock::now();
    auto end = start + std::chrono::duration<double>(forSeconds);
    long before = commits;
    while (Clock::now() < end && commits < 100000000) {
      scores::Submission s;
      char id[32];
      std::snprintf(id, sizeof id, "2028%013ld", commits);
      s.player = id;
      s.name = "Limit        ";
      s.game = scores::kDefaultGame;
      s.version = 1;
      s.levels = {{5 * int(1 + commits % 100), int(1 + commits % 100)}, {0, 0}, {0, 0}};
      if (!store->Record(s, std::time(nullptr), error)) {
        std::fprintf(stderr, "scores_commit_limit: %s\n", error.c_str());
        std::exit(1);
      }
      ++commits;
    }
    return double(commits - before) / std::chrono::duration<double>(Clock::now() - start).count();
  };
  double idle = measure(seconds / 2);
  std::atomic<bool> stop{false};
  std::thread spinner([&] {
    while (!stop) {
    }
  });
  double busy = measure(seconds / 2);
  stop = true;
  spinner.join();
  std::fprintf(stderr, "scores_commit_limit: %.0f commits/s idle, %.0f with a core busy\n", idle,
               busy);
  std::printf("commits/s %.0f\n", std::max(idle, busy));
  return 0;
}
