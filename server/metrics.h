// The service's counters, shown by GET /metrics in the Prometheus text exposition format
// (version 0.0.4). Every label value comes from a fixed set (paths, statuses, the check's
// reasons), never from a client's bytes, so the output stays small.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "server/http.h"

namespace scores {

class Histogram {
 public:
  explicit Histogram(std::vector<double> bounds) : bounds_(std::move(bounds)), counts_(bounds_.size() + 1) {}
  void Observe(double value);
  // Lines of one histogram: NAME_bucket{LABELS,le=...}, NAME_sum, NAME_count.
  void Render(std::string& out, const std::string& name, const std::string& labels) const;

 private:
  std::vector<double> bounds_;
  std::vector<uint64_t> counts_;
  double sum_ = 0;
  uint64_t count_ = 0;
};

class Metrics : public http::Observer {
 public:
  Metrics();
  // The label a request is counted under: one of a fixed set of paths.
  static const char* PathLabel(const std::string& path);

  // http::Observer
  void ConnectionOpened() override;
  void ConnectionClosed() override;
  void ConnectionShed(const char* reason) override;
  void Answered(const http::Request& request, int status) override;
  void Refused(int status) override;

  void Accepted();
  void RefusedSubmission(const std::string& reason);
  void Batch(size_t size, double commitSeconds);
  // A replay upload's outcome: one of a fixed set of words.
  void Upload(const char* outcome);
  void BoardRead(double seconds);

  std::string Render() const;

 private:
  // Requests by path (the labels of PathLabel, then "unread") and status (kStatuses,
  // then any other): plain atomic counters, so counting costs no lock on the event loop.
  static constexpr int kPaths = 6;
  static constexpr std::array<int, 19> kStatuses = {200, 400, 403, 404, 405, 408, 409, 411, 413,
                                                    414, 417, 422, 429, 431, 500, 501, 503, 505,
                                                    0};
  std::array<std::array<std::atomic<uint64_t>, kStatuses.size()>, kPaths> requests_{};
  std::array<std::atomic<uint64_t>, 7> shed_{};  // by kShedReasons
  std::atomic<int64_t> open_{0};
  std::atomic<uint64_t> opened_{0};
  std::atomic<uint64_t> accepted_{0};
  mutable std::mutex mutex_;  // for the rest
  std::map<std::string, uint64_t> refused_;
  std::map<std::string, uint64_t> uploads_;
  Histogram batchSize_;
  Histogram commitSeconds_;
  Histogram boardSeconds_;
};

}  // namespace scores
