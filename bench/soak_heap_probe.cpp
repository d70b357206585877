// Preloaded into the real game by bench/soak_game.sh, so that its soak samples the bytes in
// use on the heap (glibc's mallinfo2, over every arena) as the simulated soak does, rather
// than only the resident pages of the heap mapping, which also count what was freed but not
// given back. A thread of its own answers each request: a line written to the FIFO named by
// SOAK_HEAP_PROBE is answered with the kilobytes in use on the FIFO of that name plus
// ".out". Asking from another thread takes the allocator's locks as any call would.
#include <fcntl.h>
#include <malloc.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>

namespace {

void Answer(const std::string& request, const std::string& answer) {
  for (;;) {
    int in = open(request.c_str(), O_RDONLY);  // waits for the soak to write
    if (in < 0) return;
    char buf[64];
    while (read(in, buf, sizeof buf) > 0) {
    }
    close(in);
    const struct mallinfo2 m = mallinfo2();
    char line[64];
    const int n = std::snprintf(line, sizeof line, "%.1f\n", double(m.uordblks + m.hblkhd) / 1024);
    int out = open(answer.c_str(), O_WRONLY);  // waits for the soak to read
    if (out < 0) return;
    if (write(out, line, size_t(n)) != n) {
      close(out);
      return;
    }
    close(out);
  }
}

struct Probe {
  Probe() {
    const char* fifo = std::getenv("SOAK_HEAP_PROBE");
    if (!fifo || !*fifo) return;
    // Only the process it was meant for: not the programs this one may start.
    unsetenv("SOAK_HEAP_PROBE");
    std::thread(Answer, std::string(fifo), std::string(fifo) + ".out").detach();
  }
} probe;

}  // namespace
