#include "net/async_queue.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "net/async_event.h"
#include "net/async_event_internal.h"
#include "support/net_servers.h"

namespace {

// Records the worker's order of execution and the main thread's order of completion.
struct Log {
  std::atomic<int> executed{0};
  std::vector<int> runOrder = std::vector<int>(600, -1);  // slot per execution, worker only
  std::vector<int> completed;                              // main thread only
};

class RecordOp : public AsyncOp {
 public:
  RecordOp(Log* log, int id, std::atomic<bool>* gate = nullptr) : log_(log), id_(id), gate_(gate) {}
  void Execute(Socket*) override {
    // A gated op holds the worker, as a blocking call would.
    for (int i = 0; gate_ && i < 2000 && !gate_->load(); ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    result_ = id_ * 10;  // written on the worker, read on the main thread
    log_->runOrder[log_->executed.fetch_add(1)] = id_;
  }
  void Complete(Socket*) override {
    EXPECT_EQ(result_, id_ * 10);
    log_->completed.push_back(id_);
  }

 private:
  Log* log_;
  int id_;
  std::atomic<bool>* gate_;
  int result_ = 0;
};

std::shared_ptr<AsyncQueue> MakeQueue() {
  auto q = std::make_shared<AsyncQueue>();
  q->New(nullptr);
  return q;
}

TEST(AsyncQueue, RunsOnTheWorkerAndCompletesInOrderOnThePump) {
  Log log;
  auto q = MakeQueue();
  std::atomic<bool> gate{false};
  q->Enqueue(std::make_shared<RecordOp>(&log, 0, &gate));
  for (int i = 1; i < 300; ++i) {  // more than one lap of the ring in total
    if (i == 200) {
      gate = true;
      ASSERT_TRUE(PumpUntil([&] {
        q->UpdateAsyncEvents();
        return log.completed.size() == 200;
      }));
    }
    q->Enqueue(std::make_shared<RecordOp>(&log, i));
  }
  // Nothing completes until the main thread pumps.
  EXPECT_EQ(log.completed.size(), 200u);
  ASSERT_TRUE(PumpUntil([&] {
    q->UpdateAsyncEvents();
    return log.completed.size() == 300;
  }));
  for (int i = 0; i < 300; ++i) {
    EXPECT_EQ(log.completed[i], i);
    EXPECT_EQ(log.runOrder[i], i);
  }
}

TEST(AsyncQueueDeathTest, The256thOutstandingOperationOverflows) {
  Log log;
  auto q = MakeQueue();
  // Executed but never completed (no pump) still counts as outstanding.
  for (int i = 0; i < 255; ++i) q->Enqueue(std::make_shared<RecordOp>(&log, i));
  ASSERT_TRUE(PumpUntil([&] { return log.executed == 255; }));
  EXPECT_TRUE(log.completed.empty());
  EXPECT_VT_ERROR(q->Enqueue(std::make_shared<RecordOp>(&log, 255)),
                  "AsyncQueue queue overflow!");
  q->UpdateAsyncEvents();
  EXPECT_EQ(log.completed.size(), 255u);
  q->Enqueue(std::make_shared<RecordOp>(&log, 255));  // room again once completed
  ASSERT_TRUE(PumpUntil([&] {
    q->UpdateAsyncEvents();
    return log.completed.size() == 256;
  }));
}

// Records which thread executed it.
class WhereOp : public AsyncOp {
 public:
  explicit WhereOp(std::thread::id* where) : where_(where) {}
  void Execute(Socket*) override { *where_ = std::this_thread::get_id(); }
  void Complete(Socket*) override { done = true; }
  bool done = false;

