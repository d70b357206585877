// Sockets whose blocking calls run on worker threads and complete on the main thread.
//
// VtSocket wraps the system handle; Socket queues connects and receives on its read queue
// and sends on its write queue (two AsyncQueues, so a pending receive never holds up a
// send). Execute runs on a queue's worker and touches only the operation's fields, its
// buffer's bytes and the handle; every completion runs inside UpdateAsyncEvents.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>

#include "host/vt_object.h"
#include "host/vt_string.h"
#include "net/async_queue.h"
#include "net/data_buffer.h"

struct sockaddr_in;

extern const char* const kErrIllegalProtocol;  // "Illegal socket protocol"
extern const char* const kErrSocketOpen;       // "Socket open failed"

// ---- native layer -------------------------------------------------------------------------

// The system handle, shared by the socket and every operation in flight on it, so the
// descriptor is closed only when the last of them lets go: a Close while a worker still
// sits in a call on it can never hand that number to another socket under the call.
struct VtSocketHandle {
  explicit VtSocketHandle(int f) : fd(f) {}
  ~VtSocketHandle();
  const int fd;
  std::atomic<bool> closed{false};  // set by Close; later operations fail at once
};

// One IPv4 address and port.
class VtSocketAddress : public Object {
 public:
  // Resolves like a connect does; false (address 0.0.0.0) when the host cannot be found.
  bool Set(const String& host, int port);
  void Set(const VtSocketAddress& other);
  void Set(const sockaddr_in& address);
  String Host();  // dotted decimal
  int Port();     // host order
  uint32_t address = 0;  // network order
  uint16_t port = 0;     // network order

 private:
  void Validate();  // computes the text and the port once
  bool valid_ = false;
  String host_;
  int hostPort_ = 0;
};

// The blocking part of an address lookup, for worker threads: `host` holds the low
// 8 bits of each character. False when it is empty, too long, reserved as invalid or not
// found.
bool vtResolveHost(const std::string& host, uint32_t* address);

class VtSocket : public Object {
 public:
  bool Open(int protocol);  // false when the system refuses a socket
  void Close();             // wakes any call blocked on it; the handle is -1 afterwards
  int Handle() const { return handle_ ? handle_->fd : -1; }
  std::shared_ptr<VtSocketHandle> Pin() const { return handle_; }

  // Blocking calls for the worker threads; -1 on failure.
  static bool Connect(VtSocketHandle* h, const std::string& host, int port);
  static int Send(VtSocketHandle* h, const uint8_t* bytes, int count);
  static int Receive(VtSocketHandle* h, uint8_t* bytes, int count);

  int protocol = 0;

 private:
  std::shared_ptr<VtSocketHandle> handle_;
};

// ---- completion interfaces ----------------------------------------------------------------

class Socket;

class IOnConnectComplete {
 public:
  virtual ~IOnConnectComplete() = default;
  virtual void OnConnectComplete(bool connected, Socket* source) = 0;
};

class IOnSendComplete {
 public:
  virtual ~IOnSendComplete() = default;
  virtual void OnSendComplete(DataBuffer* data, int offset, int count, Socket* source) = 0;
};

class IOnReceiveComplete {
 public:
  virtual ~IOnReceiveComplete() = default;
  virtual void OnReceiveComplete(DataBuffer* data, int offset, int count, Socket* source) = 0;
};

// ---- operations ---------------------------------------------------------------------------

class AsyncConnectOp : public AsyncOp {
 public:
  AsyncConnectOp(const VtSocket& s, const String& h, int p,
                 std::shared_ptr<IOnConnectComplete> done);
  void Complete(Socket* socket) override;
  void Execute(Socket* socket) override;
  void Fail() override { connected = false; }

  std::shared_ptr<VtSocketHandle> handle;  // pinned when queued
  std::string host;                        // private copy for the worker
  int port;
  std::shared_ptr<IOnConnectComplete> onComplete;
  bool connected = false;
};

class AsyncSocketIoOp : public AsyncOp {
 public:
  void Fail() override { count = -1; }

  std::shared_ptr<VtSocketHandle> handle;
  std::shared_ptr<DataBuffer> data;
  int offset;
  int count;  // asked for; the call's result once executed

 protected:
  AsyncSocketIoOp(const VtSocket& s, std::shared_ptr<DataBuffer> d, int o, int n);
};

class AsyncSendOp : public AsyncSocketIoOp {
 public:
  AsyncSendOp(const VtSocket& s, std::shared_ptr<DataBuffer> d, int o, int n,
              std::shared_ptr<IOnSendComplete> done);
  void Complete(Socket* socket) override;
  void Execute(Socket* socket) override;

  std::shared_ptr<IOnSendComplete> onComplete;
};

class AsyncReceiveOp : public AsyncSocketIoOp {
 public:
  AsyncReceiveOp(const VtSocket& s, std::shared_ptr<DataBuffer> d, int o, int n,
                 std::shared_ptr<IOnReceiveComplete> done);
  void Complete(Socket* socket) override;
  void Execute(Socket* socket) override;

  std::shared_ptr<IOnReceiveComplete> onComplete;
};

// ---- Socket -------------------------------------------------------------------------------

class Socket : public Object, public IAsyncEventSource {
 public:
  enum { kStream = 1, kServer = 2, kDatagram = 3 };
  enum { kOpen = 1, kBound = 2, kConnected = 4, kListening = 8 };

  // "stream", "server" or "datagram"; registers the socket as an event source, so the
  // socket must already be owned by a shared_ptr. Runtime error "Socket open failed" when
  // the system gives no socket.
  Socket* New(const String& protocol);
  // The same, but false when the system gives no socket: the socket then stays closed
  // and unregistered, for callers that fail softly.
  bool Open(const String& protocol);

  bool IsOpen() const { return state & kOpen; }
  bool IsConnected() const { return state & kConnected; }
  bool IsListening() const { return state & kListening; }

  // Each does nothing in the wrong state (no completion either).
  void ConnectAsync(const String& host, int port, std::shared_ptr<IOnConnectComplete> onComplete);
  void SendAsync(std::shared_ptr<DataBuffer> data, int offset, int count,
                 std::shared_ptr<IOnSendComplete> onComplete);
  void ReceiveAsync(std::shared_ptr<DataBuffer> data, int offset, int count,
                    std::shared_ptr<IOnReceiveComplete> onComplete);
  void Close();

  // Completes what the workers finished; a closed socket with nothing pending then
  // leaves the pump, lets its workers go and drops its queues.
  void UpdateAsyncEvents() override;

  std::shared_ptr<VtSocket> socket;
  int protocol = 0;
  int state = 0;
  // Both none once the socket has closed and left the pump.
  std::shared_ptr<AsyncQueue> readQueue;
  std::shared_ptr<AsyncQueue> writeQueue;

 private:
  void Start();
};
