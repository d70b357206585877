// hatchwarden-scores: the game's online score service. Parses the options, opens the
// store and proves it usable, serves until SIGINT or SIGTERM.
#include <sys/resource.h>
#include <unistd.h>

#include <cerrno>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "server/service.h"
#include "server/store.h"

namespace {

// Printed whole to stdout by --help or -h, after which the program exits with status 0. The
// defaults it states are plain text, not read from the code, so changing a default or an option's
// range below means editing this text too.
constexpr const char* kUsage =
    "Usage: hatchwarden-scores [OPTION]...\n"
    "The online score service of Hatchwarden: keeps each player's best score per game type\n"
    "and answers the game with the top five. GET / shows the boards as a web page,\n"
    "GET /metrics the service's counters (Prometheus text format). POST /replays takes a\n"
    "game's replay, re-simulates it and marks the board entry it reproduces verified;\n"
    "GET /replays/ID gives it back.\n"
    "\n"
    "  --listen ADDRESS:PORT   where to listen (default 127.0.0.1:8617; IPv6 as [::1]:8617;\n"
    "                          port 0 picks a free one)\n"
    "  --database DB           an SQLite file (default hatchwarden-scores.sqlite in the\n"
    "                          working folder), or PostgreSQL: a postgresql:// URI or\n"
    "                          pg: followed by a libpq connection string\n"
    "  --game NUMBER           the game's number (default 617)\n"
    "  --phrase TEXT           the game's scramble key phrase (default this game's)\n"
    "  --threads N             worker threads and database connections (default 4)\n"
    "  --max-connections N     the connection budget: open connections at most (default\n"
    "                          8192; the descriptor limit is raised to match). When it is\n"
    "                          full, the oldest connection still waiting for a request\n"
    "                          head is closed to admit a new one\n"
    "  --per-address-connections N\n"
    "                          open connections from one address at most (default 32)\n"
    "  --per-prefix-connections N\n"
    "                          open connections from one /24 (IPv4) or /64 (IPv6) at most\n"
    "                          (default 256)\n"
    "  --rate R                requests per second one address (IPv6: one /64) may send;\n"
    "                          0 for no limit (default 10)\n"
    "  --burst N               requests one address may send at once (default 40)\n"
    "  --idle-timeout S        seconds a connection may wait silent for its next request\n"
    "                          (default 10)\n"
    "  --request-timeout S     seconds a request head, then its body, may take to arrive\n"
    "                          (default 15)\n"
    "  --pressure-timeout S    both timeouts above once more than half the connection\n"
    "                          budget is in use (default 2)\n"
    "  --max-requests N        requests on one keep-alive connection (default 1000)\n"
    "  --batch-window MS       milliseconds accepted scores gather before their batch is\n"
    "                          committed, in one transaction with one sync (default 1)\n"
    "  --batch-max N           scores in one batch at most (default 128)\n"
    "  --page-cache S          seconds the board page is reused while no score is stored;\n"
    "                          0 reads the boards for every request (default 1)\n"
    "  --metrics WHO           who may read GET /metrics: loopback (default), any, or none\n"
    "  --verifier PATH         the replay verifier (default hatchwarden-verify beside this\n"
    "                          program); \"none\" refuses replay uploads with 503\n"
    "  --verifiers N           replays verified at once, each in its own process (default 1)\n"
    "  --verify-queue N        replays waiting for a verifier at most; more get 503\n"
    "                          (default 16)\n"
    "  --verify-cpu S          CPU seconds one verification may use (default 10)\n"
    "  --verify-memory MB      memory one verification may use (default 512)\n"
    "  --verify-time S         seconds after which a verification is killed (default 20)\n"
    "  --verify-ticks N        game ticks a replay may claim, 60 a second; longer ones are\n"
    "                          refused (default 216000, an hour)\n"
    "  --replay-rate R         replay uploads per second one /24 (IPv4) or /64 (IPv6) may\n"
    "                          send; 0 for no limit (default 0.2)\n"
    "  --replay-burst N        replay uploads one such network may send at once (default 10)\n"
    "  --verified-only         the boards (page and game) show only scores a replay verified\n"
    "  --help                  show this text and exit\n"
    "\n"
    "Proves the database usable before listening (it exits with status 1 and the\n"
    "database's reason otherwise), then prints \"listening on ADDRESS:PORT\". Stops on\n"
    "SIGINT or SIGTERM within a second, after answering the requests being handled.\n";

// The descriptor limit raised to what the connection budget needs; a budget the hard limit
// cannot hold is lowered to fit.
void RaiseDescriptorLimit(int& maxConnections) {
  // Descriptors kept beyond the connection budget for everything that is not a client connection;
  // also the margin used when the budget has to be lowered.
  constexpr rlim_t kSpare = 128;  // the listener, the database, the logs
  rlimit limit{};
  // If the limit cannot be read, the budget is left as asked, with no message.
  if (getrlimit(RLIMIT_NOFILE, &limit) != 0) return;
  // With the default budget of 8192 this asks for 8320 descriptors.
  rlim_t want = rlim_t(maxConnections) + kSpare;
  if (limit.rlim_cur < want) {
    rlimit raised = limit;
    // The soft limit can rise only up to the hard one: soft 1024, hard 4096 and want 8320 give
    // 4096. An unlimited hard limit takes `want` exactly.
    raised.rlim_cur = limit.rlim_max == RLIM_INFINITY ? want : std::min(want, limit.rlim_max);
    // `limit` changes only when setrlimit succeeds, so the check below always sees the limit
    // actually in force.
    if (raised.rlim_cur > limit.rlim_cur && setrlimit(RLIMIT_NOFILE, &raised) == 0) limit = raised;
  }
  // Still short of what the budget needs: the budget shrinks to fit rather than letting accept
  // fail for lack of descriptors.
  if (limit.rlim_cur != RLIM_INFINITY && limit.rlim_cur < want) {
    // A soft limit of 4096 gives a budget of 3968. A limit of 256 or less keeps half for other
    // uses: 200 gives 100.
    int fits = limit.rlim_cur > kSpare * 2 ? int(limit.rlim_cur - kSpare) : int(limit.rlim_cur / 2);
    std::fprintf(stderr,
                 "hatchwarden-scores: the descriptor limit is %llu: the connection budget is %d,"
                 " not %d\n",
                 (unsigned long long)limit.rlim_cur, fits, maxConnections);
    // Written back through the reference, so the service later starts with the lowered budget.
    maxConnections = fits;
  }
}

// Resolves the running executable through /proc/self/exe and swaps its last path part for `name`:
// /opt/hw/hatchwarden-scores gives /opt/hw/hatchwarden-verify. readlink writes no terminating NUL,
// so the string is built from its count. On failure the bare name is returned, which access() then
// looks up relative to the working folder.
std::string BesideThisProgram(const char* name) {
  char self[4096];
  ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
  if (n <= 0) return name;
  std::string path(self, size_t(n));
  return path.substr(0, path.rfind('/') + 1) + name;
}

// Splits at the last colon so IPv6 addresses keep their own colons, then strips one pair of
// brackets: "[::1]:8617" gives "::1" and 8617. "host:" and ":8617" are refused, as is a port with
// trailing characters or outside 0..65535.
bool ParseListen(const std::string& text, std::string& address, int& port) {
  size_t colon = text.rfind(':');
  if (colon == std::string::npos || colon + 1 == text.size()) return false;
  address = text.substr(0, colon);
  if (address.size() >= 2 && address.front() == '[' && address.back() == ']')
    address = address.substr(1, address.size() - 2);
  char* end;
  long p = std::strtol(text.c_str() + colon + 1, &end, 10);
  if (*end || p < 0 || p > 65535) return false;
  port = int(p);
  return !address.empty();
}

// Accepts only a string that is wholly a number within [low, high], ends inclusive. An empty
// string fails through the first test, and NaN fails both comparisons. Callers truncate to int, so
// "--threads 2.9" gives 2.
bool ParseNumber(const char* text, double low, double high, double& out) {
  char* end;
  out = std::strtod(text, &end);
  return *text && !*end && out >= low && out <= high;
}

}  // namespace

