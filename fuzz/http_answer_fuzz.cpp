// An HTTP answer over any bytes, in pieces of any size, fed to the request as the socket's
// receive completions would be: no network, no threads.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstring>

#include "net/async_event.h"
#include "net/http_request.h"

namespace {
struct Done : IOnHttpRequestComplete {
  int calls = 0;
  void OnHttpRequestComplete(HttpRequest*) override { ++calls; }
};
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzedDataProvider in(data, size);
  asynceventInit();
  auto done = std::make_shared<Done>();
  auto req = std::make_shared<HttpRequest>();
  req->New(String("GET"), String("http://127.0.0.1/x"), done);
  req->OnConnectComplete(true, nullptr);  // asks for the first receive
  while (in.remaining_bytes() > 0 && done->calls == 0) {
    int offset = req->PendingReceiveOffset();
    if (offset < 0) break;
    int room = HttpRequest::kReceiveBufferSize - offset;
    int want = in.ConsumeIntegralInRange<int>(1, 4096);
    std::vector<uint8_t> piece = in.ConsumeBytes<uint8_t>(size_t(std::min(want, room)));
    if (!piece.empty()) std::memcpy(req->receiveBuffer->data + offset, piece.data(), piece.size());
    req->OnReceiveComplete(req->receiveBuffer.get(), offset, int(piece.size()), nullptr);
  }
  // The server closes.
  if (done->calls == 0) {
    int offset = std::max(req->PendingReceiveOffset(), 0);
    req->OnReceiveComplete(req->receiveBuffer.get(), offset, 0, nullptr);
  }
  if (done->calls != 1) __builtin_trap();
  if (req->bytesReceived > HttpRequest::kMaxBodyBytes ||
      int(req->headers.size()) > HttpRequest::kMaxHeadLines) {
    __builtin_trap();
  }
  return 0;
}
