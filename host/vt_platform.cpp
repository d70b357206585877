#include "host/vt_platform.h"

#include <cerrno>
#include <csignal>
#include <ctime>
#include <sys/wait.h>
#include <unistd.h>

std::string vtExecutablePath() {
  char buf[4096];
  ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
  if (n <= 0) return std::string();
  return std::string(buf, size_t(n));
}

bool vtOpenUrl(const std::string& url) {
  // The address goes to the opener as one argument; no shell ever sees it.
  // A leading "-" would read as an option, so such an address is refused.
  if (url.empty() || url[0] == '-') return false;
  // Double fork: the opener is adopted by init, so nothing is left to reap here and no
  // process-wide signal setting changes.
  const char* argv[] = {"xdg-open", url.c_str(), nullptr};
  pid_t child = fork();
  if (child < 0) return false;
  if (child == 0) {
    pid_t grandchild = fork();
    if (grandchild == 0) {
      execvp("xdg-open", const_cast<char* const*>(argv));
      _exit(127);
    }
    _exit(grandchild < 0 ? 1 : 0);
  }
  int status = 0;
  while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
  }
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

void vtSleepMs(int ms) {
  if (ms <= 0) return;
  timespec req{ms / 1000, long(ms % 1000) * 1000000L};
  while (nanosleep(&req, &req) != 0 && errno == EINTR) {
  }
}
