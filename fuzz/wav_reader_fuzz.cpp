// LoadWAV over any bytes: a sound file from the data folder is untrusted.
#include "devices/audio_readers.h"
#include "fuzz/fuzz_input.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::FILE* f = FuzzFile(data, size);
  if (!f) return 0;
  int length = 0, channels = 0, format = 0, hertz = 0;
  VtBuffer out = LoadWAV(f, &length, &channels, &format, &hertz);
  std::fclose(f);
  if (out) {
    // Every sample the header promises must be inside the buffer it came in.
    volatile uint8_t last = length > 0 ? out[size_t(length) * channels * format - 1] : 0;
    (void)last;
  }
  return 0;
}
