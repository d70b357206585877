#include "net/async_queue.h"

#include "host/vt_runtime.h"

const char* const kErrQueueOverflow = "AsyncQueue queue overflow!";

static constexpr auto kAcquire = std::memory_order_acquire;
static constexpr auto kRelease = std::memory_order_release;
static constexpr auto kRelaxed = std::memory_order_relaxed;

AsyncQueue* AsyncQueue::New(std::shared_ptr<Socket> s) {
  socket = std::move(s);
  return this;
}

void AsyncQueue::Enqueue(std::shared_ptr<AsyncOp> op) {
  int put = putIndex.load(kRelaxed);
  int next = (put + 1) % kSlots;
  // Checked before the slot is written: the slot at doneIndex may still be completing.
  if (next == doneIndex.load(kRelaxed)) vtError(String(kErrQueueOverflow));
  ops[put] = std::move(op);
  putIndex.store(next, kRelease);
  Start();
}

void AsyncQueue::Run() {
  int run = runIndex.load(kRelaxed);
  while (run != putIndex.load(kAcquire)) {
    ops[run]->Execute(socket.get());
    run = (run + 1) % kSlots;
    runIndex.store(run, kRelease);
  }
}

void AsyncQueue::UpdateAsyncEvents() {
  if (runIndex.load(kAcquire) != putIndex.load(kRelaxed) && !IsRunning()) Start();
  int done = doneIndex.load(kRelaxed);
  while (done != runIndex.load(kAcquire)) {
    // The slot is released here so the operation's buffer and callback go with it.
    std::shared_ptr<AsyncOp> op = std::move(ops[done]);
    done = (done + 1) % kSlots;
    doneIndex.store(done, kRelease);
    op->Complete(socket.get());
  }
}
