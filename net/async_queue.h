// AsyncQueue: a ring of 256 operations executed by one worker thread, completed on the
// main thread.
//
// No lock: putIndex and doneIndex are written only by the main thread, runIndex only by
// the worker. A slot is filled before the index that publishes it moves (release store,
// acquire load), so each side sees the other's writes to the operation it hands over.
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
};

class AsyncQueue : public Thread, public IAsyncEventSource {
 public:
  static constexpr int kSlots = 256;

  // `socket` is handed to every operation; it may be none for operations that need none.
  AsyncQueue* New(std::shared_ptr<Socket> socket);
  // Runtime error "AsyncQueue queue overflow!" when 255 operations are already outstanding.
  void Enqueue(std::shared_ptr<AsyncOp> op);
  void Run() override;
  void UpdateAsyncEvents() override;

 private:
  std::shared_ptr<Socket> socket;
  std::shared_ptr<AsyncOp> ops[kSlots];
  std::atomic<int> putIndex{0};   // next free slot (main thread)
  std::atomic<int> doneIndex{0};  // next to complete (main thread)
  std::atomic<int> runIndex{0};   // next to execute (worker)
};
