// LoadOGG over any bytes: a sound file from the data folder is untrusted.
#include "devices/audio_readers.h"
#include "fuzz/fuzz_input.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::FILE* f = FuzzFile(data, size);
  if (!f) return 0;
  int length = 0, channels = 0, format = 0, hertz = 0;
  VtBuffer out = LoadOGG(f, &length, &channels, &format, &hertz);
  std::fclose(f);
  if (out && length > 0) {
    volatile uint8_t last = out[size_t(length) * channels * 2 - 1];
    (void)last;
  }
  return 0;
}
