// Music start-up stall: a tune is decoded whole on the main thread when the game starts it.
// Encodes a 3-minute stereo 44.1 kHz tune with libvorbisenc, then times LoadOGG alone and
// the device's whole PlayMusic (decode plus the upload into an OpenAL buffer, null output).
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>

#include "bench/ogg_decode_fixture.h"
#include "devices/audio_readers.h"
#include "devices/gxtk_audio.h"
#include "host/glfw_game.h"

namespace {

constexpr int kHertz = 44100;
// Three minutes of frames per channel: 180 × 44100 = 7,938,000.
constexpr long kFrames = 180L * kHertz;
// Set by main before any benchmark runs; both benchmarks read the tune from this path.
std::string g_path;

// Each iteration opens, decodes the whole file and closes it, so file opening is inside the
// timing; the frames counter reports the last decode's length.
void BM_LoadOGG(benchmark::State& state) {
  long frames = 0;
  for (auto _ : state) {
    std::FILE* f = std::fopen(g_path.c_str(), "rb");
    int length = 0, channels = 0, format = 0, hertz = 0;
    VtBuffer data = LoadOGG(f, &length, &channels, &format, &hertz);
    std::fclose(f);
    if (!data) state.SkipWithError("decode failed");
    frames = length;
    benchmark::DoNotOptimize(data.get());
  }
  state.counters["frames"] = double(frames);
}

// Only starting the tune is timed: StopMusic runs with the clock paused, so each timed iteration
// is the decode plus the buffer upload.
void BM_PlayMusic(benchmark::State& state) {
  audioDeviceInit();
  VtGlfwGame host;
  gxtkAudio dev;
  String path = String::FromUtf8(g_path);
  for (auto _ : state) {
    if (dev.PlayMusic(path, 1) != 0) state.SkipWithError("PlayMusic failed");
    state.PauseTiming();
    dev.StopMusic();
    state.ResumeTiming();
  }
}

}  // namespace

int main(int argc, char** argv) {
  // The last argument 0 keeps a driver choice the caller already set; otherwise OpenAL gets the
  // null output, so no sound hardware is needed.
  setenv("ALSOFT_DRIVERS", "null", 0);
  benchmark::Initialize(&argc, argv);
  // mkdtemp overwrites the XXXXXX in place, so dir keeps the real name for the rmdir at the end.
  char dir[] = "/tmp/vt-ogg-bench-XXXXXX";
  if (!mkdtemp(dir)) return 1;
  g_path = std::string(dir) + "/tune.ogg";

  auto t0 = std::chrono::steady_clock::now();
  std::string ogg =
      EncodeOggVorbis(2, kHertz, kFrames, [](int c, long i) { return TuneSample(c, i, kHertz); });
  double encodeMs =
      std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
  std::FILE* f = std::fopen(g_path.c_str(), "wb");
  if (!f || std::fwrite(ogg.data(), 1, ogg.size(), f) != ogg.size()) return 1;
  std::fclose(f);
  std::printf("fixture: 3:00 stereo 44.1 kHz Ogg Vorbis, %zu bytes, encoded in %.0f ms\n",
              ogg.size(), encodeMs);

  // A fixed five iterations, since each one decodes the full three-minute tune.
  benchmark::RegisterBenchmark("LoadOGG/3min_stereo_44k", BM_LoadOGG)
      ->Unit(benchmark::kMillisecond)
      ->Iterations(5);
  benchmark::RegisterBenchmark("PlayMusic/3min_stereo_44k", BM_PlayMusic)
      ->Unit(benchmark::kMillisecond)
      ->Iterations(5);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  // The file goes first because rmdir only removes an empty directory.
  std::remove(g_path.c_str());
  rmdir(dir);
  return 0;
}
