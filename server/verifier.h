// Runs hatchwarden-verify on uploaded replays, away from the service's process: each
// replay goes to a child process with CPU-time and memory limits and a wall-clock
// deadline, so a hostile replay costs bounded time and cannot crash the service. A few
// threads run the children; the jobs waiting for them are bounded.
#pragma once

#include <atomic>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace scores {

struct VerifierOptions {
  std::string path;        // the verifier executable
  int workers = 1;         // replays verified at once
  int queue = 16;          // replays waiting at most
  double cpuSeconds = 10;  // RLIMIT_CPU of each child
  int memoryMb = 512;      // RLIMIT_AS of each child
  double wallSeconds = 20; // killed after this long in any case
  int maxTicks = 60 * 60 * 60;  // ticks simulated at most: an hour of play
};

struct Verdict {
  enum Kind { Reproduced, Disagrees, Refused, Limit, Failed } kind = Failed;
  int score = 0, events = 0, ticks = 0;
  std::string detail;  // one line, for logs
};

class Verifier {
 public:
  explicit Verifier(VerifierOptions options);
  ~Verifier();  // stops the threads; children still running are killed at once
  // Queues a replay; false (and `done` never called) when the queue is full. `done` runs on
  // a verifier thread.
  bool Submit(std::string replay, std::function<void(Verdict)> done);
  // One replay, on the calling thread.
  Verdict Run(const std::string& replay);

 private:
  void Loop();
  VerifierOptions options_;
  std::mutex mutex_;
  std::condition_variable wake_;
  bool stopping_ = false;
  std::atomic<bool> kill_{false};  // stopping: children still running are killed
  std::deque<std::pair<std::string, std::function<void(Verdict)>>> jobs_;
  std::vector<std::thread> threads_;
};

}  // namespace scores
