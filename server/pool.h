// A fixed set of database connections shared by the server's threads: Take blocks until
// one is free, the lease gives it back when it goes.
#pragma once

#include <condition_variable>
#include <memory>
#include <mutex>
#include <vector>

namespace scores {

template <typename Conn>
class Pool {
 public:
  class Lease {
   public:
    Lease(Pool* pool, std::unique_ptr<Conn> conn) : pool_(pool), conn_(std::move(conn)) {}
    Lease(Lease&&) = default;
    ~Lease() {
      if (conn_) pool_->Give(std::move(conn_));
    }
    Conn* operator->() { return conn_.get(); }
    Conn& operator*() { return *conn_; }

   private:
    Pool* pool_;
    std::unique_ptr<Conn> conn_;
  };

  void Give(std::unique_ptr<Conn> conn) {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      free_.push_back(std::move(conn));
    }
    ready_.notify_one();
  }

  // Closes every free connection (on a failed start, before its files are removed).
  void Clear() {
    std::lock_guard<std::mutex> lock(mutex_);
    free_.clear();
  }

  Lease Take() {
    std::unique_lock<std::mutex> lock(mutex_);
    ready_.wait(lock, [&] { return !free_.empty(); });
    auto conn = std::move(free_.back());
    free_.pop_back();
    return Lease(this, std::move(conn));
  }

 private:
  std::mutex mutex_;
  std::condition_variable ready_;
  std::vector<std::unique_ptr<Conn>> free_;
};

}  // namespace scores
