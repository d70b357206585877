// The score service's HTTP/1.1 front end: one epoll event loop that owns every connection,
// a strict reader of request heads, and a small pool of worker threads for handlers that
// block (database reads).
//
// Why our own: the service has to choose which connection goes when it is full (the one
// that has not delivered a complete request head, oldest first), count connections per
// network prefix, refuse framing that could smuggle a second request (conflicting
// lengths, a NUL in the target), answer pipelined requests in order and stop within a
// second with connections open. libmicrohttpd hides all of these decisions.
//
// Connections:
// - HTTP/1.1 keeps the connection open (keep-alive) and answers pipelined requests one
//   after the other, in order, up to a request cap; HTTP/1.0 gets one answer and a close.
// - A request may carry a body of up to `maxBody` bytes with a Content-Length; chunked
//   bodies are refused (411).
// - A connection that is waiting for a request head (new, between keep-alive requests, or
//   part-way through a head) or closing is "waiting". Waiting connections are the only
//   ones the server sheds: the oldest goes when a new connection arrives and the budget is
//   full, and once more than half the budget is in use their head deadline drops to
//   `pressureTimeout`. A request whose head is complete is never shed.
// - Per source: at most `perAddress` connections from one address and `perPrefix` from one
//   network prefix (/24 for IPv4, /64 for IPv6); more are closed at once.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

struct sockaddr;

namespace scores::http {

// ---- Reading a request head (pure; fuzzed) ----

struct Head {
  std::string method;
  std::string target;  // as sent
  std::string path;    // target before the first "?"
  std::string query;   // after it, or empty
  int minor = 1;       // HTTP/1.minor
  std::vector<std::pair<std::string, std::string>> headers;  // names in lower case
  long long contentLength = -1;  // -1: none given
  bool close = false;            // "Connection: close" (or HTTP/1.0)
  bool expectContinue = false;   // "Expect: 100-continue"
  size_t length = 0;             // bytes of the head, its blank line included
  const std::string* Header(const std::string& lowerName) const;
};

enum class HeadStatus { Incomplete, Complete, Bad };

struct HeadResult {
  HeadStatus status = HeadStatus::Incomplete;
  int code = 0;          // for Bad: 400, 411, 414, 417, 431, 501 or 505
  const char* why = "";  // for Bad: a short reason for the answer's body
};

// Reads the head at the start of `data`. Strict: CRLF line ends only; a method of
// upper-case letters; an origin-form target of visible ASCII (no controls, NUL, spaces or
// bytes above 126); HTTP/1.0 or HTTP/1.1; header names of token characters directly
// followed by ":"; no folded lines; no control characters in values; one Content-Length of
// digits at most; no Content-Length beside Transfer-Encoding, and no Transfer-Encoding at
// all on a method that carries no body; HTTP/1.1 with exactly one Host. Blank lines
// before the request line are skipped. Incomplete until a blank line ends the head within
// `maxHead` bytes.
HeadResult ReadHead(const char* data, size_t size, size_t maxHead, Head& out);

// ---- Requests and answers ----

struct Source {
  std::string address;  // raw bytes: 4 (IPv4, also when mapped into IPv6) or 16
  std::string prefix;   // the /24 or /64 it belongs to, tagged by family
  std::string text;     // printable, for logs
  bool loopback = false;
};
Source SourceOf(const ::sockaddr* sa);

struct Request {
  Head head;
  std::string body;
  Source source;
};

struct Response {
  int status = 200;
  std::string contentType = "text/plain; charset=utf-8";
  std::string body;
  std::vector<std::pair<std::string, std::string>> headers;  // extra ones
  bool close = false;  // close the connection after this answer
};

const char* StatusText(int status);

// Delivers the answer to one request. Callable once, from any thread, also after the
// server has stopped (the answer is then dropped).
class Responder {
 public:
  Responder() = default;
  void operator()(Response response) const;
  bool valid() const { return mailbox_ != nullptr; }