int main(int argc, char** argv) {
  scores::ServiceOptions options;
  std::string database = "hatchwarden-scores.sqlite";
  std::string verifier;
  bool verifiedOnly = false;
  // Every option other than --help, -h and --verified-only takes the next argument as its value. A
  // repeated option overrides the earlier one.
  for (int i = 1; i < argc; ++i) {
    std::string arg = argv[i];
    if (arg == "--help" || arg == "-h") {
      std::fputs(kUsage, stdout);
      return 0;
    }
    if (arg == "--verified-only") {
      verifiedOnly = true;
      continue;
    }
    // Covers both a valued option given last and an unknown word given last. Status 2 marks a
    // usage error, 1 a failure to start.
    if (i + 1 >= argc) {
      std::fprintf(stderr, "hatchwarden-scores: unknown option or missing value: %s\n%s",
                   arg.c_str(), "Try --help.\n");
      return 2;
    }
    // The value is taken even when it looks like an option: "--database --game" makes "--game" the
    // database.
    const char* value = argv[++i];
    double n = 0;
    bool ok = true;
    // Each branch uses a comma expression, so the field is assigned even when `ok` is false. The
    // program then exits below, before the value can be used.
    if (arg == "--listen") ok = ParseListen(value, options.address, options.port);
    else if (arg == "--database") database = value, ok = *value != 0;
    else if (arg == "--game") ok = ParseNumber(value, 1, 9999, n), options.game = int(n);
    else if (arg == "--phrase") options.phrase = value, ok = *value != 0;
    else if (arg == "--threads") ok = ParseNumber(value, 1, 64, n), options.threads = int(n);
    else if (arg == "--max-connections")
      ok = ParseNumber(value, 1, 1000000, n), options.maxConnections = int(n);
    else if (arg == "--per-address-connections")
      ok = ParseNumber(value, 1, 1000000, n), options.perAddressConnections = int(n);
    else if (arg == "--per-prefix-connections")
      ok = ParseNumber(value, 1, 1000000, n), options.perPrefixConnections = int(n);
    else if (arg == "--rate") ok = ParseNumber(value, 0, 1e9, n), options.rate = n;
    else if (arg == "--burst") ok = ParseNumber(value, 1, 1e9, n), options.burst = int(n);
    else if (arg == "--idle-timeout")
      ok = ParseNumber(value, 0.1, 3600, n), options.idleTimeout = n;
    else if (arg == "--request-timeout")
      ok = ParseNumber(value, 0.1, 3600, n), options.requestTimeout = n;
    else if (arg == "--pressure-timeout")
      ok = ParseNumber(value, 0.1, 3600, n), options.pressureTimeout = n;
    else if (arg == "--max-requests")
      ok = ParseNumber(value, 1, 1e9, n), options.maxRequests = int(n);
    else if (arg == "--batch-window")
      ok = ParseNumber(value, 0, 1000, n), options.batchWindow = n / 1000;
    else if (arg == "--batch-max") ok = ParseNumber(value, 1, 100000, n), options.batchMax = int(n);
    else if (arg == "--page-cache") ok = ParseNumber(value, 0, 3600, n), options.pageCache = n;
    else if (arg == "--verifier") verifier = value, ok = *value != 0;
    else if (arg == "--verifiers")
      ok = ParseNumber(value, 1, 64, n), options.verifier.workers = int(n);
    else if (arg == "--verify-queue")
      ok = ParseNumber(value, 0, 100000, n), options.verifier.queue = int(n);
    else if (arg == "--verify-cpu")
      ok = ParseNumber(value, 1, 3600, n), options.verifier.cpuSeconds = n;
    else if (arg == "--verify-memory")
      ok = ParseNumber(value, 16, 65536, n), options.verifier.memoryMb = int(n);
    else if (arg == "--verify-time")
      ok = ParseNumber(value, 0.1, 3600, n), options.verifier.wallSeconds = n;
    else if (arg == "--verify-ticks")
      ok = ParseNumber(value, 1, 864000, n), options.verifier.maxTicks = int(n);
    else if (arg == "--replay-rate") ok = ParseNumber(value, 0, 1e9, n), options.replayRate = n;
    else if (arg == "--replay-burst")
      ok = ParseNumber(value, 1, 1e9, n), options.replayBurst = int(n);
    else if (arg == "--metrics") {
      // An unknown word falls through to Loopback in the assignment, but `ok` is false, so the
      // program exits with status 2.
      std::string who = value;
      ok = who == "loopback" || who == "any" || who == "none";
      options.metrics = who == "any"    ? scores::MetricsAccess::Anyone
                        : who == "none" ? scores::MetricsAccess::Nobody
                                        : scores::MetricsAccess::Loopback;
    }
    else {
      // Reached only when the unknown option has a following argument; that argument was already
      // consumed as its value.
      std::fprintf(stderr, "hatchwarden-scores: unknown option: %s\nTry --help.\n", arg.c_str());
      return 2;
    }
    if (!ok) {
      std::fprintf(stderr, "hatchwarden-scores: bad value for %s: %s\n", arg.c_str(), value);
      return 2;
    }
  }

  // Block the stop signals before any thread starts, so only sigwait below sees them.
  sigset_t stop;
  sigemptyset(&stop);
  sigaddset(&stop, SIGINT);
  sigaddset(&stop, SIGTERM);
  // Threads created after this inherit the mask, which is why it comes before OpenStore and
  // service.Start start any.
  pthread_sigmask(SIG_BLOCK, &stop, nullptr);
  // A write to a peer that has closed then fails with EPIPE instead of ending the process.
  std::signal(SIGPIPE, SIG_IGN);

  // Must run before the service copies the options, so the server gets any lowered budget.
  RaiseDescriptorLimit(options.maxConnections);
  // Empty only when --verifier was not given.
  if (verifier.empty()) verifier = BesideThisProgram("hatchwarden-verify");
  if (verifier != "none") {
    // Checks that the path is executable at start, so a wrong path fails here with the system's
    // reason rather than on the first upload. With "none", options.verifier.path stays unset.
    if (access(verifier.c_str(), X_OK) != 0) {
      std::fprintf(stderr, "hatchwarden-scores: the replay verifier %s cannot be run: %s\n",
                   verifier.c_str(), std::strerror(errno));
      return 1;
    }
    options.verifier.path = verifier;
  }
  std::string error;
  // Before listening: a store that cannot take a score stops the start here, with its
  // own reason.
  // One connection per worker thread, and one for the committer.
  auto store = scores::OpenStore(database, options.threads + 1, error);
  if (!store) {
    std::fprintf(stderr, "hatchwarden-scores: %s\n", error.c_str());
    return 1;
  }
  // Applied to the store after it is opened, not through the service options.
  store->verifiedOnly = verifiedOnly;
  scores::ScoreService service(options, *store);
  if (!service.Start(error)) {
    std::fprintf(stderr, "hatchwarden-scores: %s\n", error.c_str());
    return 1;
  }
  bool v6 = options.address.find(':') != std::string::npos;
  std::printf("listening on %s%s%s:%d (%s)\n", v6 ? "[" : "", options.address.c_str(),
              v6 ? "]" : "", service.Port(), store->Kind());
  // Flushed at once, because stdout is fully buffered when it is a pipe and a supervising process
  // waits for this line.
  std::fflush(stdout);
  int sig = 0;
  // The main thread sleeps here until SIGINT or SIGTERM arrives. Which of the two came is not
  // used.
  sigwait(&stop, &sig);
  // After Stop, returning destroys `service` before `store`, since it was declared after it.
  service.Stop();
  return 0;
}
