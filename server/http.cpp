// The score service's HTTP/1.1 front end. See http.h.
#include "server/http.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/epoll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <ctime>
#include <unordered_map>

namespace scores::http {

namespace {

using Clock = std::chrono::steady_clock;

// (c | 0x20) folds an ASCII capital onto its small letter for the range test; c != 0 is needed
// because strchr also finds the list's terminating zero.
bool TokenChar(unsigned char c) {
  if (c >= '0' && c <= '9') return true;
  if ((c | 0x20) >= 'a' && (c | 0x20) <= 'z') return true;
  return std::strchr("!#$%&'*+-.^_`|~", c) != nullptr && c != 0;
}

// Only ASCII A to Z change; other bytes pass through untouched.
std::string Lower(std::string s) {
  for (char& c : s)
    if (c >= 'A' && c <= 'Z') c = char(c + 32);
  return s;
}

// Strips spaces and tabs only; a value of nothing but blanks becomes empty.
std::string Trim(const std::string& s) {
  size_t b = s.find_first_not_of(" \t");
  if (b == std::string::npos) return "";
  size_t e = s.find_last_not_of(" \t");
  return s.substr(b, e - b + 1);
}

HeadResult Bad(int code, const char* why) { return {HeadStatus::Bad, code, why}; }

// The bytes an answer needs before its body.
constexpr size_t kOutCap = 256 * 1024;  // answers queued on one connection before it pauses
// Read buffer size, and also the slack allowed past maxHead plus maxBody before a connection stops
// being read.
constexpr size_t kReadChunk = 65536;

}  // namespace

// Linear search returning the first match; names are stored lowercased, so lowerName must already
// be lowercase, and null means absent.
const std::string* Head::Header(const std::string& lowerName) const {
  for (auto& [name, value] : headers)
    if (name == lowerName) return &value;
  return nullptr;
}

HeadResult ReadHead(const char* data, size_t size, size_t maxHead, Head& out) {
  // out is reset each call because Process calls this again over the whole buffered input whenever
  // more bytes arrive.
  out = Head();
  size_t start = 0;
  // Blank lines before a request line are skipped (a client may end a body with one).
  for (int i = 0; i < 4 && start + 1 < size && data[start] == '\r' && data[start + 1] == '\n'; ++i)
    start += 2;
  // After the skipped blank lines, a lone LF or a CR followed by anything but LF is refused; a CR
  // that ends the buffer waits for more bytes.
  if (start < size && (data[start] == '\n' || (data[start] == '\r' && start + 1 < size &&
                                               data[start + 1] != '\n')))
    return Bad(400, "bare CR or LF in the request head");
  std::string_view all(data, size);
  size_t lineEnd = all.find("\r\n", start);
  if (lineEnd == std::string_view::npos) {
    // No CRLF yet: an unfinished line already longer than maxHead is refused with 414 instead of
    // being buffered further.
    if (size - start > maxHead) return Bad(414, "request line too long");
    // A request line cannot hold a control character: no need to wait for its end.
    for (size_t i = start; i < size; ++i) {
      unsigned char c = (unsigned char)data[i];
      if ((c < 0x20 && c != '\r') || c == 0x7f) return Bad(400, "control character in the request line");
    }
    return {};
  }
  size_t end = all.find("\r\n\r\n", lineEnd);
  if (end == std::string_view::npos) {
    if (size - start > maxHead) return Bad(431, "request head too large");
    if (lineEnd - start > maxHead) return Bad(414, "request line too long");
  } else if (end + 4 - start > maxHead) {
    return Bad(lineEnd - start > maxHead ? 414 : 431, "request head too large");
  }

  // The request line: METHOD SP target SP HTTP/1.x
  std::string_view line = all.substr(start, lineEnd - start);
  size_t sp1 = line.find(' ');
  // The method is 1 to 20 characters, each an ASCII capital letter.
  if (sp1 == std::string_view::npos || sp1 == 0 || sp1 > 20) return Bad(400, "bad request line");
  for (size_t i = 0; i < sp1; ++i)
    if (line[i] < 'A' || line[i] > 'Z') return Bad(400, "bad method");
  size_t sp2 = line.find(' ', sp1 + 1);
  if (sp2 == std::string_view::npos) return Bad(400, "bad request line");
  std::string_view target = line.substr(sp1 + 1, sp2 - sp1 - 1);
  std::string_view version = line.substr(sp2 + 1);
  for (unsigned char c : line)
    if (c < 0x20 || c == 0x7f) return Bad(400, "control character in the request line");
  if (target.empty()) return Bad(400, "bad request line");
  for (unsigned char c : target)
    if (c <= 0x20 || c >= 0x7f) return Bad(400, "bad character in the target");
  if (target[0] != '/') return Bad(400, "the target must be a path");
  // The version must be exactly eight bytes shaped HTTP/d.d; HTTP/2.0 passes this shape but is
  // refused with 505 just below.
  if (version.size() != 8 || version.substr(0, 5) != "HTTP/" || version[6] != '.' ||
      version[5] < '0' || version[5] > '9' || version[7] < '0' || version[7] > '9')
    return Bad(400, "bad request line");
  if (version[5] != '1' || (version[7] != '0' && version[7] != '1'))
    return Bad(505, "only HTTP/1.0 and HTTP/1.1");
  // The request line is checked before the head is complete, so a bad one is refused without
  // waiting for its headers.
  if (end == std::string_view::npos) return {};  // the line is fine; wait for the rest

  out.method.assign(line.substr(0, sp1));
  out.target.assign(target);
  // The path is the target before the first '?', the query everything after it; neither is
  // decoded.
  size_t q = target.find('?');
  out.path.assign(target.substr(0, q));
  if (q != std::string_view::npos) out.query.assign(target.substr(q + 1));
  out.minor = version[7] - '0';

  // Header lines.
  int hosts = 0;
  bool transferEncoding = false;
  size_t pos = lineEnd + 2;
  // Each pass takes one header line; the last ends at end, so pos lands on end + 2 and the loop
  // stops. No line here is empty, since the first blank line marks end.
  while (pos < end + 2) {
    size_t e = all.find("\r\n", pos);
    std::string_view h = all.substr(pos, e - pos);
    pos = e + 2;
    // Folded continuation lines are refused rather than joined.
    if (h[0] == ' ' || h[0] == '\t') return Bad(400, "folded header line");
    size_t colon = h.find(':');
    if (colon == std::string_view::npos || colon == 0) return Bad(400, "bad header line");
    for (size_t i = 0; i < colon; ++i)
      if (!TokenChar((unsigned char)h[i])) return Bad(400, "bad header name");
    std::string_view raw = h.substr(colon + 1);
    for (unsigned char c : raw)
      if ((c < 0x20 && c != '\t') || c == 0x7f) return Bad(400, "control character in a header");
    // At most 100 headers are kept; the 101st is refused.
    if (out.headers.size() >= 100) return Bad(431, "too many headers");
    std::string name = Lower(std::string(h.substr(0, colon)));
    std::string value = Trim(std::string(raw));
    if (name == "content-length") {
      // Digits only and at most 18 of them, so stoll cannot overflow; a sign or an empty value is
      // refused.
      if (value.empty() || value.size() > 18 ||
          value.find_first_not_of("0123456789") != std::string::npos)
        return Bad(400, "bad Content-Length");
      long long n = std::stoll(value);
      // contentLength starts negative, so a second Content-Length header is refused even when it
      // repeats the same number.
      if (out.contentLength >= 0)
        return Bad(400, n == out.contentLength ? "repeated Content-Length"
                                               : "conflicting Content-Length");
      out.contentLength = n;
    } else if (name == "transfer-encoding") {
      transferEncoding = true;
    } else if (name == "host") {
      ++hosts;
    } else if (name == "connection") {
      std::string v = Lower(value);
      size_t p = 0;
      // Splits on commas and looks for a close token in any position; for example "keep-alive,
      // Close" sets close.
      while (p <= v.size()) {
        size_t comma = v.find(',', p);
        if (comma == std::string::npos) comma = v.size();
        if (Trim(v.substr(p, comma - p)) == "close") out.close = true;
        p = comma + 1;
      }
    } else if (name == "expect") {
      // Only 100-continue is accepted, in any letter case; any other expectation gets 417.
      if (Lower(value) != "100-continue") return Bad(417, "only Expect: 100-continue");
      out.expectContinue = true;
    }
    out.headers.emplace_back(std::move(name), std::move(value));
  }
  // Any Transfer-Encoding is refused; only the status and reason depend on the other headers and
  // the method.
  if (transferEncoding) {
    if (out.contentLength >= 0) return Bad(400, "Content-Length with Transfer-Encoding");
    if (out.method != "POST" && out.method != "PUT" && out.method != "PATCH")
      return Bad(400, "Transfer-Encoding on a request without a body");
    return Bad(411, "chunked bodies are not taken: send a Content-Length");
  }
  if (hosts > 1) return Bad(400, "repeated Host");
  if (out.minor == 1 && hosts == 0) return Bad(400, "HTTP/1.1 without Host");
  // HTTP/1.0 requests are always answered with the connection closed afterwards.
  if (out.minor == 0) out.close = true;
  // length is what Process erases from its input before reading the body.
  out.length = end + 4;
  return {HeadStatus::Complete, 0, ""};
}

// address holds the raw 4 or 16 address bytes; an IPv4-mapped IPv6 peer is stored as IPv4, so both
// forms share one counter. Other families leave everything empty.
Source SourceOf(const sockaddr* sa) {
  Source s;
  char text[INET6_ADDRSTRLEN] = "";
  if (sa->sa_family == AF_INET) {
    auto* in = reinterpret_cast<const sockaddr_in*>(sa);
    s.address.assign(reinterpret_cast<const char*>(&in->sin_addr), 4);
    inet_ntop(AF_INET, &in->sin_addr, text, sizeof text);
  } else if (sa->sa_family == AF_INET6) {
    auto* in = reinterpret_cast<const sockaddr_in6*>(sa);
    const auto* b = reinterpret_cast<const char*>(&in->sin6_addr);
    if (IN6_IS_ADDR_V4MAPPED(&in->sin6_addr)) {
      s.address.assign(b + 12, 4);
      inet_ntop(AF_INET, b + 12, text, sizeof text);
    } else {
      s.address.assign(b, 16);
      inet_ntop(AF_INET6, &in->sin6_addr, text, sizeof text);
      s.loopback = IN6_IS_ADDR_LOOPBACK(&in->sin6_addr);
    }
  }
  s.text = text;
  if (s.address.size() == 4) {
    // Prefixes group neighbours for the per-prefix limit: the first 3 bytes of IPv4 or the first 8
    // of IPv6, tagged with the family so the two cannot collide.
    s.prefix = "4" + s.address.substr(0, 3);
    s.loopback = (unsigned char)s.address[0] == 127;
  } else if (s.address.size() == 16) {
    s.prefix = "6" + s.address.substr(0, 8);
  }
  return s;
}

const char* StatusText(int status) {
  switch (status) {
    case 100: return "Continue";
    case 200: return "OK";
    case 400: return "Bad Request";
    case 403: return "Forbidden";
    case 404: return "Not Found";
    case 405: return "Method Not Allowed";
    case 408: return "Request Timeout";
    case 409: return "Conflict";
    case 411: return "Length Required";
    case 413: return "Content Too Large";
    case 414: return "URI Too Long";
    case 417: return "Expectation Failed";
    case 422: return "Unprocessable Content";
    case 429: return "Too Many Requests";
    case 431: return "Request Header Fields Too Large";
    case 500: return "Internal Server Error";
    case 501: return "Not Implemented";
    case 503: return "Service Unavailable";
    case 505: return "HTTP Version Not Supported";
    default: return "Unknown";
  }
}

// Answers on their way to the event loop. From the loop's own thread they go to `local`
// without a lock or a wake-up.
struct Mailbox {
  std::mutex mutex;
  // Filled by other threads under mutex; the loop swaps the whole vector out, so one eventfd write
  // covers any number of items.
  std::vector<std::pair<uint64_t, Response>> items;
  int eventFd = -1;
  // Set by Stop under the mutex, after which late answers are dropped instead of written to a
  // closed eventfd.
  bool closed = false;
  std::thread::id loopThread;
  // Touched only by the loop thread, so it needs no lock; a non-empty list makes the loop poll
  // with a zero timeout.
  std::vector<std::pair<uint64_t, Response>> local;
};

// Answers travel by connection id, not pointer, so one that arrives after its connection closed
// finds nothing in Deliver.
void Responder::operator()(Response response) const {
  if (!mailbox_) return;
  if (std::this_thread::get_id() == mailbox_->loopThread) {
    mailbox_->local.emplace_back(connection_, std::move(response));
    return;
  }
  std::lock_guard<std::mutex> lock(mailbox_->mutex);
  if (mailbox_->closed) return;
  // The eventfd is written only when the list goes from empty to not empty; until the loop drains
  // it, later answers ride on that wake.
  bool wake = mailbox_->items.empty();
  mailbox_->items.emplace_back(connection_, std::move(response));
  if (wake) {
    uint64_t one = 1;
    (void)!write(mailbox_->eventFd, &one, sizeof one);
  }
}

struct Server::Conn {
  enum Phase { kHead, kBody, kHandling, kClosing };
  int fd = -1;
  uint64_t id = 0;
  // Index in conns_, kept current by Close's swap-remove.
  size_t slot = 0;
  Source source;
  std::string in, out;
  // Bytes of out already sent; out is compacted only once everything has been sent.
  size_t outOff = 0;
  Phase phase = kHead;
  Request request;
  // Requests dispatched on this connection, compared with maxRequests in Deliver.
  int served = 0;
  bool peerDone = false;   // the peer ended its sending side
  bool shutDown = false;   // our sending side is ended (closing)
  bool dead = false;
  // The epoll events currently registered, so Watch skips epoll_ctl when nothing changes.
  uint32_t watching = 0;
  // since marks the current phase's start (reset again when shutdown begins); headStart marks the
  // first byte of the current head and drives the head deadline.
  Clock::time_point since, lastRead, lastWrite, headStart;
  size_t discarded = 0;    // bytes read and dropped while closing
  // Links in the waiting list, oldest first, used to choose which connection to shed.
  Conn* prev = nullptr;
  Conn* next = nullptr;
  bool waiting = false;
};

// Answers are routed through this map; ids come from nextId_ and are not reused, so a closed
// connection's id finds nothing.
struct Server::IdMap : std::unordered_map<uint64_t, Conn*> {};
// Open-connection counts per address and per prefix; entries are erased when they reach zero.
struct Server::Counts {
  std::unordered_map<std::string, int> address, prefix;
};

// A null observer is replaced by silent_, so the rest of the code calls observer_ without
// checking.
Server::Server(ServerOptions options, Handler handler, Observer* observer)
    : options_(std::move(options)),
      handler_(std::move(handler)),
      observer_(observer ? observer : &silent_),
      mailbox_(std::make_shared<Mailbox>()),
      byId_(std::make_unique<IdMap>()),
      counts_(std::make_unique<Counts>()) {}

Server::~Server() { Stop(0); }

bool Server::Start(std::string& error) {
  sockaddr_storage ss{};
  socklen_t len;
  auto* v4 = reinterpret_cast<sockaddr_in*>(&ss);
  auto* v6 = reinterpret_cast<sockaddr_in6*>(&ss);
  // Only numeric addresses are taken; names are not resolved.
  if (inet_pton(AF_INET, options_.address.c_str(), &v4->sin_addr) == 1) {
    v4->sin_family = AF_INET;
    v4->sin_port = htons(uint16_t(options_.port));
    len = sizeof *v4;
  } else if (inet_pton(AF_INET6, options_.address.c_str(), &v6->sin6_addr) == 1) {
    v6->sin6_family = AF_INET6;
    v6->sin6_port = htons(uint16_t(options_.port));
    len = sizeof *v6;
  } else {
    error = "not a numeric IPv4 or IPv6 address: " + options_.address;
    return false;
  }
  listenFd_ = socket(ss.ss_family, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
  int one = 1;
  if (listenFd_ >= 0) setsockopt(listenFd_, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
  if (listenFd_ < 0 || bind(listenFd_, reinterpret_cast<sockaddr*>(&ss), len) != 0 ||
      listen(listenFd_, options_.backlog) != 0) {
    error = "cannot listen on " + options_.address + " port " + std::to_string(options_.port) +
            ": " + std::strerror(errno);
    if (listenFd_ >= 0) close(listenFd_);
    listenFd_ = -1;
    return false;
  }
  // The bound port is read back, so a requested port of 0 reports the one the system chose.
  len = sizeof ss;
  getsockname(listenFd_, reinterpret_cast<sockaddr*>(&ss), &len);
  port_ = ntohs(ss.ss_family == AF_INET ? v4->sin_port : v6->sin6_port);

  epollFd_ = epoll_create1(EPOLL_CLOEXEC);
  mailbox_->eventFd = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
  // A descriptor held in reserve so that Accept can still take and drop a connection when the
  // process runs out of descriptors.
  spareFd_ = open("/dev/null", O_RDONLY | O_CLOEXEC);
  epoll_event ev{};
  ev.events = EPOLLIN;
  ev.data.ptr = nullptr;  // the listener
  epoll_ctl(epollFd_, EPOLL_CTL_ADD, listenFd_, &ev);
  // Loop tells events apart by this pointer: null for the listener, the mailbox for the eventfd,
  // anything else a Conn.
  ev.data.ptr = mailbox_.get();
  epoll_ctl(epollFd_, EPOLL_CTL_ADD, mailbox_->eventFd, &ev);

  for (int i = 0; i < std::max(1, options_.workers); ++i)
    workers_.emplace_back([this] { WorkerLoop(); });
  lastSweep_ = Clock::now();
  // loopThread is set on the loop thread itself before Loop runs; Responder compares it to choose
  // between local and the locked list.
  loop_ = std::thread([this] {
    mailbox_->loopThread = std::this_thread::get_id();
    Loop();
  });
  return true;
}

void Server::Stop(double grace) {
  // Stop first ends the loop, which drains connections within the grace, then the workers,
  // dropping queued jobs, then closes the mailbox; a second call finds nothing left to join and no
  // descriptor to close.
  if (loop_.joinable()) {
    stopBy_ = Clock::now() + std::chrono::duration_cast<Clock::duration>(
                                 std::chrono::duration<double>(grace));
    stopping_ = true;
    uint64_t one = 1;
    (void)!write(mailbox_->eventFd, &one, sizeof one);
    loop_.join();
  }
  {
    std::lock_guard<std::mutex> lock(workMutex_);
    workersStop_ = true;
    jobs_.clear();
  }
  workReady_.notify_all();
  for (auto& w : workers_) w.join();
  workers_.clear();
  {
    std::lock_guard<std::mutex> lock(mailbox_->mutex);
    mailbox_->closed = true;
    if (mailbox_->eventFd >= 0) close(mailbox_->eventFd);
    mailbox_->eventFd = -1;
  }
  for (int* fd : {&listenFd_, &epollFd_, &spareFd_})
    if (*fd >= 0) close(*fd), *fd = -1;
}

void Server::Work(std::function<void()> job) {
  {
    std::lock_guard<std::mutex> lock(workMutex_);
    // After Stop the job is dropped without running.
    if (workersStop_) return;
    jobs_.push_back(std::move(job));
  }
  workReady_.notify_one();
}

void Server::WorkerLoop() {
  for (;;) {
    std::function<void()> job;
    {
      std::unique_lock<std::mutex> lock(workMutex_);
      workReady_.wait(lock, [&] { return workersStop_ || !jobs_.empty(); });
      // A stopping worker leaves even with jobs queued; Stop clears them.
      if (workersStop_) return;
      job = std::move(jobs_.front());
      jobs_.pop_front();
    }
    job();
  }
}

// Pressure means more than half of maxConnections are open; for example with 1000 allowed, 501
// open connections count.
bool Server::Pressure() const { return size_t(open_.load()) * 2 > size_t(options_.maxConnections); }

void Server::Loop() {
  epoll_event events[256];
  bool stopSeen = false;
  for (;;) {
    if (stopping_ && !stopSeen) {
      // Entered once: the listener leaves the epoll set before it is closed.
      stopSeen = true;
      epoll_ctl(epollFd_, EPOLL_CTL_DEL, listenFd_, nullptr);
      close(listenFd_);
      listenFd_ = -1;
      // Every connection without a request being handled or answered goes now.
      for (size_t i = conns_.size(); i-- > 0;) {
        Conn* c = conns_[i];
        if (c->phase != Conn::kHandling && c->outOff >= c->out.size()) Close(c, "stopping");
      }
    }
    // The loop ends once every connection is gone or the grace period has run out; the rest are
    // closed after it.
    if (stopSeen && (conns_.empty() || Clock::now() >= stopBy_)) break;
    int n = epoll_wait(epollFd_, events, 256,
                       !mailbox_->local.empty() ? 0 : stopSeen ? 10 : 100);
    bool accept = false;
    for (int i = 0; i < n; ++i) {
      void* p = events[i].data.ptr;
      if (p == nullptr) {
        accept = true;  // after the connections' own events: what they sent is read first
      } else if (p == mailbox_.get()) {
        uint64_t count;
        (void)!read(mailbox_->eventFd, &count, sizeof count);
      } else {
        Conn* c = static_cast<Conn*>(p);
        // A connection closed earlier in this batch stays allocated until the end of the pass, so
        // its dead flag can still be read.
        if (!c->dead) OnEvent(c, events[i].events);
      }
    }
    if (accept && listenFd_ >= 0) Accept();
    // Drained every pass, since loop-thread answers reach local without any event.
    DrainMailbox();
    auto now = Clock::now();
    if (now - lastSweep_ >= std::chrono::milliseconds(100)) {
      lastSweep_ = now;
      Sweep();
    }
    // Connections closed in this pass are freed only now: an event later in the same
    // batch may still name one.
    for (Conn* c : deadConns_) delete c;
    deadConns_.clear();
  }
  // Grace expired or nothing left: close what remains, answered or not.
  for (size_t i = conns_.size(); i-- > 0;) Close(conns_[i], "stopping");
  for (Conn* c : deadConns_) delete c;
  deadConns_.clear();
}

void Server::DrainMailbox() {
  // Delivering an answer may dispatch a pipelined request whose handler answers at once into
  // local, so draining repeats, bounded at 1000 rounds per pass.
  for (int round = 0; round < 1000; ++round) {
    std::vector<std::pair<uint64_t, Response>> items;
    {
      std::lock_guard<std::mutex> lock(mailbox_->mutex);
      items.swap(mailbox_->items);
    }
    for (auto& l : mailbox_->local) items.push_back(std::move(l));
    mailbox_->local.clear();
    if (items.empty()) break;
    for (auto& [id, response] : items) Deliver(id, std::move(response));
  }
}

void Server::Accept() {
  // A few at a time: between batches the loop reads what open connections have sent.
  for (int i = 0; i < 32; ++i) {
    sockaddr_storage ss{};
    socklen_t len = sizeof ss;
    int fd = accept4(listenFd_, reinterpret_cast<sockaddr*>(&ss), &len,
                     SOCK_NONBLOCK | SOCK_CLOEXEC);
    if (fd < 0) {
      // These failures concern one connection only; the next is tried.
      if (errno == EINTR || errno == ECONNABORTED) continue;
      if ((errno == EMFILE || errno == ENFILE)) {
        // Out of descriptors: shed the oldest waiting connection, or take the new one
        // with the spare descriptor and drop it.
        if (ShedOldest()) continue;
        if (spareFd_ >= 0) {
          close(spareFd_);
          // Freeing the spare lets accept take the pending connection so it is closed at once and
          // leaves the backlog, which would otherwise keep the level-triggered listener ready.
          int drop = accept(listenFd_, nullptr, nullptr);
          if (drop >= 0) close(drop);
          spareFd_ = open("/dev/null", O_RDONLY | O_CLOEXEC);
          observer_->ConnectionShed("full");
        }
      }
      return;
    }
    Source source = SourceOf(reinterpret_cast<sockaddr*>(&ss));
    auto count = [](const std::unordered_map<std::string, int>& m, const std::string& key) {
      auto it = m.find(key);
      return it == m.end() ? 0 : it->second;
    };
    const char* refuse = nullptr;
    // Per-address, then per-prefix limits come before the total; only the total limit can be met
    // by shedding.
    if (count(counts_->address, source.address) >= options_.perAddress) refuse = "per_address";
    else if (count(counts_->prefix, source.prefix) >= options_.perPrefix) refuse = "per_prefix";
    else if (conns_.size() >= size_t(options_.maxConnections)) {
      // Full: the oldest connection still without a request head makes room.
      if (!ShedOldest()) refuse = "full";
    }
    if (refuse) {
      close(fd);
      observer_->ConnectionShed(refuse);
      continue;
    }
    ++counts_->address[source.address];
    ++counts_->prefix[source.prefix];
    int one = 1;
    setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    Conn* c = new Conn;
    c->fd = fd;
    c->id = nextId_++;
    c->source = std::move(source);
    c->since = c->lastRead = c->lastWrite = Clock::now();
    // slot is the index it is about to take in conns_.
    c->slot = conns_.size();
    conns_.push_back(c);
    (*byId_)[c->id] = c;
    epoll_event ev{};
    ev.events = c->watching = EPOLLIN;
    ev.data.ptr = c;
    epoll_ctl(epollFd_, EPOLL_CTL_ADD, fd, &ev);
    // New connections join the waiting list at its tail until their first head is complete.
    SetWaiting(c, true);
    ++open_;
    observer_->ConnectionOpened();
  }
}

bool Server::ShedOldest() {
  // A waiting connection may have its head in its socket already, unread: read it first,
  // so that a request which has arrived is never the one shed. A few looks at most.
  for (int look = 0; look < 8 && waitHead_; ++look) {
    Conn* c = waitHead_;
    // The list's head is the oldest waiting connection; one past its head phase, or whose peer has
    // finished, is shed without a look.
    if (c->phase != Conn::kHead || c->peerDone) break;
    ReadFrom(c);
    // Reading or parsing can itself close the connection, which also frees a slot.
    if (c->dead) return true;
    Process(c);
    if (c->dead) return true;
    Watch(c);
    if (c->waiting) break;  // still no whole head: it goes
  }
  // false only when no connection is waiting.
  if (!waitHead_) return false;
  Close(waitHead_, "budget");
  return true;
}

// An intrusive doubly linked list: appending at the tail and unlinking from anywhere take constant
// time.
void Server::SetWaiting(Conn* c, bool waiting) {
  if (c->waiting == waiting) return;
  c->waiting = waiting;
  if (waiting) {
    c->prev = waitTail_;
    c->next = nullptr;
    (waitTail_ ? waitTail_->next : waitHead_) = c;
    waitTail_ = c;
  } else {
    (c->prev ? c->prev->next : waitHead_) = c->next;
    (c->next ? c->next->prev : waitTail_) = c->prev;
    c->prev = c->next = nullptr;
  }
}

void Server::Watch(Conn* c) {
  if (c->dead) return;
  bool pending = c->outOff < c->out.size();
  // Reading pauses once in holds maxHead plus maxBody plus one read chunk, letting TCP push back
  // on the peer; a closing connection keeps reading to discard.
  bool read = !c->peerDone &&
              (c->phase == Conn::kClosing ||
               c->in.size() < options_.maxHead + options_.maxBody + kReadChunk);
  // want can be 0; epoll still reports errors and hangups for the registration.
  uint32_t want = (read ? uint32_t(EPOLLIN) : 0u) | (pending ? uint32_t(EPOLLOUT) : 0u);
  if (want == c->watching) return;
  c->watching = want;
  epoll_event ev{};
  ev.events = want;
  ev.data.ptr = c;
  epoll_ctl(epollFd_, EPOLL_CTL_MOD, c->fd, &ev);
}

void Server::OnEvent(Conn* c, uint32_t events) {
  // A reset, or both directions ended: nothing more can be read or written.
  if (events & (EPOLLERR | EPOLLHUP)) return Close(c);
  if (events & EPOLLOUT) {
    Flush(c);
    if (c->dead) return;
  }
  if (events & EPOLLIN) {
    ReadFrom(c);
    if (c->dead) return;
  }
  // During kHandling input only accumulates; the next head is parsed when the answer is delivered.
  if (c->phase == Conn::kHead || c->phase == Conn::kBody) Process(c);
  if (!c->dead) Watch(c);
}

void Server::ReadFrom(Conn* c) {
  char buf[kReadChunk];
  // At most four reads per event, so one busy peer cannot hold the loop; level-triggered epoll
  // reports the rest on the next pass.
  for (int round = 0; round < 4 && !c->peerDone; ++round) {
    ssize_t n = recv(c->fd, buf, sizeof buf, 0);
    if (n > 0) {
      c->lastRead = Clock::now();
      if (c->phase == Conn::kClosing) {
        c->discarded += size_t(n);
        // Discarded bytes beyond 4 MiB end the wait for the peer's close.
        if (c->discarded > (4u << 20)) return Close(c);
        continue;
      }
      // The head deadline starts at the first byte of a head, not at the connection's start.
      if (c->phase == Conn::kHead && c->in.empty()) c->headStart = c->lastRead;
      c->in.append(buf, size_t(n));
      if (c->in.size() >= options_.maxHead + options_.maxBody + kReadChunk) break;
      // A short read usually means the socket buffer is empty, saving a recv that would only
      // return EAGAIN.
      if (size_t(n) < sizeof buf) break;
    } else if (n == 0) {
      // n == 0 is the peer's end of sending; no more reads follow.
      c->peerDone = true;
    } else {
      if (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR) break;
      return Close(c);
    }
  }
  // Once closing and the peer has ended too, nothing is left to wait for.
  if (c->phase == Conn::kClosing && c->peerDone) return Close(c);
}

void Server::Process(Conn* c) {
  // One request per call: after Dispatch it returns, and pipelined bytes stay in in until Deliver
  // calls Process again.
  while (!c->dead) {
    if (c->phase == Conn::kHead) {
      if (stopping_) {
        if (c->outOff >= c->out.size()) Close(c, "stopping");
        return;  // no new request is taken once stopping
      }
      // More than kOutCap unsent bytes pause parsing, so a pipelining peer that reads nothing
      // cannot make answers pile up without bound.
      if (c->outOff < c->out.size() && c->out.size() - c->outOff > kOutCap) return;
      if (c->in.empty()) {
        if (c->peerDone && c->outOff >= c->out.size()) Close(c);
        return;
      }
      // Parsing restarts from the beginning of in on every call until the head is complete.
      HeadResult r = ReadHead(c->in.data(), c->in.size(), options_.maxHead, c->request.head);
      if (r.status == HeadStatus::Bad) return Refuse(c, r.code, r.why);
      if (r.status == HeadStatus::Incomplete) {
        if (c->peerDone) Refuse(c, 400, "incomplete request head");
        return;
      }
      // With a whole head the connection is no longer a shedding candidate.
      SetWaiting(c, false);
      c->in.erase(0, c->request.head.length);
      long long length = c->request.head.contentLength;
      // A request without Content-Length keeps a negative length, passes this check and is read
      // with an empty body.
      if (length > (long long)options_.maxBody) return Refuse(c, 413, "request body too large");
      c->phase = Conn::kBody;
      c->since = Clock::now();
      // 100 Continue is sent only when a body is due and not all of it has arrived yet.
      if (c->request.head.expectContinue && length > 0 && c->in.size() < size_t(length)) {
        c->out += "HTTP/1.1 100 Continue\r\n\r\n";
        Flush(c);
        if (c->dead) return;
      }
    }
    if (c->phase == Conn::kBody) {
      size_t need = size_t(std::max(0LL, c->request.head.contentLength));
      if (c->in.size() < need) {
        if (c->peerDone) Refuse(c, 400, "incomplete request body");
        return;
      }
      // Bytes after the body are kept in in as the start of the next pipelined request.
      c->request.body.assign(c->in, 0, need);
      c->in.erase(0, need);
      Dispatch(c);
    }
    return;  // the next request is read once this one is answered
  }
}

// The handler may answer at once on the loop thread or later from any thread; request stays in the
// Conn because Deliver and the observer read it.
void Server::Dispatch(Conn* c) {
  c->phase = Conn::kHandling;
  ++c->served;
  c->request.source = c->source;
  Responder respond;
  respond.mailbox_ = mailbox_;
  respond.connection_ = c->id;
  handler_(c->request, respond);
}

void Server::Deliver(uint64_t id, Response response) {
  auto it = byId_->find(id);
  if (it == byId_->end()) return;
  Conn* c = it->second;
  // Answers for closed connections, or for ones not awaiting an answer, are dropped.
  if (c->dead || c->phase != Conn::kHandling) return;
  // Closing follows when the answer or request asks for it, when maxRequests is reached, or while
  // stopping.
  bool close = response.close || c->request.head.close || c->served >= options_.maxRequests ||
               stopping_;
  observer_->Answered(c->request, response.status);
  // HEAD answers keep the body's Content-Length but carry no body.
  Queue(c, response, c->request.head.method == "HEAD", close);
  c->request = Request();
  if (close) {
    StartClosing(c);
    return;
  }
  c->phase = Conn::kHead;
  c->since = c->lastRead = Clock::now();
  // Already-buffered pipelined bytes start the next head's deadline now.
  if (!c->in.empty()) c->headStart = c->since;
  Flush(c);
  if (c->dead) return;
  Process(c);
  if (!c->dead) Watch(c);
}

// Every refusal closes the connection; the body is the reason text with a newline, and no-store
// keeps it from being cached.
void Server::Refuse(Conn* c, int status, const char* why) {
  observer_->Refused(status);
  Response r;
  r.status = status;
  r.body = std::string(why) + "\n";
  r.headers.emplace_back("Cache-Control", "no-store");
  Queue(c, r, false, true);
  StartClosing(c);
}

void Server::Queue(Conn* c, const Response& response, bool headOnly, bool close) {
  // The Date text is cached per thread and rebuilt at most once a second.
  static thread_local time_t dateOf = 0;
  static thread_local char date[64];
  time_t now = time(nullptr);
  if (now != dateOf) {
    struct tm tm {};
    gmtime_r(&now, &tm);
    std::strftime(date, sizeof date, "%a, %d %b %Y %H:%M:%S GMT", &tm);
    dateOf = now;
  }
  std::string& o = c->out;
  // When everything earlier has been sent, the buffer is reset so it does not keep growing.
  if (c->outOff >= o.size()) {
    o.clear();
    c->outOff = 0;
  }
  o += "HTTP/1.1 ";
  o += std::to_string(response.status);
  o += ' ';
  o += StatusText(response.status);
  o += "\r\nDate: ";
  o += date;
  o += "\r\nContent-Type: ";
  o += response.contentType;
  o += "\r\nContent-Length: ";
  o += std::to_string(response.body.size());
  o += "\r\n";
  for (auto& [name, value] : response.headers) {
    o += name;
    o += ": ";
    o += value;
    o += "\r\n";
  }
  // Connection: close is the only connection header written; keeping the connection is left
  // implicit.
  if (close) o += "Connection: close\r\n";
  o += "\r\n";
  if (!headOnly) o += response.body;
}

// Input is dropped, queued output still goes out, and Flush then ends our sending side; Sweep's
// linger ends the rest.
void Server::StartClosing(Conn* c) {
  SetWaiting(c, false);
  c->phase = Conn::kClosing;
  c->since = Clock::now();
  c->in.clear();
  Flush(c);
  if (!c->dead) Watch(c);
}

void Server::Flush(Conn* c) {
  while (c->outOff < c->out.size()) {
    // MSG_NOSIGNAL turns a write to a closed peer into an error instead of SIGPIPE; a zero return
    // or any other error closes the connection.
    ssize_t n = send(c->fd, c->out.data() + c->outOff, c->out.size() - c->outOff, MSG_NOSIGNAL);
    if (n > 0) {
      c->outOff += size_t(n);
      c->lastWrite = Clock::now();
      continue;
    }
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) break;
    if (n < 0 && errno == EINTR) continue;
    return Close(c);
  }
  bool pending = c->outOff < c->out.size();
  if (!pending) {
    c->out.clear();
    c->outOff = 0;
    if (c->phase == Conn::kClosing && !c->shutDown) {
      // Our side ends; what the peer still sends is read and dropped for a moment, so
      // that a close with unread bytes does not turn into a reset that eats the answer.
      shutdown(c->fd, SHUT_WR);
      c->shutDown = true;
      c->since = Clock::now();
      if (c->peerDone) return Close(c);
    }
  }
  // An answered peer that has ended its side and sent nothing more is done; so is every
  // answered connection once the server is stopping.
  if (!pending && c->phase == Conn::kHead && ((c->peerDone && c->in.empty()) || stopping_))
    return Close(c);
  // Back among the waiting connections, at the tail (newest), once nothing is owed.
  SetWaiting(c, !pending && (c->phase == Conn::kHead || c->phase == Conn::kClosing));
}

// Removal swaps the last connection into this one's slot, so conns_ order changes; address and
// prefix counts drop and vanish at zero.
void Server::Close(Conn* c, const char* shedReason) {
  if (c->dead) return;
  c->dead = true;
  SetWaiting(c, false);
  // Out of the epoll set before the close: a verifier child between its fork and its exec
  // holds a copy of the socket, and epoll would go on reporting it with a freed pointer.
  epoll_ctl(epollFd_, EPOLL_CTL_DEL, c->fd, nullptr);
  close(c->fd);
  Conn* last = conns_.back();
  conns_[c->slot] = last;
  last->slot = c->slot;
  conns_.pop_back();
  byId_->erase(c->id);
  auto a = counts_->address.find(c->source.address);
  if (a != counts_->address.end() && --a->second <= 0) counts_->address.erase(a);
  auto p = counts_->prefix.find(c->source.prefix);
  if (p != counts_->prefix.end() && --p->second <= 0) counts_->prefix.erase(p);
  --open_;
  observer_->ConnectionClosed();
  if (shedReason) observer_->ConnectionShed(shedReason);
  deadConns_.push_back(c);  // freed at the end of this loop pass
}

// Run every 100 ms from Loop. Under pressure the idle and head limits shrink to pressureTimeout
// and closing lingers 0.5 s instead of 2 s; the body deadline does not shrink.
void Server::Sweep() {
  auto now = Clock::now();
  bool pressure = Pressure();
  auto seconds = [](double s) {
    return std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(s));
  };
  auto idle = seconds(pressure ? std::min(options_.pressureTimeout, options_.idleTimeout)
                               : options_.idleTimeout);
  auto head = seconds(pressure ? std::min(options_.pressureTimeout, options_.requestTimeout)
                               : options_.requestTimeout);
  auto request = seconds(options_.requestTimeout);
  auto linger = seconds(pressure ? 0.5 : 2.0);
  for (size_t i = conns_.size(); i-- > 0;) {
    // Refuse may close the connection, moving the last one into this slot; the bound check covers
    // the list having shrunk below i.
    if (i >= conns_.size()) continue;
    Conn* c = conns_[i];
    bool pending = c->outOff < c->out.size();
    // Measured from the last successful send, so a slow reader that keeps taking bytes is kept.
    if (pending && now - c->lastWrite > seconds(options_.idleTimeout)) {
      Close(c, "idle");  // the peer does not read its answers
      continue;
    }
    switch (c->phase) {
      case Conn::kHead:
        // While an answer is still being written only the check above applies.
        if (pending) break;
        if (c->in.empty()) {
          // Idle time counts from the later of the phase start and the last read.
          if (now - std::max(c->since, c->lastRead) > idle) Close(c, "idle");
        } else if (now - c->headStart > head || now - c->lastRead > idle) {
          observer_->ConnectionShed("head_deadline");
          Refuse(c, 408, "request too slow");
        }
        break;
      case Conn::kBody:
        // The body deadline counts from when the head completed, and idle reads also end it.
        if (now - c->since > request || now - c->lastRead > idle) Refuse(c, 408, "request too slow");
        break;
      // A request in a handler has no deadline here.
      case Conn::kHandling:
        break;
      case Conn::kClosing:
        // Closing connections get a short linger, after which they are closed whatever remains.
        if (now - c->since > linger) Close(c);
        break;
    }
  }
}

}  // namespace scores::http
