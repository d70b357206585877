// HttpRequest: a minimal HTTP/1.0 client over Socket.
//
// Connects, sends the request head (and a body, if any), reads the answer's head line by
// line, keeps the body's bytes and, when the server closes the connection, decodes them
// and calls IOnHttpRequestComplete. Main thread; the blocking work is in the socket's
// worker threads. The request must be owned by a shared_ptr before Send.
//
// A request always ends, and ends once: a server that never answers, an answer past the
// size caps, a reset or a body shorter than its Content-Length all finish it as failed
// (status -1, empty text), and its socket is closed so no worker stays blocked on it.
// While in flight the request is an event source of its own, for its deadline.
#pragma once

#include <chrono>
#include <memory>
#include <optional>
#include <vector>

#include "host/vt_object.h"
#include "host/vt_string.h"
#include "net/async_event.h"
#include "net/data_buffer.h"
#include "net/socket.h"
#include "net/url.h"

class HttpRequest;

class IOnHttpRequestComplete {
 public:
  virtual ~IOnHttpRequestComplete() = default;
  virtual void OnHttpRequestComplete(HttpRequest* request) = 0;
};

class HttpRequest : public Object,
                    public IOnConnectComplete,
                    public IOnSendComplete,
                    public IOnReceiveComplete,
                    public IAsyncEventSource {
 public:
  static constexpr int kSendBufferSize = 4096;
  static constexpr int kReceiveBufferSize = 16384;
  // Far above any answer of the score service.
  static constexpr int kTimeoutMs = 20000;           // from Send to the end
  static constexpr int kMaxBodyBytes = 1024 * 1024;  // answer body
  static constexpr int kMaxHeadLines = 100;          // answer head, status line included

  HttpRequest();
  HttpRequest* New(const String& method, const String& url,
                   std::shared_ptr<IOnHttpRequestComplete> onComplete);
  void Open(const String& method, const String& url,
            std::shared_ptr<IOnHttpRequestComplete> onComplete);
  void Send();
  void Send(const String& data, const String& mimeType, const String& encoding);
  // Sends `bytes` as the body, as they are (a file, not text).
  void Send(const std::vector<uint8_t>& bytes, const String& mimeType);
  String ResponseText() const { return responseText; }

  void OnConnectComplete(bool connected, Socket* source) override;
  void OnReceiveComplete(DataBuffer* data, int offset, int count, Socket* source) override;
  void OnSendComplete(DataBuffer* data, int offset, int count, Socket* source) override;
  // Checks the deadline and fails a request that could not start.
  void UpdateAsyncEvents() override;

  // Where the receive the request last asked for writes into receiveBuffer, or -1 when
  // it asked for none (a harness feeding completions by hand reads this).
  int PendingReceiveOffset() const { return pendingOffset_; }

  // The head as it goes on the wire: every line of `headers` ended by "\r\n", then an
  // empty line.
  String RequestHead() const;

  String method;
  std::shared_ptr<Url> url;
  std::shared_ptr<IOnHttpRequestComplete> onComplete;
  std::shared_ptr<DataBuffer> bodyData;
  int bodyLength = 0;
  int status = -1;
  // The answer's body bytes, none until its head has ended. The bytes are decoded once,
  // at the end, so a character split between two receives comes out whole.
  std::optional<std::vector<uint8_t>> bodyChunks;
  String responseText;
  int bytesReceived = 0;
  std::vector<String> headers;
  std::shared_ptr<Socket> socket;
  std::shared_ptr<DataBuffer> sendBuffer;
  std::shared_ptr<DataBuffer> receiveBuffer;
  // The limits in force, the constants above unless changed before Send.
  int timeoutMs = kTimeoutMs;  // deadline, counted from Send
  int maxBodyBytes = kMaxBodyBytes;

 private:
  void Finish();
  void Fail();  // ends the request as failed
  void AddBody(const uint8_t* bytes, int count);
  void ReceiveMore(int offset);
  template <typename T>
  std::shared_ptr<T> Self() {
    return std::static_pointer_cast<HttpRequest>(shared_from_this());
  }

  std::vector<size_t> pieceEnds_;  // where each receive's body bytes ended
  bool finished_ = false;
  bool inPump_ = false;      // registered as an event source
  bool cannotStart_ = false;  // no socket to be had: fails in the next pump
  int contentLength_ = -1;   // from the answer's head; -1 when not given
  int pendingOffset_ = -1;
  std::chrono::steady_clock::time_point deadline_;
};
