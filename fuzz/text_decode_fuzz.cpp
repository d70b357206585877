// The text decoders over any bytes: files read as text and the bodies of HTTP answers.
#include "host/vt_string.h"
#include "net/data_buffer.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  String file = String::Decode(data, size);
  String utf8 = vtDecodeUtf8(data, int(size));
  String ascii = vtDecodeAscii(data, int(size));
  if (ascii.Length() != int(size) || utf8.Length() > int(size)) __builtin_trap();
  // And back: the encoder must size its output for whatever the decoder made.
  std::string again = utf8.ToUtf8() + file.ToUtf8();
  (void)String::FromUtf8(again);
  return 0;
}
