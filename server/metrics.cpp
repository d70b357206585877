// The service's counters. See metrics.h.
#include "server/metrics.h"

#include <cstdio>
#include <cstring>

namespace scores {

namespace {

// Prints up to nine significant digits, so bounds such as 0.0005 and 2.5 print as written and very
// large sums switch to exponent form instead of overrunning the buffer.
std::string Number(double v) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.9g", v);
  return buf;
}

// A label value as the text format wants it: backslash, quote and newline escaped.
std::string Quoted(const std::string& v) {
  // Example: the value a"b comes out as "a\"b", surrounding quotes included. A newline becomes the
  // two characters \n, so it cannot break an exposition line.
  std::string out = "\"";
  for (char c : v) {
    if (c == '\\' || c == '"') out += '\\';
    if (c == '\n') {
      out += "\\n";
      continue;
    }
    out += c;
  }
  return out + "\"";
}

// The order matches PathIndex's results 0..4. "unread" (index 5) is reached only through Refused,
// and the list must stay in step with kPaths.
constexpr const char* kPathLabels[] = {"/Scores.php", "/", "/metrics", "/replays", "other",
                                       "unread"};
// The order must match the seven slots of shed_. ConnectionShed finds a reason here by string, and
// Render prints in this order.
constexpr const char* kShedReasons[] = {"budget", "full", "head_deadline", "idle", "per_address",
                                        "per_prefix", "stopping"};

// Doubled-slash forms count with their single-slash routes. The prefix test sends "/replays/<id>"
// and also "/replaysfoo" to 3. Anything unlisted is 4, "other", so a client's path never becomes a
// label value.
int PathIndex(const std::string& path) {
  if (path == "/Scores.php" || path == "//Scores.php") return 0;
  if (path == "/" || path == "/index.html") return 1;
  if (path == "/metrics") return 2;
  if (path.rfind("/replays", 0) == 0 || path == "//replays") return 3;
  return 4;
}

}  // namespace

// Takes the first slot whose bound is at least the value, so bounds must be ascending. Example
// with bounds {1, 2, 4}: 3 passes 1 and 2 and lands in slot 2 (le 4), while 5 passes every bound
// and lands in the extra last slot, printed as +Inf.
void Histogram::Observe(double value) {
  size_t i = 0;
  while (i < bounds_.size() && value > bounds_[i]) ++i;
  ++counts_[i];
  sum_ += value;
  ++count_;
}

// Counts are kept per slot but printed cumulatively. Example: slots {1, 0, 2, 1} print as 1, 1, 3,
// 4, and the +Inf line always equals _count.
void Histogram::Render(std::string& out, const std::string& name, const std::string& labels) const {
  // The comma is placed between caller labels and le only when caller labels exist, so an
  // unlabelled histogram prints {le="1"}.
  std::string sep = labels.empty() ? "" : ",";
  uint64_t running = 0;
  for (size_t i = 0; i <= bounds_.size(); ++i) {
    running += counts_[i];
    out += name + "_bucket{" + labels + sep + "le=\"" +
           (i < bounds_.size() ? Number(bounds_[i]) : std::string("+Inf")) + "\"} " +
           std::to_string(running) + "\n";
  }
  // _sum and _count carry the labels without le, and have no braces at all when there are none.
  std::string braces = labels.empty() ? "" : "{" + labels + "}";
  out += name + "_sum" + braces + " " + Number(sum_) + "\n";
  out += name + "_count" + braces + " " + std::to_string(count_) + "\n";
}

// Batch sizes use powers of two up to 256. Times run from half a millisecond to 2.5 seconds, and
// anything larger counts only under +Inf.
Metrics::Metrics()
    : batchSize_({1, 2, 4, 8, 16, 32, 64, 128, 256}),
      commitSeconds_({0.0005, 0.001, 0.002, 0.005, 0.01, 0.02, 0.05, 0.1, 0.25, 0.5, 1, 2.5}),
      boardSeconds_({0.0005, 0.001, 0.002, 0.005, 0.01, 0.02, 0.05, 0.1, 0.25, 0.5, 1, 2.5}) {}

const char* Metrics::PathLabel(const std::string& path) { return kPathLabels[PathIndex(path)]; }

// Relaxed ordering suffices because Render reads each counter on its own, with no other memory
// ordered against it.
void Metrics::ConnectionOpened() {
  open_.fetch_add(1, std::memory_order_relaxed);
  opened_.fetch_add(1, std::memory_order_relaxed);
}

void Metrics::ConnectionClosed() { open_.fetch_sub(1, std::memory_order_relaxed); }

// A reason that is not in kShedReasons matches no slot and is not counted.
void Metrics::ConnectionShed(const char* reason) {
  for (size_t i = 0; i < shed_.size(); ++i)
    if (std::strcmp(reason, kShedReasons[i]) == 0) shed_[i].fetch_add(1, std::memory_order_relaxed);
}

namespace {
// Searches all but the last entry, which is the catch-all 0. A 302 or any other unlisted status
// lands there, and Render prints it as "other".
size_t StatusIndex(int status, const std::array<int, 19>& statuses) {
  for (size_t i = 0; i + 1 < statuses.size(); ++i)
    if (statuses[i] == status) return i;
  return statuses.size() - 1;
}
}  // namespace

