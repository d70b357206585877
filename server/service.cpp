// The score service's HTTP side. See service.h.
#include "server/service.h"

#include <arpa/inet.h>
#include <microhttpd.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <cstdio>
#include <cstring>
#include <ctime>
#include <vector>

namespace scores {

namespace {

constexpr const char* kPlain = "text/plain; charset=utf-8";
constexpr const char* kLevelNames[] = {"Easy", "Normal", "Hard"};
constexpr int kPageLevels = 3;
constexpr int kPagePlaces = 10;

// Query values as they came: the game's escapes are not percent-encoding, and a "+" or "%"
// from anyone else stays a character the check then refuses.
size_t NoUnescape(void*, MHD_Connection*, char* s) { return std::strlen(s); }

MHD_Result Access(void* cls, MHD_Connection* connection, const char* url, const char* method,
                  const char*, const char*, size_t* uploadSize, void** state) {
  auto* service = static_cast<ScoreService*>(cls);
  if (*state == nullptr) {
    *state = service;  // first call: the head is in
    service->Busy(connection, true);
  }
  *uploadSize = 0;  // a body is never read
  ScoreService::Reply reply = service->Handle(connection, method, url);
  // For HEAD the library sends the head alone, with the body's length.
  MHD_Response* response = MHD_create_response_from_buffer(
      reply.body.size(), reply.body.data(), MHD_RESPMEM_MUST_COPY);
  if (!response) return MHD_NO;
  MHD_add_response_header(response, "Content-Type", reply.contentType.c_str());
  MHD_add_response_header(response, "Cache-Control", "no-store");
  if (reply.status == MHD_HTTP_METHOD_NOT_ALLOWED)
    MHD_add_response_header(response, "Allow", "GET, HEAD");
  if (reply.status == MHD_HTTP_TOO_MANY_REQUESTS)
    MHD_add_response_header(response, "Retry-After", "1");
  MHD_Result r = MHD_queue_response(connection, unsigned(reply.status), response);
  MHD_destroy_response(response);
  return r;
}

void Completed(void* cls, MHD_Connection* connection, void**, MHD_RequestTerminationCode) {
  static_cast<ScoreService*>(cls)->Busy(connection, false);
}

void Notify(void* cls, MHD_Connection* connection, void**, MHD_ConnectionNotificationCode code) {
  static_cast<ScoreService*>(cls)->Track(connection, int(code));
}

ScoreService::Reply Text(int status, const std::string& text) {
  return {status, kPlain, text + "\n"};
}

}  // namespace

bool RateLimiter::Allow(const std::string& address, std::chrono::steady_clock::time_point now) {
  if (rate_ <= 0) return true;
  std::lock_guard<std::mutex> lock(mutex_);
  if (buckets_.size() > 100000) {
    // Forget every address whose bucket has filled up again: it would start full anyway.
    for (auto it = buckets_.begin(); it != buckets_.end();) {
      double refill = std::chrono::duration<double>(now - it->second.last).count() * rate_;
      it = it->second.tokens + refill >= burst_ ? buckets_.erase(it) : std::next(it);
    }
  }
  auto [it, fresh] = buckets_.try_emplace(address, Bucket{double(burst_), now});
  Bucket& b = it->second;
  if (!fresh) {
    b.tokens = std::min<double>(burst_, b.tokens +
                                            std::chrono::duration<double>(now - b.last).count() * rate_);
    b.last = now;
  }
  if (b.tokens < 1) return false;
  b.tokens -= 1;
  return true;
}

ScoreService::ScoreService(ServiceOptions options, ScoreStore& store)
    : options_(std::move(options)),
      store_(store),
      table_(ScrambleTable(options_.phrase, options_.game)),
      limiter_(options_.rate, options_.burst) {}

ScoreService::~ScoreService() { Stop(); }

bool ScoreService::Start(std::string& error) {
  sockaddr_in v4{};
  sockaddr_in6 v6{};
  const sockaddr* addr;
  unsigned flags = MHD_USE_INTERNAL_POLLING_THREAD | MHD_USE_EPOLL;
  if (inet_pton(AF_INET, options_.address.c_str(), &v4.sin_addr) == 1) {
    v4.sin_family = AF_INET;
    v4.sin_port = htons(uint16_t(options_.port));
    addr = reinterpret_cast<const sockaddr*>(&v4);
  } else if (inet_pton(AF_INET6, options_.address.c_str(), &v6.sin6_addr) == 1) {
    v6.sin6_family = AF_INET6;
    v6.sin6_port = htons(uint16_t(options_.port));
    addr = reinterpret_cast<const sockaddr*>(&v6);
    flags |= MHD_USE_IPv6;
  } else {
    error = "not a numeric IPv4 or IPv6 address: " + options_.address;
    return false;
  }
  daemon_ = MHD_start_daemon(
      flags, uint16_t(options_.port), nullptr, nullptr, &Access, this,
      MHD_OPTION_SOCK_ADDR, addr,
      MHD_OPTION_THREAD_POOL_SIZE, unsigned(options_.threads),
      MHD_OPTION_CONNECTION_LIMIT, unsigned(options_.maxConnections),
      MHD_OPTION_PER_IP_CONNECTION_LIMIT, unsigned(options_.perAddressConnections),
      MHD_OPTION_CONNECTION_TIMEOUT, unsigned(options_.idleTimeout),
      MHD_OPTION_CONNECTION_MEMORY_LIMIT, options_.memoryLimit,
      MHD_OPTION_LISTEN_BACKLOG_SIZE, 512u,
      MHD_OPTION_UNESCAPE_CALLBACK, &NoUnescape, nullptr,
      MHD_OPTION_NOTIFY_COMPLETED, &Completed, this,
      MHD_OPTION_NOTIFY_CONNECTION, &Notify, this,
      MHD_OPTION_END);
  if (!daemon_) {
    error = "cannot listen on " + options_.address + " port " + std::to_string(options_.port);
    return false;
  }
  const MHD_DaemonInfo* info = MHD_get_daemon_info(daemon_, MHD_DAEMON_INFO_BIND_PORT);
  port_ = info ? info->port : options_.port;
  stopping_ = false;
  watchdog_ = std::thread([this] { Watch(); });
  return true;
}

void ScoreService::Stop() {
  if (!daemon_) return;
  stopping_ = true;
  if (watchdog_.joinable()) watchdog_.join();
  MHD_stop_daemon(daemon_);
  daemon_ = nullptr;
}

void ScoreService::Track(MHD_Connection* connection, int event) {
  std::lock_guard<std::mutex> lock(trackMutex_);
  if (event == MHD_CONNECTION_NOTIFY_STARTED) {
    const MHD_ConnectionInfo* info =
        MHD_get_connection_info(connection, MHD_CONNECTION_INFO_CONNECTION_FD);
    if (info)
      tracked_[connection] = {info->connect_fd, std::chrono::steady_clock::now(), false, false};
  } else {
    // The library closes the socket only after this returns, so the watchdog, which holds
    // the same lock, never touches a descriptor that was closed and handed out again.
    tracked_.erase(connection);
  }
}

void ScoreService::Busy(MHD_Connection* connection, bool busy) {
  std::lock_guard<std::mutex> lock(trackMutex_);
  auto it = tracked_.find(connection);
  if (it == tracked_.end()) return;
  it->second.busy = busy;
  it->second.since = std::chrono::steady_clock::now();
}

void ScoreService::Watch() {
  static const char kTimeout[] =
      "HTTP/1.1 408 Request Timeout\r\nContent-Type: text/plain; charset=utf-8\r\n"
      "Content-Length: 17\r\nConnection: close\r\n\r\nrequest too slow\n";
  auto limit = std::chrono::seconds(options_.requestTimeout);
  while (!stopping_) {
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    auto now = std::chrono::steady_clock::now();
    std::lock_guard<std::mutex> lock(trackMutex_);
    for (auto& [connection, t] : tracked_) {
      if (t.busy || t.cut || now - t.since < limit) continue;
      // Still reading a request head: answer and cut the connection; the library sees
      // the end of the stream and cleans up.
      (void)!send(t.fd, kTimeout, sizeof kTimeout - 1, MSG_NOSIGNAL | MSG_DONTWAIT);
      shutdown(t.fd, SHUT_RDWR);
      t.cut = true;
    }
  }
}

std::string ScoreService::ClientAddress(MHD_Connection* connection) {
  const MHD_ConnectionInfo* info =
      MHD_get_connection_info(connection, MHD_CONNECTION_INFO_CLIENT_ADDRESS);
  if (!info || !info->client_addr) return "";
  const sockaddr* sa = info->client_addr;
  if (sa->sa_family == AF_INET) {
    auto* in = reinterpret_cast<const sockaddr_in*>(sa);
    return std::string(reinterpret_cast<const char*>(&in->sin_addr), 4);
  }
  if (sa->sa_family == AF_INET6) {
    auto* in = reinterpret_cast<const sockaddr_in6*>(sa);
    return std::string(reinterpret_cast<const char*>(&in->sin6_addr), 16);
  }
  return "";
}

ScoreService::Reply ScoreService::Handle(MHD_Connection* connection, const std::string& method,
                                         const std::string& url) {
  if (!limiter_.Allow(ClientAddress(connection), std::chrono::steady_clock::now()))
    return Text(MHD_HTTP_TOO_MANY_REQUESTS, "too many requests");
  if (method != "GET" && method != "HEAD") return Text(MHD_HTTP_METHOD_NOT_ALLOWED, "method not allowed");
  if (url == "/" || url == "/index.html") return Page();
  if (url == "/Scores.php" || url == "//Scores.php") return Submit(connection);
  return Text(MHD_HTTP_NOT_FOUND, "not found");
}

ScoreService::Reply ScoreService::Submit(MHD_Connection* connection) {
  struct Args {
    int games = 0, scores = 0;
    std::string game, score;
  } args;
  MHD_get_connection_values(
      connection, MHD_GET_ARGUMENT_KIND,
      [](void* cls, MHD_ValueKind, const char* key, const char* value) -> MHD_Result {
        auto* a = static_cast<Args*>(cls);
        if (std::strcmp(key, "Game") == 0) {
          ++a->games;
          a->game = value ? value : "";
        } else if (std::strcmp(key, "Score") == 0) {
          ++a->scores;
          a->score = value ? value : "";
        }
        return MHD_YES;
      },
      &args);
  if (args.games == 0 || args.scores == 0) return Text(MHD_HTTP_BAD_REQUEST, "missing Game or Score");
  if (args.games > 1 || args.scores > 1) return Text(MHD_HTTP_BAD_REQUEST, "repeated Game or Score");
  std::string why;
  auto submission = ParseRequest(args.game, args.score, options_.game, table_, why);
  if (!submission) return Text(MHD_HTTP_BAD_REQUEST, why);
  if (!store_.Record(*submission, int64_t(std::time(nullptr)))) {
    std::fprintf(stderr, "hatchwarden-scores: a score could not be stored (%s)\n", store_.Kind());
    return Text(MHD_HTTP_SERVICE_UNAVAILABLE, "scores cannot be stored right now");
  }
  std::vector<std::vector<BoardEntry>> boards(submission->levels.size());
  for (size_t t = 0; t < boards.size(); ++t)
    if (!store_.Board(options_.game, int(t + 1), kPlaces, boards[t]))
      return Text(MHD_HTTP_SERVICE_UNAVAILABLE, "scores stored; the boards cannot be read right now");
  return {MHD_HTTP_OK, kPlain, BuildAnswer(options_.game, boards)};
}

ScoreService::Reply ScoreService::Page() {
  std::string html =
      "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n"
      "<title>Hatchwarden online scores</title>\n<style>\n"
      "body{font-family:sans-serif;background:#111;color:#eee;margin:2em}\n"
      "section{display:inline-block;vertical-align:top;margin:0 2em 2em 0}\n"
      "td,th{padding:.2em .8em;text-align:left}td.n{text-align:right}\n"
      "</style>\n</head>\n<body>\n<h1>Hatchwarden online scores</h1>\n";
  for (int t = 1; t <= kPageLevels; ++t) {
    std::vector<BoardEntry> board;
    if (!store_.Board(options_.game, t, kPagePlaces, board))
      return Text(MHD_HTTP_SERVICE_UNAVAILABLE, "the boards cannot be read right now");
    html += "<section class=\"board\" id=\"" + std::string(kLevelNames[t - 1]) + "\">\n<h2>" +
            kLevelNames[t - 1] + "</h2>\n";
    if (board.empty()) {
      html += "<p>No scores yet.</p>\n</section>\n";
      continue;
    }
    html += "<table>\n<tr><th>Place</th><th>Name</th><th>Score</th><th>Score events</th>"
            "<th>Date</th></tr>\n";
    for (size_t i = 0; i < board.size(); ++i) {
      std::string name = board[i].name;
      name.erase(name.find_last_not_of(' ') + 1);
      html += "<tr><td class=\"n\">" + std::to_string(i + 1) + "</td><td class=\"name\">" +
              HtmlEscape(name) + "</td><td class=\"n score\">" + std::to_string(board[i].score) +
              "</td><td class=\"n\">" + std::to_string(board[i].events) + "</td><td>" +
              DateText(board[i].achieved) + "</td></tr>\n";
    }
    html += "</table>\n</section>\n";
  }
  html += "</body>\n</html>\n";
  return {MHD_HTTP_OK, "text/html; charset=utf-8", html};
}

}  // namespace scores