 private:
  std::thread::id* where_;
};

TEST(AsyncQueue, OneWorkerServesWorkThatFollowsSoonAndEndsWhenRetired) {
  auto q = MakeQueue();
  std::thread::id first, second;
  auto a = std::make_shared<WhereOp>(&first);
  q->Enqueue(a);
  ASSERT_TRUE(PumpUntil([&] {
    q->UpdateAsyncEvents();
    return a->done;
  }));
  // A connect, its send and its receives come one after another: no new thread each.
  auto b = std::make_shared<WhereOp>(&second);
  q->Enqueue(b);
  ASSERT_TRUE(PumpUntil([&] {
    q->UpdateAsyncEvents();
    return b->done;
  }));
  EXPECT_EQ(first, second);
  EXPECT_TRUE(q->Drained());
  q->Retire();
  EXPECT_TRUE(PumpUntil([&] { return !q->IsRunning(); }, 20));
}

// ---- asyncevent ---------------------------------------------------------------------------

struct Source : IAsyncEventSource {
  std::function<void()> body;
  int calls = 0;
  void UpdateAsyncEvents() override {
    ++calls;
    if (body) body();
  }
};

class AsyncEvent : public ::testing::Test {
 protected:
  void SetUp() override { asynceventInit(); }
};

TEST_F(AsyncEvent, PumpIsNotReentrantAndReachesSourcesAddedDuringIt) {
  auto a = std::make_shared<Source>();
  auto b = std::make_shared<Source>();
  auto late = std::make_shared<Source>();
  a->body = [&] {
    ::UpdateAsyncEvents();  // a completion calling back into the pump does nothing
    if (a->calls == 1) AddAsyncEventSource(late);
  };
  AddAsyncEventSource(a);
  AddAsyncEventSource(b);
  ::UpdateAsyncEvents();
  EXPECT_EQ(a->calls, 1);
  EXPECT_EQ(b->calls, 1);
  EXPECT_EQ(late->calls, 1);
  EXPECT_EQ(asyncevent::_current, nullptr);
  ::UpdateAsyncEvents();
  EXPECT_EQ(a->calls, 2);
  EXPECT_EQ(late->calls, 2);
}

TEST_F(AsyncEvent, SourcesRemovedDuringAPassDoNotSkipOthers) {
  auto a = std::make_shared<Source>();
  auto b = std::make_shared<Source>();
  auto c = std::make_shared<Source>();
  b->body = [&] {
    RemoveAsyncEventSource(a.get());  // before the one running
    RemoveAsyncEventSource(b.get());  // the one running
    RemoveAsyncEventSource(b.get());  // no longer there: ignored
  };
  for (auto& s : {a, b, c}) AddAsyncEventSource(s);
  ::UpdateAsyncEvents();
  EXPECT_EQ(c->calls, 1);
  ::UpdateAsyncEvents();
  EXPECT_EQ(a->calls, 1);
  EXPECT_EQ(b->calls, 1);
  EXPECT_EQ(c->calls, 2);
  EXPECT_EQ(asyncevent::_sources.size(), 1u);
}

TEST_F(AsyncEvent, ASourceAddedTwiceIsARuntimeError) {
  auto a = std::make_shared<Source>();
  AddAsyncEventSource(a);
  EXPECT_VT_ERROR(AddAsyncEventSource(a), "Async event source is already active");
}

// ---- Thread -------------------------------------------------------------------------------

class ResultThread : public Thread {
 public:
  std::atomic<bool>* gate = nullptr;
  void Run() override {
    for (int i = 0; i < 2000 && !gate->load(); ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    SetResult(std::make_shared<Object>());
  }
};

TEST(Thread, RunsOnceAtATimeAndPublishesItsResult) {
  std::atomic<bool> gate{false};
  auto t = std::make_shared<ResultThread>();
  t->gate = &gate;
  EXPECT_FALSE(t->IsRunning());
  t->Start();
  t->Start();  // still running: nothing
  EXPECT_TRUE(t->IsRunning());
  gate = true;
  ASSERT_TRUE(PumpUntil([&] { return !t->IsRunning(); }));
  EXPECT_NE(t->Result(), nullptr);
}

}  // namespace