void Metrics::Answered(const http::Request& request, int status) {
  requests_[size_t(PathIndex(request.head.path))][StatusIndex(status, kStatuses)].fetch_add(
      1, std::memory_order_relaxed);
}

// A refused request has no path that was read, so it is counted in the last path row, "unread".
void Metrics::Refused(int status) {
  requests_[kPaths - 1][StatusIndex(status, kStatuses)].fetch_add(1, std::memory_order_relaxed);
}

void Metrics::Accepted() { accepted_.fetch_add(1, std::memory_order_relaxed); }

// Reasons are map keys guarded by the mutex. The key set stays small only while callers pass fixed
// reason texts.
void Metrics::RefusedSubmission(const std::string& reason) {
  std::lock_guard<std::mutex> lock(mutex_);
  ++refused_[reason];
}

void Metrics::Upload(const char* outcome) {
  std::lock_guard<std::mutex> lock(mutex_);
  ++uploads_[outcome];
}

// Both histograms change under one lock, so Render never sees a batch counted in one histogram and
// not in the other.
void Metrics::Batch(size_t size, double commitSeconds) {
  std::lock_guard<std::mutex> lock(mutex_);
  batchSize_.Observe(double(size));
  commitSeconds_.Observe(commitSeconds);
}

void Metrics::BoardRead(double seconds) {
  std::lock_guard<std::mutex> lock(mutex_);
  boardSeconds_.Observe(seconds);
}

std::string Metrics::Render() const {
  std::lock_guard<std::mutex> lock(mutex_);
  std::string o;
  o += "# HELP hatchwarden_scores_requests_total Requests answered, by path and status"
       " (path \"unread\": refused before the request was read whole).\n"
       "# TYPE hatchwarden_scores_requests_total counter\n";
  // Zero cells are skipped, so of the 6 × 19 cells only those that were seen are printed.
  for (int p = 0; p < kPaths; ++p)
    for (size_t s = 0; s < kStatuses.size(); ++s) {
      uint64_t n = requests_[size_t(p)][s].load(std::memory_order_relaxed);
      if (n == 0) continue;
      o += "hatchwarden_scores_requests_total{path=" + Quoted(kPathLabels[p]) + ",status=\"" +
           (kStatuses[s] ? std::to_string(kStatuses[s]) : std::string("other")) + "\"} " +
           std::to_string(n) + "\n";
    }
  o += "# HELP hatchwarden_scores_submissions_total Score submissions, accepted (stored and"
       " durable) or refused, by reason.\n"
       "# TYPE hatchwarden_scores_submissions_total counter\n";
  // The accepted line carries an empty reason label so that it has the same label names as the
  // refused lines.
  o += "hatchwarden_scores_submissions_total{outcome=\"accepted\",reason=\"\"} " +
       std::to_string(accepted_.load()) + "\n";
  // std::map iterates in key order, so reasons and outcomes print sorted and in the same order on
  // every scrape.
  for (auto& [reason, n] : refused_)
    o += "hatchwarden_scores_submissions_total{outcome=\"refused\",reason=" + Quoted(reason) +
         "} " + std::to_string(n) + "\n";
  o += "# HELP hatchwarden_scores_replays_total Replay uploads by outcome.\n"
       "# TYPE hatchwarden_scores_replays_total counter\n";
  for (auto& [outcome, n] : uploads_)
    o += "hatchwarden_scores_replays_total{outcome=" + Quoted(outcome) + "} " +
         std::to_string(n) + "\n";
  o += "# HELP hatchwarden_scores_connections_open Connections open now.\n"
       "# TYPE hatchwarden_scores_connections_open gauge\n"
       "hatchwarden_scores_connections_open " + std::to_string(open_.load()) + "\n";
  o += "# HELP hatchwarden_scores_connections_total Connections accepted.\n"
       "# TYPE hatchwarden_scores_connections_total counter\n"
       "hatchwarden_scores_connections_total " + std::to_string(opened_.load()) + "\n";
  o += "# HELP hatchwarden_scores_connections_shed_total Connections closed by the service"
       " before a request was complete, or refused at once, by reason.\n"
       "# TYPE hatchwarden_scores_connections_shed_total counter\n";
  // Every shed reason is printed, including those at zero, unlike the request cells.
  for (size_t i = 0; i < shed_.size(); ++i)
    o += "hatchwarden_scores_connections_shed_total{reason=\"" + std::string(kShedReasons[i]) +
         "\"} " + std::to_string(shed_[i].load()) + "\n";
  o += "# HELP hatchwarden_scores_batch_size Submissions committed together in one"
       " transaction.\n# TYPE hatchwarden_scores_batch_size histogram\n";
  batchSize_.Render(o, "hatchwarden_scores_batch_size", "");
  // HELP and TYPE are written once, and the two histograms below share the metric name, told apart
  // only by the operation label.
  o += "# HELP hatchwarden_scores_store_seconds Time the store took: a batch's commit,"
       " durable, or a read of the boards.\n# TYPE hatchwarden_scores_store_seconds histogram\n";
  commitSeconds_.Render(o, "hatchwarden_scores_store_seconds", "operation=\"commit\"");
  boardSeconds_.Render(o, "hatchwarden_scores_store_seconds", "operation=\"boards\"");
  return o;
}

}  // namespace scores
