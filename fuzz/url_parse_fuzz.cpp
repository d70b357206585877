// Url over any text: the score service's address and its answers' links are text we split.
#include "net/data_buffer.h"
#include "net/url.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  String text = vtDecodeUtf8(data, int(size));
  Url url(text, String("http"), 80);
  String whole = url.FullPath() + url.Domain() + String(url.Port());
  (void)whole;
  return 0;
}
