// The game's reading of a score service answer over any text, with any number of game
// types: never past the answer's fields or the online tables.
#include <fuzzer/FuzzedDataProvider.h>

#include "kelo/online.h"
#include "kelo/profile.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzedDataProvider in(data, size);
  keloOnlineInit();
  KELO_Levels = in.ConsumeIntegral<int>();
  std::vector<uint8_t> rest = in.ConsumeRemainingBytes<uint8_t>();
  String answer = String::Decode(rest.data(), rest.size());
  ManageOnline(String("OnlineScores{") + answer);
  ManageOnline(answer);
  return 0;
}
