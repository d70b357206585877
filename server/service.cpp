// The score service's routes. See service.h.
#include "server/service.h"

#include "server/replay_check.h"

#include <cstdio>
#include <cstring>
#include <ctime>
#include <vector>

namespace scores {

namespace {

constexpr const char* kLevelNames[] = {"Easy", "Normal", "Hard"};
constexpr int kPageLevels = 3;
constexpr int kPagePlaces = 10;

// Every plain-text answer ends in a newline and is marked no-store, so no cache keeps it.
http::Response Text(int status, const std::string& text) {
  http::Response r;
  r.status = status;
  r.body = text + "\n";
  r.headers.emplace_back("Cache-Control", "no-store");
  return r;
}

// A 405 answer names the methods the route accepts in its Allow header.
http::Response NotAllowed(const char* allow) {
  http::Response r = Text(405, "method not allowed");
  r.headers.emplace_back("Allow", allow);
  return r;
}

// The rate limit's key: an IPv4 address, or an IPv6 address's /64 (one subscriber's).
std::string ClientKey(const http::Source& source) {
  // A 16-byte address is IPv6 and is keyed by its prefix. Any other address is keyed by itself.
  return source.address.size() == 16 ? source.prefix : source.address;
}

}  // namespace

// Keeps a token bucket per client. A bucket starts with burst tokens, gains rate tokens per second
// up to burst, and each request spends one. Example with rate 2 and burst 5: five immediate
// requests pass, the sixth is refused, and half a second later one more passes. A rate of zero or
// less turns limiting off.
bool RateLimiter::Allow(const std::string& client, std::chrono::steady_clock::time_point now) {
  if (rate_ <= 0) return true;
  std::lock_guard<std::mutex> lock(mutex_);
  // Pruning runs only above 100000 clients and scans every bucket under the lock, so its cost
  // falls on the request that crosses the mark.
  if (buckets_.size() > 100000) {
    // Forget every client whose bucket has filled up again: it would start full anyway.
    for (auto it = buckets_.begin(); it != buckets_.end();) {
      double refill = std::chrono::duration<double>(now - it->second.last).count() * rate_;
      it = it->second.tokens + refill >= burst_ ? buckets_.erase(it) : std::next(it);
    }
  }
  // A new client starts full. An existing bucket is topped up for the time since its last request
  // and capped at burst.
  auto [it, fresh] = buckets_.try_emplace(client, Bucket{double(burst_), now});
  Bucket& b = it->second;
  if (!fresh) {
    b.tokens = std::min<double>(
        burst_, b.tokens + std::chrono::duration<double>(now - b.last).count() * rate_);
    b.last = now;
  }
  // A refused request spends nothing but has already moved last forward, so refilling continues
  // from now.
  if (b.tokens < 1) return false;
  b.tokens -= 1;
  return true;
}

// The scramble table is computed once from the phrase and the game, and every Submit reuses it.
ScoreService::ScoreService(ServiceOptions options, ScoreStore& store)
    : options_(std::move(options)),
      store_(store),
      table_(ScrambleTable(options_.phrase, options_.game)),
      limiter_(options_.rate, options_.burst),
      replayLimiter_(options_.replayRate, options_.replayBurst) {}

ScoreService::~ScoreService() { Stop(); }

// The committer starts before the server, so the first routed submission finds it running. A
// verifier is built only when a verifier path is configured.
bool ScoreService::Start(std::string& error) {
  committer_ = std::make_unique<Committer>(
      store_, options_.game,
      std::chrono::microseconds(int64_t(options_.batchWindow * 1e6)), size_t(options_.batchMax),
      &metrics_);
  committer_->Start();
  if (!options_.verifier.path.empty()) verifier_ = std::make_unique<Verifier>(options_.verifier);
  http::ServerOptions o;
  o.address = options_.address;
  o.port = options_.port;
  o.workers = options_.threads;
  o.maxConnections = options_.maxConnections;
  o.perAddress = options_.perAddressConnections;
  o.perPrefix = options_.perPrefixConnections;
  o.idleTimeout = options_.idleTimeout;
  o.requestTimeout = options_.requestTimeout;
  o.pressureTimeout = options_.pressureTimeout;
  o.maxRequests = options_.maxRequests;
  o.maxHead = options_.maxHead;
  o.maxBody = options_.maxBody;
  server_ = std::make_unique<http::Server>(
      o, [this](http::Request& request, http::Responder respond) { Route(request, respond); },
      &metrics_);
  // A failed start undoes everything built so far, server first, and leaves the members empty.
  if (!server_->Start(error)) {
    server_.reset();
    committer_->Stop();
    committer_.reset();
    verifier_.reset();
    return false;
  }
  return true;
}

// The server stops before the committer because routed requests submit to the committer. The
// pointers are reset afterwards, so the destructor's second call finds nothing left to stop.
void ScoreService::Stop() {
  if (server_) server_->Stop(0.8);
  if (committer_) committer_->Stop();
  verifier_.reset();  // its children are waited for: within the wall-clock limit
  server_.reset();
  committer_.reset();
}

void ScoreService::Route(http::Request& request, http::Responder respond) {
  const std::string& method = request.head.method;
  const std::string& path = request.head.path;
  // The limit applies before routing, to every path including /metrics and unknown paths, at one
  // token per request.
  if (!limiter_.Allow(ClientKey(request.source), std::chrono::steady_clock::now())) {
    http::Response r = Text(429, "too many requests");
    r.headers.emplace_back("Retry-After", "1");
    return respond(std::move(r));
  }
  if (path == "/Scores.php" || path == "//Scores.php") {
    // The game's request stores a score: a HEAD would store it too, so only GET.
    if (method != "GET") return respond(NotAllowed("GET"));
    return Submit(request, respond);
  }
  if (path == "/" || path == "/index.html") {
    if (method != "GET" && method != "HEAD") return respond(NotAllowed("GET, HEAD"));
    return Page(request, respond);
  }
  // The game's client doubles the leading slash, as for its scores.
  if (path == "/replays" || path == "//replays") {
    if (method != "POST") return respond(NotAllowed("POST"));
    return Upload(request, respond);
  }
  // The id is whatever follows the nine characters of "/replays/". Anything not in NewReplayId's
  // form gets a 404 without touching the store.
  if (path.rfind("/replays/", 0) == 0) {
    if (method != "GET" && method != "HEAD") return respond(NotAllowed("GET, HEAD"));
    std::string id = path.substr(9);
    if (!IsReplayId(id)) return respond(Text(404, "not found"));
    return ServeReplay(id, method == "HEAD", respond);
  }
  if (path == "/metrics") {
    if (method != "GET" && method != "HEAD") return respond(NotAllowed("GET, HEAD"));
    // Nobody refuses every caller, and Loopback admits only loopback sources. Any other setting
    // admits everyone.
    if (options_.metrics == MetricsAccess::Nobody ||
        (options_.metrics == MetricsAccess::Loopback && !request.source.loopback))
      return respond(Text(403, "metrics are not shown to this address"));
    http::Response r;
    r.contentType = "text/plain; version=0.0.4; charset=utf-8";
    r.body = metrics_.Render();
    r.headers.emplace_back("Cache-Control", "no-store");
    return respond(std::move(r));
  }
  respond(Text(404, "not found"));
}

void ScoreService::Submit(http::Request& request, http::Responder respond) {
  // Query values as they came: the game's escapes are not percent-encoding, and a "+" or
  // "%" from anyone else stays a character the check then refuses or reads as itself.
  int games = 0, scoresSeen = 0;
  std::string game, score;
  const std::string& query = request.head.query;
  size_t start = 0;
  // Looping while start <= size means an empty query, or a trailing "&", still yields one empty
  // pair. A pair without "=" becomes a key with an empty value. Example: "Game=617&Score=abc"
  // gives one Game and one Score.
  while (start <= query.size()) {
    size_t amp = query.find('&', start);
    if (amp == std::string::npos) amp = query.size();
    std::string pair = query.substr(start, amp - start);
    size_t eq = pair.find('=');
    std::string key = pair.substr(0, eq);
    std::string value = eq == std::string::npos ? "" : pair.substr(eq + 1);
    // Every occurrence is counted, so a repeated key is refused rather than settled by whichever
    // value came last.
    if (key == "Game") ++games, game = value;
    else if (key == "Score") ++scoresSeen, score = value;
    start = amp + 1;
  }
  const char* refused = nullptr;
  std::string why;
  std::optional<Submission> submission;
  if (games == 0 || scoresSeen == 0) refused = "missing Game or Score";
  else if (games > 1 || scoresSeen > 1) refused = "repeated Game or Score";
  else if (!(submission = ParseRequest(game, score, options_.game, table_, why))) refused = why.c_str();
  if (refused) {
    metrics_.RefusedSubmission(refused);
    return respond(Text(400, refused));
  }
  // respond is captured by value. The answer is sent from the committer's callback once the batch
  // holding this submission has been committed.
  committer_->Submit(std::move(*submission), [this, respond](CommitOutcome outcome) {
    if (!outcome.stored) {
      metrics_.RefusedSubmission("store failed");
      return respond(Text(503, "scores cannot be stored right now"));
    }
    metrics_.Accepted();
    // The score already counts as accepted here, because it is stored even when the boards cannot
    // be read back.
    if (!outcome.boardsRead)
      return respond(Text(503, "scores stored; the boards cannot be read right now"));
    http::Response r = Text(200, "");
    r.body = BuildAnswer(options_.game, outcome.boards);
    respond(std::move(r));
  });
}

void ScoreService::Upload(http::Request& request, http::Responder respond) {
  // Verifying costs seconds of CPU: far fewer per network than requests.
  if (!replayLimiter_.Allow(request.source.prefix, std::chrono::steady_clock::now())) {
    metrics_.Upload("rate_limited");
    http::Response r = Text(429, "too many replays from this network");
    r.headers.emplace_back("Retry-After", "10");
    return respond(std::move(r));
  }
  ReplayClaim claim;
  std::string why;
  // Checked here so an oversized body gets 413, instead of the 400 that CheckReplay's "too large"
  // would give.
  if (request.body.size() > kMaxReplayUpload) {
    metrics_.Upload("too_large");
    return respond(Text(413, "a replay is 64 KB at most"));
  }
  if (!CheckReplay(request.body, options_.game, claim, why)) {
    metrics_.Upload("refused");
    return respond(Text(400, "not a replay this service verifies: " + why));
  }
  // A replay claiming more ticks than the verifier is configured for is refused before any
  // verifier time is spent.
  if (claim.ticks > options_.verifier.maxTicks) {
    metrics_.Upload("limit");
    return respond(Text(422, "the replay is longer than any game verified here"));
  }
  if (!verifier_) {
    metrics_.Upload("no_verifier");
    return respond(Text(503, "replays are not verified here"));
  }
  // The callback runs later on a verifier thread, so it holds its own copies of the body and the
  // claim.
  std::string replay = request.body;
  bool queued = verifier_->Submit(request.body, [this, replay, claim, respond](Verdict v) {
    Verified(replay, claim, v, respond);
  });
  // Once the verifier has queued the job, Verified sends the answer, so nothing is sent here.
  if (!queued) {
    metrics_.Upload("queue_full");
    http::Response r = Text(503, "too many replays waiting; try again later");
    r.headers.emplace_back("Retry-After", "30");
    respond(std::move(r));
  }
}

// On a verifier thread: the verdict, then the board entry it proves.
void ScoreService::Verified(const std::string& replay, const ReplayClaim& claim,
                            const Verdict& v, http::Responder respond) {
  // Only Reproduced falls through to storing. Every other verdict answers at once and is counted
  // under its own outcome.
  switch (v.kind) {
    case Verdict::Reproduced: break;
    case Verdict::Disagrees:
      metrics_.Upload("disagrees");
      return respond(Text(422, "the replay does not make the score it claims"));
    case Verdict::Refused:
      metrics_.Upload("refused");
      return respond(Text(400, "not a replay this service verifies"));
    case Verdict::Limit:
      metrics_.Upload("limit");
      return respond(Text(422, "the replay ran past the verifier's limits"));
    case Verdict::Failed:
      metrics_.Upload("failed");
      std::fprintf(stderr, "hatchwarden-scores: a replay could not be verified: %s\n",
                   v.detail.c_str());
      return respond(Text(422, "the replay could not be played"));
  }
  ReplayMatch match;
  match.game = claim.game;
  // The claim's difficulty picks the board. Score and events are taken from the verdict, meaning
  // what the replay actually made, not the header's claim.
  match.level = claim.difficulty;
  match.player = claim.player;
  match.name = claim.name;
  // Drops trailing spaces. For an all-space name, find_last_not_of gives npos, npos + 1 wraps to
  // 0, and the name becomes empty.
  match.name.erase(match.name.find_last_not_of(' ') + 1);
  match.score = v.score;
  match.events = v.events;
  std::string id = NewReplayId(), error;
  bool marked = false;
  // A false return means the store failed. A true return with marked still false means no board
  // entry matched.
  if (!store_.AttachReplay(match, id, replay, int64_t(std::time(nullptr)), marked, error)) {
    metrics_.Upload("store_failed");
    std::fprintf(stderr, "hatchwarden-scores: a replay could not be stored (%s): %s\n",
                 store_.Kind(), error.c_str());
    return respond(Text(503, "the replay cannot be stored right now"));
  }
  if (!marked) {
    // A board entry that claims more (or other) than the replay makes stays unverified.
    metrics_.Upload("unmatched");
    return respond(Text(409, "the replay reproduces no score on the boards"));
  }
  metrics_.Upload("verified");
  {
    std::lock_guard<std::mutex> lock(page_.mutex);
    // Clearing the flag forces a rebuild even if the committer's generation, which the cache also
    // checks, has not changed.
    page_.valid = false;
  }
  respond(Text(200, "verified /replays/" + id));
}

void ScoreService::ServeReplay(const std::string& id, bool headOnly, http::Responder respond) {
  // The store read runs inside server_->Work, and the answer is sent from there.
  server_->Work([this, id, headOnly, respond] {
    std::string data, error;
    bool found = false;
    if (!store_.ReplayData(id, data, found, error)) {
      std::fprintf(stderr, "hatchwarden-scores: a replay could not be read (%s): %s\n",
                   store_.Kind(), error.c_str());
      return respond(Text(503, "the replay cannot be read right now"));
    }
    if (!found) return respond(Text(404, "not found"));
    http::Response r;
    r.contentType = "application/octet-stream";
    r.headers.emplace_back("Content-Disposition",
                           "attachment; filename=\"hatchwarden-" + id + ".hwr\"");
    // 86400 seconds lets caches keep a replay for one day.
    r.headers.emplace_back("Cache-Control", "public, max-age=86400");
    r.body = std::move(data);
    (void)headOnly;  // the front end leaves the body out of a HEAD answer
    respond(std::move(r));
  });
}

void ScoreService::Page(http::Request&, http::Responder respond) {
  auto now = std::chrono::steady_clock::now();
  // The generation is read before building, so a commit that lands during the build leaves a
  // mismatch, and the next request rebuilds.
  uint64_t generation = committer_->Generation();
  {
    std::lock_guard<std::mutex> lock(page_.mutex);
    // The cached page is reused only if nothing invalidated it, no commit has changed the
    // generation, and it is younger than pageCache seconds.
    if (page_.valid && page_.generation == generation &&
        now - page_.made < std::chrono::duration<double>(options_.pageCache)) {
      http::Response r = Text(200, "");
      r.contentType = "text/html; charset=utf-8";
      r.body = page_.html;
      return respond(std::move(r));
    }
  }
  server_->Work([this, respond, generation] {
    std::string html, error;
    auto started = std::chrono::steady_clock::now();
    bool ok = BuildPage(html, error);
    // The read time is recorded whether or not the read succeeded.
    metrics_.BoardRead(
        std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count());
    if (!ok) {
      std::fprintf(stderr, "hatchwarden-scores: the boards could not be read (%s): %s\n",
                   store_.Kind(), error.c_str());
      return respond(Text(503, "the boards cannot be read right now"));
    }
    {
      std::lock_guard<std::mutex> lock(page_.mutex);
      page_.valid = true;
      page_.generation = generation;
      // The page's age counts from the start of the read, so a slow build does not extend how long
      // it is reused.
      page_.made = started;
      page_.html = html;
    }
    http::Response r = Text(200, "");
    r.contentType = "text/html; charset=utf-8";
    r.body = std::move(html);
    respond(std::move(r));
  });
}

bool ScoreService::BuildPage(std::string& html, std::string& error) {
  html =
      "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n"
      "<title>Hatchwarden online scores</title>\n<style>\n"
      "body{font-family:sans-serif;background:#111;color:#eee;margin:2em}\n"
      "section{display:inline-block;vertical-align:top;margin:0 2em 2em 0}\n"
      "td,th{padding:.2em .8em;text-align:left}td.n{text-align:right}\n"
      "a{color:#8cf}.verified{color:#6d6}\n"
      "</style>\n</head>\n<body>\n<h1>Hatchwarden online scores</h1>\n";
  for (int t = 1; t <= kPageLevels; ++t) {
    std::vector<BoardEntry> board;
    // A board that cannot be read fails the whole page, with the store's message left in error.
    if (!store_.Board(options_.game, t, kPagePlaces, board, error)) return false;
    html += "<section class=\"board\" id=\"" + std::string(kLevelNames[t - 1]) + "\">\n<h2>" +
            kLevelNames[t - 1] + "</h2>\n";
    if (board.empty()) {
      html += "<p>No scores yet.</p>\n</section>\n";
      continue;
    }
    html += "<table>\n<tr><th>Place</th><th>Name</th><th>Score</th><th>Score events</th>"
            "<th>Date</th><th>Replay</th></tr>\n";
    for (size_t i = 0; i < board.size(); ++i) {
      std::string name = board[i].name;
      // Trailing spaces are trimmed before escaping, the same way Verified trims a claim's name.
      name.erase(name.find_last_not_of(' ') + 1);
      html += "<tr><td class=\"n\">" + std::to_string(i + 1) + "</td><td class=\"name\">" +
              HtmlEscape(name) + "</td><td class=\"n score\">" + std::to_string(board[i].score) +
              "</td><td class=\"n\">" + std::to_string(board[i].events) + "</td><td>" +
              DateText(board[i].achieved) + "</td><td>" +
              (board[i].replay.empty()
                   ? std::string()
                   : "<span class=\"verified\" title=\"verified by its replay\">&#10003;"
                     " verified</span> <a class=\"replay\" href=\"/replays/" +
                         HtmlEscape(board[i].replay) + "\">replay</a>") +
              "</td></tr>\n";
    }
    html += "</table>\n</section>\n";
  }
  html += "</body>\n</html>\n";
  return true;
}

}  // namespace scores
