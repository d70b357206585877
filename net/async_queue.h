// AsyncQueue: a ring of 256 operations executed by one worker thread, completed on the
// main thread.
//
// No lock: putIndex and doneIndex are written only by the main thread, runIndex only by
// the worker (or by the main thread when no worker could be started). A slot is filled
// before the index that publishes it moves (release store, acquire load), so each side
// sees the other's writes to the operation it hands over.
//
// The worker waits a short idle time for more work before it ends, so a request's
// connect, send and receives share one thread instead of starting one each.
#pragma once

#include <atomic>
#include <memory>

#include "net/async_event.h"
#include "net/thread.h"

class Socket;

extern const char* const kErrQueueOverflow;  // "AsyncQueue queue overflow!"

class AsyncOp {
 public:
  virtual ~AsyncOp() = default;
  virtual void Complete(Socket* socket) = 0;  // main thread
  virtual void Execute(Socket* socket) = 0;   // worker thread
  // Main thread, instead of Execute, when no worker thread could be started: records a
  // failed result for Complete to report.
  virtual void Fail() {}
};

class AsyncQueue : public Thread, public IAsyncEventSource {
 public:
  static constexpr int kSlots = 256;
  static constexpr int kWorkerIdleMs = 250;  // how long a worker waits for more work

  // `socket` is handed to every operation; it may be none for operations that need none.
  // The queue does not keep the socket alive: the socket owns the queue.
  AsyncQueue* New(std::shared_ptr<Socket> socket);
  // Runtime error "AsyncQueue queue overflow!" when 255 operations are already outstanding.
  void Enqueue(std::shared_ptr<AsyncOp> op);
  void Run() override;
  void UpdateAsyncEvents() override;
  // Every operation queued has completed.
  bool Drained() const;
  // The worker ends as soon as it has nothing to do, without its idle wait.
  void Retire();

 private:
  void Wake();  // makes sure queued work gets a worker, or fails it

  Socket* socket = nullptr;
  std::shared_ptr<AsyncOp> ops[kSlots];
  std::atomic<int> putIndex{0};   // next free slot (main thread)
  std::atomic<int> doneIndex{0};  // next to complete (main thread)
  std::atomic<int> runIndex{0};   // next to execute (worker)
  std::atomic<bool> retired{false};
};
