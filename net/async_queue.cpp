#include "net/async_queue.h"

#include <chrono>
#include <thread>

#include "host/vt_runtime.h"

const char* const kErrQueueOverflow = "AsyncQueue queue overflow!";

static constexpr auto kAcquire = std::memory_order_acquire;
static constexpr auto kRelease = std::memory_order_release;
static constexpr auto kRelaxed = std::memory_order_relaxed;

AsyncQueue* AsyncQueue::New(std::shared_ptr<Socket> s) {
  socket = s.get();
  return this;
}

void AsyncQueue::Enqueue(std::shared_ptr<AsyncOp> op) {
  int put = putIndex.load(kRelaxed);
  int next = (put + 1) % kSlots;
  // Checked before the slot is written: the slot at doneIndex may still be completing.
  if (next == doneIndex.load(kRelaxed)) vtError(String(kErrQueueOverflow));
  ops[put] = std::move(op);
  putIndex.store(next, kRelease);
  Wake();
}

void AsyncQueue::Wake() {
  if (IsRunning() || runIndex.load(kAcquire) == putIndex.load(kRelaxed)) return;
  if (Start()) return;
  // No thread to be had: the work fails here, and its completions report it in the next
  // pump. No worker runs, so the main thread may move runIndex.
  int run = runIndex.load(kRelaxed);
  int put = putIndex.load(kRelaxed);
  while (run != put) {
    ops[run]->Fail();
    run = (run + 1) % kSlots;
  }
  runIndex.store(run, kRelease);
}

void AsyncQueue::Run() {
  using Clock = std::chrono::steady_clock;
  int run = runIndex.load(kRelaxed);
  Clock::time_point idleSince = Clock::now();
  for (;;) {
    if (run != putIndex.load(kAcquire)) {
      ops[run]->Execute(socket);
      run = (run + 1) % kSlots;
      runIndex.store(run, kRelease);
      idleSince = Clock::now();
      continue;
    }
    if (retired.load(kAcquire) ||
        Clock::now() - idleSince >= std::chrono::milliseconds(kWorkerIdleMs)) {
      return;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
}

void AsyncQueue::UpdateAsyncEvents() {
  // Work queued just as the last worker gave up waiting gets a new one here.
  Wake();
  int done = doneIndex.load(kRelaxed);
  while (done != runIndex.load(kAcquire)) {
    // The slot is released here so the operation's buffer and callback go with it.
    std::shared_ptr<AsyncOp> op = std::move(ops[done]);
    done = (done + 1) % kSlots;
    doneIndex.store(done, kRelease);
    op->Complete(socket);
  }
}

bool AsyncQueue::Drained() const {
  return doneIndex.load(kRelaxed) == putIndex.load(kRelaxed);
}

void AsyncQueue::Retire() { retired.store(true, kRelease); }
