// The score service: the routes over the HTTP front end (server/http.h), the per-address
// request rate limit, group commit of the accepted scores (server/committer.h), the board
// page and /metrics.
//
// Routes are matched on the event loop thread and must not block there: a route answers
// at once, or hands its work to the worker pool or the committer. A route that takes a
// body gets it whole in Request::body (up to ServiceOptions::maxBody bytes with a
// Content-Length); the others ignore it.
#pragma once

#include <array>
#include <atomic>
#include <chrono>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>

#include "server/committer.h"
#include "server/http.h"
#include "server/metrics.h"
#include "server/protocol.h"
#include "server/replay_check.h"
#include "server/store.h"
#include "server/verifier.h"

namespace scores {

enum class MetricsAccess { Anyone, Loopback, Nobody };

struct ServiceOptions {
  std::string address = "127.0.0.1";
  int port = 8617;                 // 0: any free port (see ScoreService::Port)
  int game = kDefaultGame;
  std::string phrase = kDefaultPhrase;
  int threads = 4;                 // worker threads, also the database connections
  int maxConnections = 8192;       // the connection budget
  int perAddressConnections = 32;
  int perPrefixConnections = 256;  // per /24 (IPv4) or /64 (IPv6)
  double rate = 10;                // requests per second per address; 0 turns the limit off
  int burst = 40;                  // requests an address may send at once
  double idleTimeout = 10;         // seconds a connection may stay silent
  double requestTimeout = 15;      // seconds a whole request head (then its body) may take
  double pressureTimeout = 2;      // both, once over half the connection budget is in use
  int maxRequests = 1000;          // requests on one keep-alive connection
  size_t maxHead = 16384;          // bytes of a request line and headers
  size_t maxBody = 65536;          // bytes of a request body
  double batchWindow = 0.001;      // seconds a batch of submissions gathers
  int batchMax = 128;              // submissions in one batch at most
  double pageCache = 1;            // seconds the board page is kept while nothing is stored
  MetricsAccess metrics = MetricsAccess::Loopback;
  VerifierOptions verifier;        // path empty: POST /replays answers 503
  double replayRate = 0.2;         // replay uploads per second per /24 or /64
  int replayBurst = 10;
};

// Token bucket per client (an IPv4 address, an IPv6 /64); none is kept once full again.
class RateLimiter {
 public:
  RateLimiter(double rate, int burst) : rate_(rate), burst_(burst) {}
  bool Allow(const std::string& client, std::chrono::steady_clock::time_point now);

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
  // Stops taking requests, answers those being handled (their scores committed), and
  // returns within about a second.
  void Stop();
  int Port() const { return server_ ? server_->Port() : 0; }

 private:
  void Route(http::Request& request, http::Responder respond);
  void Submit(http::Request& request, http::Responder respond);
  void Page(http::Request& request, http::Responder respond);
  void Upload(http::Request& request, http::Responder respond);
  void Verified(const std::string& replay, const ReplayClaim& claim, const Verdict& verdict,
                http::Responder respond);
  void ServeReplay(const std::string& id, bool headOnly, http::Responder respond);
  bool BuildPage(std::string& html, std::string& error);

  ServiceOptions options_;
  ScoreStore& store_;
  std::array<int, 64> table_;
  RateLimiter limiter_;
  RateLimiter replayLimiter_;
  std::unique_ptr<Verifier> verifier_;
  Metrics metrics_;
  std::unique_ptr<Committer> committer_;
  std::unique_ptr<http::Server> server_;

  struct PageCache {
    std::mutex mutex;
    bool valid = false;
    uint64_t generation = 0;
    std::chrono::steady_clock::time_point made;
    std::string html;
  } page_;
};

}  // namespace scores
