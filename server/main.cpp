// hatchwarden-scores: the game's online score service. Parses the options, opens the
// store, serves until SIGINT or SIGTERM.
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "server/service.h"
#include "server/store.h"

namespace {

constexpr const char* kUsage =
    "Usage: hatchwarden-scores [OPTION]...\n"
    "The online score service of Hatchwarden: keeps each player's best score per game type\n"
    "and answers the game with the top five. GET / shows the boards as a web page.\n"
    "\n"
    "  --listen ADDRESS:PORT   where to listen (default 127.0.0.1:8617; IPv6 as [::1]:8617;\n"
    "                          port 0 picks a free one)\n"
    "  --database DB           an SQLite file (default hatchwarden-scores.sqlite in the\n"
    "                          working folder), or PostgreSQL: a postgresql:// URI or\n"
    "                          pg: followed by a libpq connection string\n"
    "  --game NUMBER           the game's number (default 617)\n"
    "  --phrase TEXT           the game's scramble key phrase (default this game's)\n"
    "  --threads N             request threads and database connections (default 4)\n"
    "  --max-connections N     open connections at most (default 256)\n"
    "  --per-address-connections N\n"
    "                          open connections from one address at most (default 32)\n"
    "  --rate R                requests per second one address may send; 0 for no limit\n"
    "                          (default 10)\n"
    "  --burst N               requests one address may send at once (default 40)\n"
    "  --idle-timeout S        seconds a silent connection is kept (default 10)\n"
    "  --request-timeout S     seconds a whole request may take to arrive (default 15)\n"
    "  --help                  show this text and exit\n"
    "\n"
    "Prints \"listening on ADDRESS:PORT\" once ready. Stops on SIGINT or SIGTERM.\n";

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

bool ParseNumber(const char* text, double low, double high, double& out) {
  char* end;
  out = std::strtod(text, &end);
  return *text && !*end && out >= low && out <= high;
}

}  // namespace

int main(int argc, char** argv) {
  scores::ServiceOptions options;
  std::string database = "hatchwarden-scores.sqlite";
  for (int i = 1; i < argc; ++i) {
    std::string arg = argv[i];
    if (arg == "--help" || arg == "-h") {
      std::fputs(kUsage, stdout);
      return 0;
    }
    if (i + 1 >= argc) {
      std::fprintf(stderr, "hatchwarden-scores: unknown option or missing value: %s\n%s",
                   arg.c_str(), "Try --help.\n");
      return 2;
    }
    const char* value = argv[++i];
    double n = 0;
    bool ok = true;
    if (arg == "--listen") ok = ParseListen(value, options.address, options.port);
    else if (arg == "--database") database = value, ok = *value != 0;
    else if (arg == "--game") ok = ParseNumber(value, 1, 9999, n), options.game = int(n);
    else if (arg == "--phrase") options.phrase = value, ok = *value != 0;
    else if (arg == "--threads") ok = ParseNumber(value, 1, 64, n), options.threads = int(n);
    else if (arg == "--max-connections")
      ok = ParseNumber(value, 1, 100000, n), options.maxConnections = int(n);
    else if (arg == "--per-address-connections")
      ok = ParseNumber(value, 1, 100000, n), options.perAddressConnections = int(n);
    else if (arg == "--rate") ok = ParseNumber(value, 0, 1e9, n), options.rate = n;
    else if (arg == "--burst") ok = ParseNumber(value, 1, 1e9, n), options.burst = int(n);
    else if (arg == "--idle-timeout")
      ok = ParseNumber(value, 1, 3600, n), options.idleTimeout = int(n);
    else if (arg == "--request-timeout")
      ok = ParseNumber(value, 1, 3600, n), options.requestTimeout = int(n);
    else {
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
  pthread_sigmask(SIG_BLOCK, &stop, nullptr);
  std::signal(SIGPIPE, SIG_IGN);

  std::string error;
  auto store = scores::OpenStore(database, options.threads, error);
  if (!store) {
    std::fprintf(stderr, "hatchwarden-scores: %s\n", error.c_str());
    return 1;
  }
  scores::ScoreService service(options, *store);
  if (!service.Start(error)) {
    std::fprintf(stderr, "hatchwarden-scores: %s\n", error.c_str());
    return 1;
  }
  bool v6 = options.address.find(':') != std::string::npos;
  std::printf("listening on %s%s%s:%d (%s)\n", v6 ? "[" : "", options.address.c_str(),
              v6 ? "]" : "", service.Port(), store->Kind());
  std::fflush(stdout);
  int sig = 0;
  sigwait(&stop, &sig);
  service.Stop();
  return 0;
}
