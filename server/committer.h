// Group commit: accepted submissions that arrive together are stored together, in one
// transaction with one sync, and each is answered only once its batch is durable.
//
// One thread takes what is queued; it waits for more until `window` has passed since the
// oldest queued submission arrived or `maxBatch` are queued, commits them, reads the
// boards once for the whole batch, and calls each submission's `done` with the answer.
// A batch that fails is tried again one submission at a time, so one bad row cannot sink
// the others.
#pragma once

#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "server/protocol.h"
#include "server/store.h"

namespace scores {

class Metrics;

struct CommitOutcome {
  bool stored = false;
  bool boardsRead = false;
  std::string error;  // the store's message when !stored or !boardsRead
  std::vector<std::vector<BoardEntry>> boards;  // the submission's game types, after the commit
};

class Committer {
 public:
  using Done = std::function<void(CommitOutcome)>;
  Committer(ScoreStore& store, int game, std::chrono::microseconds window, size_t maxBatch,
            Metrics* metrics);
  ~Committer();
  void Start();
  // Commits what is queued, answers it, and ends the thread.
  void Stop();
  void Submit(Submission submission, Done done);
  // Counts the commits made: a reader of the boards can tell whether they changed.
  uint64_t Generation() const;

 private:
  struct Item {
    Submission submission;
    Done done;
    std::chrono::steady_clock::time_point arrived;
  };
  void Run();
  void CommitBatch(std::vector<Item>& batch);

  ScoreStore& store_;
  int game_;
  std::chrono::microseconds window_;
  size_t maxBatch_;
  Metrics* metrics_;
  mutable std::mutex mutex_;
  std::condition_variable ready_;
  std::deque<Item> queue_;
  bool stop_ = false;
  uint64_t generation_ = 0;
  std::thread thread_;
};

}  // namespace scores
