// Group commit. See committer.h.
#include "server/committer.h"

#include <cstdio>
#include <ctime>

#include "server/metrics.h"

namespace scores {

using Clock = std::chrono::steady_clock;

// maxBatch below 1 is raised to 1, so that each batch in Run takes at least one queued submission.
Committer::Committer(ScoreStore& store, int game, std::chrono::microseconds window,
                     size_t maxBatch, Metrics* metrics)
    : store_(store), game_(game), window_(window), maxBatch_(maxBatch < 1 ? 1 : maxBatch),
      metrics_(metrics) {}

Committer::~Committer() { Stop(); }

void Committer::Start() {
  stop_ = false;
  thread_ = std::thread([this] { Run(); });
}

// stop_ is set under the mutex so the committer thread cannot miss it between testing its wait
// predicate and sleeping; join then waits for the queue to drain.
void Committer::Stop() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    stop_ = true;
  }
  ready_.notify_all();
  if (thread_.joinable()) thread_.join();
}

void Committer::Submit(Submission submission, Done done) {
  size_t queued;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    queue_.push_back({std::move(submission), std::move(done), Clock::now()});
    queued = queue_.size();
  }
  // Wake the thread for the first of a batch, and when a batch is full.
  if (queued == 1 || queued >= maxBatch_) ready_.notify_one();
}

uint64_t Committer::Generation() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return generation_;
}

void Committer::Run() {
  for (;;) {
    std::vector<Item> batch;
    {
      std::unique_lock<std::mutex> lock(mutex_);
      // Once stop_ is set the thread keeps taking batches until the queue is empty, which is how
      // Stop gets everything queued answered.
      ready_.wait(lock, [&] { return stop_ || !queue_.empty(); });
      if (queue_.empty()) return;  // stopping, nothing left
      auto until = queue_.front().arrived + window_;
      // The oldest item's arrival plus window_ bounds the wait; a full queue or stop_ ends it
      // early. Example: window 2 ms, items at t and t+1 ms, maxBatch 10: both leave together at
      // t+2 ms.
      ready_.wait_until(lock, until, [&] { return stop_ || queue_.size() >= maxBatch_; });
      size_t n = std::min(queue_.size(), maxBatch_);
      batch.reserve(n);
      for (size_t i = 0; i < n; ++i) {
        batch.push_back(std::move(queue_.front()));
        queue_.pop_front();
      }
    }
    // The commit runs without the lock, so Submit can queue the next batch meanwhile.
    CommitBatch(batch);
  }
}

void Committer::CommitBatch(std::vector<Item>& batch) {
  // One timestamp serves the whole batch, retries included.
  int64_t now = int64_t(std::time(nullptr));
  std::vector<const Submission*> all;
  for (auto& item : batch) all.push_back(&item.submission);
  std::vector<char> stored(batch.size(), 0);
  std::vector<std::string> errors(batch.size());
  auto started = Clock::now();
  std::string error;
  bool ok = store_.RecordBatch(all, now, error);
  double took = std::chrono::duration<double>(Clock::now() - started).count();
  if (ok) {
    if (metrics_) metrics_->Batch(batch.size(), took);
    std::fill(stored.begin(), stored.end(), 1);
  } else {
    std::fprintf(stderr, "hatchwarden-scores: a batch of %zu scores could not be stored (%s): %s\n",
                 batch.size(), store_.Kind(), error.c_str());
    for (size_t i = 0; i < batch.size(); ++i) {
      // A lone submission has already failed on its own, so its error is kept instead of trying it
      // a second time.
      if (batch.size() == 1) {
        errors[i] = error;
        break;
      }
      started = Clock::now();
      if (store_.RecordBatch({all[i]}, now, errors[i])) {
        stored[i] = 1;
        if (metrics_) metrics_->Batch(1, std::chrono::duration<double>(Clock::now() - started).count());
      } else {
        std::fprintf(stderr, "hatchwarden-scores: a score could not be stored (%s): %s\n",
                     store_.Kind(), errors[i].c_str());
      }
    }
  }
  size_t levels = 0;
  bool any = false;
  for (size_t i = 0; i < batch.size(); ++i)
    if (stored[i]) {
      any = true;
      // Example: stored submissions with 2 and 3 levels give levels 3, so boards 1 to 3 are read
      // once; the first submission later receives boards 1 and 2.
      levels = std::max(levels, batch[i].submission.levels.size());
    }
  if (any) {
    std::lock_guard<std::mutex> lock(mutex_);
    // The generation moves only when some row was stored, and before the boards are read.
    ++generation_;
  }
  // The boards once for the whole batch, read after its commit.
  std::vector<std::vector<BoardEntry>> boards(levels);
  bool boardsRead = true;
  std::string boardError;
  if (levels) {
    auto readStarted = Clock::now();
    // Reading stops at the first board that fails, and that failure is reported to every stored
    // submission.
    for (size_t t = 0; t < levels && boardsRead; ++t)
      boardsRead = store_.Board(game_, int(t + 1), kPlaces, boards[t], boardError);
    if (metrics_) metrics_->BoardRead(std::chrono::duration<double>(Clock::now() - readStarted).count());
    if (!boardsRead)
      std::fprintf(stderr, "hatchwarden-scores: the boards could not be read (%s): %s\n",
                   store_.Kind(), boardError.c_str());
  }
  for (size_t i = 0; i < batch.size(); ++i) {
    CommitOutcome outcome;
    outcome.stored = stored[i];
    if (stored[i]) {
      outcome.boardsRead = boardsRead;
      if (boardsRead)
        outcome.boards.assign(boards.begin(),
                              boards.begin() + long(batch[i].submission.levels.size()));
      else
        outcome.error = boardError;
    } else {
      outcome.error = errors[i];
    }
    // done runs on the committer thread, outside the mutex.
    batch[i].done(std::move(outcome));
  }
}

}  // namespace scores
