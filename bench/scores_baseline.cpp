// Keep-alive baseline for the score service's board reads: the service's own HTTP front
// end (server/http.h) with the same thread settings, answering every request at once with
// a fixed page of the given size, as a trivial server on that library would. The service's
// board page is measured against it (bench/scores_load.sh).
//
//   scores_baseline PORT BODY_BYTES [THREADS]
//
// Listens on 127.0.0.1:PORT (0: any free port; prints "listening on 127.0.0.1:PORT") until
// SIGINT or SIGTERM.
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "server/http.h"

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: scores_baseline PORT BODY_BYTES [THREADS]\n");
    return 2;
  }
  sigset_t stop;
  sigemptyset(&stop);
  sigaddset(&stop, SIGINT);
  sigaddset(&stop, SIGTERM);
  pthread_sigmask(SIG_BLOCK, &stop, nullptr);
  std::signal(SIGPIPE, SIG_IGN);

  scores::http::ServerOptions options;
  options.port = std::atoi(argv[1]);
  options.workers = argc > 3 ? std::atoi(argv[3]) : 4;
  options.perAddress = options.perPrefix = 100000;
  std::string body(size_t(std::atol(argv[2])), 'x');
  scores::http::Server server(options, [&](scores::http::Request&, scores::http::Responder respond) {
    scores::http::Response r;
    r.contentType = "text/html; charset=utf-8";
    r.body = body;
    r.headers.emplace_back("Cache-Control", "no-store");
    respond(std::move(r));
  });
  std::string error;
  if (!server.Start(error)) {
    std::fprintf(stderr, "scores_baseline: %s\n", error.c_str());
    return 1;
  }
  std::printf("listening on 127.0.0.1:%d\n", server.Port());
  std::fflush(stdout);
  int sig = 0;
  sigwait(&stop, &sig);
  server.Stop(0.5);
  return 0;
}
