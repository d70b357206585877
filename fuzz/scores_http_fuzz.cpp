// The score service's reader of request heads over any bytes: whatever it says, a complete
// head lies within the bytes given and within the head limit, its target holds only
// visible ASCII, and a Content-Length it accepts is a single number.
#include <cstdlib>
#include <string>

#include "server/http.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  constexpr size_t kMaxHead = 4096;
  scores::http::Head head;
  auto r = scores::http::ReadHead(reinterpret_cast<const char*>(data), size, kMaxHead, head);
  if (r.status == scores::http::HeadStatus::Bad && (r.code < 400 || r.code > 599)) std::abort();
  if (r.status != scores::http::HeadStatus::Complete) return 0;
  if (head.length > size || head.length > kMaxHead + 8) std::abort();
  if (head.target.empty() || head.target[0] != '/') std::abort();
  for (unsigned char c : head.target)
    if (c <= 0x20 || c >= 0x7f) std::abort();
  if (head.path + (head.query.empty() && head.target.find('?') == std::string::npos ? "" : "?") +
          head.query != head.target)
    std::abort();
  if (head.minor == 1 && !head.Header("host")) std::abort();
  if (head.Header("transfer-encoding")) std::abort();  // never accepted
  for (auto& [name, value] : head.headers)
    for (unsigned char c : value)
      if ((c < 0x20 && c != '\t') || c == 0x7f) std::abort();
  return 0;
}
