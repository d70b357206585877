// The score service's HTTP side: libmicrohttpd with its connection cap, per-address
// connection limit, per-connection memory limit and idle timeout, plus what the library
// leaves to us: a per-address request rate limit and a deadline for a whole request
// (a client sending one byte a second never goes idle).
//
// Requests run on the library's thread pool; the store is shared by them.
#pragma once

#include <atomic>
#include <chrono>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <unordered_map>

#include "server/protocol.h"
#include "server/store.h"

struct MHD_Daemon;
struct MHD_Connection;

namespace scores {

struct ServiceOptions {
  std::string address = "127.0.0.1";
  int port = 8617;                 // 0: any free port (see ScoreService::Port)
  int game = kDefaultGame;
  std::string phrase = kDefaultPhrase;
  int threads = 4;                 // request threads, also the database connections
  int maxConnections = 256;
  int perAddressConnections = 32;
  double rate = 10;                // requests per second per address; 0 turns the limit off
  int burst = 40;                  // requests an address may send at once
  int idleTimeout = 10;            // seconds a connection may stay silent
  int requestTimeout = 15;         // seconds a whole request may take to arrive
  size_t memoryLimit = 16384;      // bytes per connection: request line and headers
};

// Token bucket per client address; no address is kept once its bucket is full again.
class RateLimiter {
 public:
  RateLimiter(double rate, int burst) : rate_(rate), burst_(burst) {}
  bool Allow(const std::string& address, std::chrono::steady_clock::time_point now);

 private:
  struct Bucket {
    double tokens;
    std::chrono::steady_clock::time_point last;
  };
  double rate_;
  int burst_;
  std::mutex mutex_;
  std::unordered_map<std::string, Bucket> buckets_;
};

class ScoreService {
 public:
  ScoreService(ServiceOptions options, ScoreStore& store);
  ~ScoreService();
  bool Start(std::string& error);
  void Stop();
  int Port() const { return port_; }

  // Request handling, reached from the library's callbacks.
  struct Reply {
    int status;
    std::string contentType;
    std::string body;
  };
  Reply Handle(MHD_Connection* connection, const std::string& method, const std::string& url);
  Reply Submit(MHD_Connection* connection);
  Reply Page();
  void Track(MHD_Connection* connection, int event);
  void Busy(MHD_Connection* connection, bool busy);
  std::string ClientAddress(MHD_Connection* connection);

 private:
  void Watch();

  ServiceOptions options_;
  ScoreStore& store_;
  std::array<int, 64> table_;
  RateLimiter limiter_;
  MHD_Daemon* daemon_ = nullptr;
  int port_ = 0;

  struct Tracked {
    int fd;
    std::chrono::steady_clock::time_point since;
    bool busy;
    bool cut;
  };
  std::mutex trackMutex_;
  std::unordered_map<MHD_Connection*, Tracked> tracked_;
  std::atomic<bool> stopping_{false};
  std::thread watchdog_;
};

}  // namespace scores