 private:
  friend class Server;
  std::shared_ptr<struct Mailbox> mailbox_;
  uint64_t connection_ = 0;
};

// Called on the event loop thread for every complete request: must not block. It answers
// at once through `respond`, or hands the work to Server::Work or elsewhere and answers
// later. A request with a body has it whole in Request::body.
using Handler = std::function<void(Request& request, Responder respond)>;

// What the server reports about itself (metrics). Called on the event loop thread.
class Observer {
 public:
  virtual ~Observer() = default;
  virtual void ConnectionOpened() {}
  virtual void ConnectionClosed() {}
  // "budget" (oldest waiting, for a new one), "head_deadline", "idle", "per_address",
  // "per_prefix", "full" (a new one, nothing to shed), "stopping".
  virtual void ConnectionShed(const char* /*reason*/) {}
  virtual void Answered(const Request& /*request*/, int /*status*/) {}
  // A request refused before it reached the handler (bad framing, too large, too slow).
  virtual void Refused(int /*status*/) {}
};

struct ServerOptions {
  std::string address = "127.0.0.1";
  int port = 0;
  int workers = 4;                 // threads for Server::Work
  int maxConnections = 8192;       // the connection budget
  int perAddress = 32;
  int perPrefix = 256;
  double idleTimeout = 10;         // seconds without a byte while waiting for a head
  double requestTimeout = 15;      // seconds for a whole head, then for its body
  double pressureTimeout = 2;      // head and idle deadline once over half the budget
  int maxRequests = 1000;          // per connection, then it is closed after the answer
  size_t maxHead = 16384;
  size_t maxBody = 65536;
  int backlog = 4096;
};

class Server {
 public:
  Server(ServerOptions options, Handler handler, Observer* observer = nullptr);
  ~Server();
  bool Start(std::string& error);
  int Port() const { return port_; }
  // Stops accepting, closes every waiting connection at once, answers the requests being
  // handled, and returns within `grace` seconds whatever is still open.
  void Stop(double grace = 0.8);
  // Runs `job` on a worker thread.
  void Work(std::function<void()> job);
  int OpenConnections() const { return open_.load(); }

 private:
  struct Conn;
  void Loop();
  void Accept();
  void OnEvent(Conn* c, uint32_t events);
  void ReadFrom(Conn* c);
  void Process(Conn* c);
  void Dispatch(Conn* c);
  void Deliver(uint64_t id, Response response);
  void Refuse(Conn* c, int status, const char* why);
  void Queue(Conn* c, const Response& response, bool headOnly, bool close);
  void Flush(Conn* c);
  void StartClosing(Conn* c);
  void Close(Conn* c, const char* shedReason = nullptr);
  void Sweep();
  void SetWaiting(Conn* c, bool waiting);
  bool ShedOldest();
  void Watch(Conn* c);
  bool Pressure() const;
  void DrainMailbox();
  void WorkerLoop();

  ServerOptions options_;
  Handler handler_;
  Observer* observer_;
  Observer silent_;
  int port_ = 0;
  int listenFd_ = -1;
  int epollFd_ = -1;
  int spareFd_ = -1;  // given up to accept and drop a connection when out of descriptors
  std::shared_ptr<Mailbox> mailbox_;
  std::thread loop_;
  std::atomic<int> open_{0};
  std::atomic<bool> stopping_{false};
  std::chrono::steady_clock::time_point stopBy_;
  bool closedListener_ = false;

  // Event loop state: touched only by the loop thread.
  uint64_t nextId_ = 1;
  std::vector<Conn*> conns_;  // every open connection; Conn::slot is its index
  std::vector<Conn*> deadConns_;  // closed in this loop pass, freed at its end
  struct IdMap;
  std::unique_ptr<IdMap> byId_;
  Conn* waitHead_ = nullptr;  // waiting connections, oldest first
  Conn* waitTail_ = nullptr;
  struct Counts;
  std::unique_ptr<Counts> counts_;
  std::chrono::steady_clock::time_point lastSweep_;

  // Worker pool.
  std::mutex workMutex_;
  std::condition_variable workReady_;
  std::deque<std::function<void()>> jobs_;
  std::vector<std::thread> workers_;
  bool workersStop_ = false;
};

}  // namespace scores::http
