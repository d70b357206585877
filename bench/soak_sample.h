// What the soaks sample, and the slope they print: resident memory, heap in use, threads and
// descriptors of a process, read from /proc (and mallinfo2 for our own heap).
#pragma once

#include <dirent.h>
#include <malloc.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
// The sanitizer runtime's own count of the bytes its allocator has handed out and not taken
// back (g++ ships no header for it).
extern "C" size_t __sanitizer_get_current_allocated_bytes();
#define VT_SOAK_SANITIZER_HEAP 1
#endif

struct SoakSample {
  double minutes = 0;
  long rssKb = 0;
  double heapKb = 0;  // -1 when not known
  int threads = 0;
  int fds = 0;
};

inline int SoakCountEntries(const std::string& dir) {
  DIR* d = opendir(dir.c_str());
  if (!d) return -1;
  int n = 0;
  while (dirent* e = readdir(d))
    if (e->d_name[0] != '.') n++;
  closedir(d);
  return n - 1;  // the directory's own descriptor while it is read
}

inline long SoakRssKb(const std::string& proc) {
  FILE* f = std::fopen((proc + "/statm").c_str(), "r");
  if (!f) return -1;
  long pages = 0, rss = 0;
  if (std::fscanf(f, "%ld %ld", &pages, &rss) != 2) rss = -1;
  std::fclose(f);
  return rss < 0 ? -1 : rss * (sysconf(_SC_PAGESIZE) / 1024);
}

// This process: the heap in use is mallinfo2's, or the sanitizer allocator's own count in a
// sanitizer build (its allocator replaces malloc, and mallinfo2 then knows nothing).
inline SoakSample SoakSelf(double minutes) {
  SoakSample s;
  s.minutes = minutes;
  s.rssKb = SoakRssKb("/proc/self");
#ifdef VT_SOAK_SANITIZER_HEAP
  s.heapKb = double(__sanitizer_get_current_allocated_bytes()) / 1024;
#else
  struct mallinfo2 mi = mallinfo2();
  s.heapKb = double(mi.uordblks + mi.hblkhd) / 1024;
#endif
  s.threads = SoakCountEntries("/proc/self/task") + 1;  // task/ holds no descriptor
  s.fds = SoakCountEntries("/proc/self/fd");
  return s;
}

// Least-squares slope, per minute, of the values sampled after `fromMinutes`.
template <class F>
double SoakSlope(const std::vector<SoakSample>& v, double fromMinutes, F value, int* used) {
  double n = 0, sx = 0, sy = 0, sxx = 0, sxy = 0;
  for (const SoakSample& s : v) {
    if (s.minutes < fromMinutes) continue;
    const double x = s.minutes, y = double(value(s));
    n++;
    sx += x;
    sy += y;
    sxx += x * x;
    sxy += x * y;
  }
  *used = int(n);
  const double d = n * sxx - sx * sx;
  return n < 2 || d == 0 ? 0 : (n * sxy - sx * sy) / d;
}

inline void SoakPrintHeader() {
  std::printf("%6s %8s %9s %9s %7s %4s\n", "sample", "minutes", "rss_kb", "heap_kb", "threads",
              "fds");
}
inline void SoakPrint(int i, const SoakSample& s) {
  std::printf("%6d %8.2f %9ld %9.1f %7d %4d\n", i, s.minutes, s.rssKb, s.heapKb, s.threads,
              s.fds);
  std::fflush(stdout);
}

// The slopes after warm-up, and the first and last counts.
inline void SoakPrintSummary(const std::vector<SoakSample>& v, double warmMinutes) {
  if (v.empty()) return;
  int n = 0;
  const double rss = SoakSlope(v, warmMinutes, [](const SoakSample& s) { return s.rssKb; }, &n);
  const double heap = SoakSlope(v, warmMinutes, [](const SoakSample& s) { return s.heapKb; }, &n);
  std::printf("slope after %.2f min over %d samples: rss %+.2f KB/min, heap %+.2f KB/min\n",
              warmMinutes, n, rss, heap);
  const SoakSample &a = v.front(), &b = v.back();
  std::printf("start: rss %ld KB, heap %.1f KB, %d threads, %d fds; end: rss %ld KB, heap %.1f KB, "
              "%d threads, %d fds\n",
              a.rssKb, a.heapKb, a.threads, a.fds, b.rssKb, b.heapKb, b.threads, b.fds);
}
