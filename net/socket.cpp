/*
 * Implements the sockets of socket.h in three layers. VtSocket and VtSocketHandle make the system
 * calls: Open creates the descriptor, Close marks the shared handle closed and shuts it down, and
 * the static Connect, Send and Receive block on a worker. Each operation pins the handle when it
 * is built on the main thread, runs one blocking call in Execute and reports through its callback
 * in Complete. Socket opens the native socket, creates its two queues, registers with the pump and
 * queues operations; after Close it retires the queues once both are drained.
 */
#include "net/socket.h"

#include <arpa/inet.h>
#include <cerrno>
#include <cstring>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include "host/vt_runtime.h"

const char* const kErrIllegalProtocol = "Illegal socket protocol";
const char* const kErrSocketOpen = "Socket open failed";

// How often a connect in progress looks whether its socket was closed.
static constexpr int kConnectPollMs = 50;

// ---- VtSocketHandle / VtSocket ------------------------------------------------------------

VtSocketHandle::~VtSocketHandle() { ::close(fd); }

bool VtSocket::Open(int proto) {
  // Only the datagram code gets SOCK_DGRAM; stream and server both get SOCK_STREAM. SOCK_CLOEXEC
  // keeps the descriptor out of any program started with exec.
  int fd = proto == Socket::kDatagram ? ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0)
                                      : ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return false;
  // Stream sockets turn off Nagle's algorithm, so a short write such as a request head goes out at
  // once instead of waiting to be joined with later bytes.
  if (proto != Socket::kDatagram) {
    int one = 1;
    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
  }
  // The handle now owns the descriptor; its destructor closes it once the socket and every pinned
  // operation have let go.
  handle_ = std::make_shared<VtSocketHandle>(fd);
  protocol = proto;
  return true;
}

void VtSocket::Close() {
  // A second Close, or one on a socket that never opened, does nothing.
  if (!handle_) return;
  // The release store pairs with the acquire loads in Connect, Send and Receive.
  handle_->closed.store(true, std::memory_order_release);
  // Wakes a worker blocked in connect, send or receive; the descriptor itself is closed
  // when the last pinned operation is done with it.
  ::shutdown(handle_->fd, SHUT_RDWR);
  // Handle then returns -1 and Pin gives none; operations already queued keep their own reference.
  handle_.reset();
}

bool vtResolveHost(const std::string& host, uint32_t* address) {
  *address = 0;
  // These cases fail without a lookup and leave the address 0.
  if (host.empty() || host.size() > 1023) return false;
  // Names under the reserved "invalid" domain never resolve; no need to ask anyone.
  std::string lower;
  // Lowercases ASCII letters only; dropping a trailing dot makes "host.invalid." match like
  // "host.invalid".
  for (char c : host) lower.push_back(char(c >= 'A' && c <= 'Z' ? c + 32 : c));
  if (lower.back() == '.') lower.pop_back();
  // The size test keeps the suffix check off a bare ".invalid" (8 characters), which goes on to
  // the lookup; "a.invalid" (9) is refused here.
  if (lower == "invalid" || (lower.size() > 8 && lower.ends_with(".invalid"))) return false;
  addrinfo hints{};
  hints.ai_family = AF_INET;
  hints.ai_socktype = SOCK_STREAM;
  addrinfo* found = nullptr;
  // The lookup uses the host as given, not the lowercased copy, and only its first address is
  // kept.
  if (::getaddrinfo(host.c_str(), nullptr, &hints, &found) != 0 || !found) return false;
  *address = reinterpret_cast<const sockaddr_in*>(found->ai_addr)->sin_addr.s_addr;
  ::freeaddrinfo(found);
  return true;
}

bool VtSocket::Connect(VtSocketHandle* h, const std::string& host, int port) {
  auto closed = [h] { return h->closed.load(std::memory_order_acquire); };
  if (!h || closed()) return false;
  sockaddr_in to{};
  to.sin_family = AF_INET;
  // The port is cut to 16 bits and put in network order: 70000 becomes 4464.
  to.sin_port = htons(uint16_t(port));
  // A host that cannot be found fails here: 0.0.0.0 would quietly reach this machine.
  if (!vtResolveHost(host, &to.sin_addr.s_addr)) return false;
  // The lookup can take long; a Close meanwhile ends it here.
  if (closed()) return false;
  // Without blocking, watching for a Close: a shutdown before the connect starts would
  // not stop a blocking one, and a peer that drops the handshake holds it for minutes.
  int flags = ::fcntl(h->fd, F_GETFL);
  ::fcntl(h->fd, F_SETFL, flags | O_NONBLOCK);
  // A nonblocking connect usually returns at once with EINPROGRESS; immediate success or any other
  // error skips the wait.
  bool ok = ::connect(h->fd, reinterpret_cast<const sockaddr*>(&to), sizeof to) == 0;
  if (!ok && errno == EINPROGRESS) {
    // Polls in 50 ms slices, so a Close is seen within one slice; a timeout or EINTR just polls
    // again.
    for (;;) {
      pollfd p{h->fd, POLLOUT, 0};
      int n = ::poll(&p, 1, kConnectPollMs);
      // A Close ends the wait with ok still false.
      if (closed()) break;
      if (n < 0 && errno != EINTR) break;
      if (n <= 0) continue;
      int error = 0;
      socklen_t len = sizeof error;
      // Writable means the handshake ended; SO_ERROR tells whether it succeeded or was refused.
      ok = ::getsockopt(h->fd, SOL_SOCKET, SO_ERROR, &error, &len) == 0 && error == 0;
      break;
    }
  }
  ::fcntl(h->fd, F_SETFL, flags);
  // Blocking mode is back on for the later Send and Receive; a Close that raced a successful
  // handshake still counts as a failed connect.
  return ok && !closed();
}

int VtSocket::Send(VtSocketHandle* h, const uint8_t* bytes, int count) {
  if (!h || h->closed.load(std::memory_order_acquire)) return -1;
  // A count of 0 or less sends nothing and reports 0, so callers may pass a null pointer with it.
  if (count <= 0) return 0;
  for (;;) {
    // No SIGPIPE: a peer that went away is a failed send, not the end of the process.
    ssize_t n = ::send(h->fd, bytes, size_t(count), MSG_NOSIGNAL);
    // Only a signal interruption retries; otherwise the byte count, possibly less than asked, or
    // -1 goes back as is.
    if (n >= 0 || errno != EINTR) return int(n);
  }
}

int VtSocket::Receive(VtSocketHandle* h, uint8_t* bytes, int count) {
  if (!h || h->closed.load(std::memory_order_acquire)) return -1;
  if (count <= 0) return 0;
  for (;;) {
    ssize_t n = ::recv(h->fd, bytes, size_t(count), 0);
    // 0 means the peer closed the connection, -1 a failure.
    if (n >= 0 || errno != EINTR) return int(n);
  }
}

// ---- VtSocketAddress ----------------------------------------------------------------------

bool VtSocketAddress::Set(const String& host, int p) {
  // Resolves at once, blocking the calling thread; on failure the address is 0 but the port is
  // still set.
  bool ok = vtResolveHost(host.ToBytes(), &address);
  port = htons(uint16_t(p));
  // Drops the cached text so Host and Port recompute from the new values.
  valid_ = false;
  return ok;
}

void VtSocketAddress::Set(const VtSocketAddress& other) {
  address = other.address;
  port = other.port;
  valid_ = false;
}

void VtSocketAddress::Set(const sockaddr_in& a) {
  // Both fields of sockaddr_in are already in network order, so they are copied unchanged.
  address = a.sin_addr.s_addr;
  port = a.sin_port;
  valid_ = false;
}

void VtSocketAddress::Validate() {
  if (valid_) return;
  const uint8_t* b = reinterpret_cast<const uint8_t*>(&address);
  host_ = String(int(b[0])) + "." + String(int(b[1])) + "." + String(int(b[2])) + "." +
          String(int(b[3]));
  hostPort_ = ntohs(port);
  valid_ = true;
}

String VtSocketAddress::Host() {
  Validate();
  return host_;
}

int VtSocketAddress::Port() {
  Validate();
  return hostPort_;
}

// ---- operations ---------------------------------------------------------------------------

AsyncConnectOp::AsyncConnectOp(const VtSocket& s, const String& h, int p,
                               std::shared_ptr<IOnConnectComplete> done)
    : handle(s.Pin()), host(h.ToBytes()), port(p), onComplete(std::move(done)) {}

// Runs on a worker with the pinned handle, so a Close after queueing makes the call fail through
// the closed flag.
void AsyncConnectOp::Execute(Socket*) { connected = VtSocket::Connect(handle.get(), host, port); }

void AsyncConnectOp::Complete(Socket* socket) {
  // A socket closed while the connect ran stays closed.
  if (!socket->IsOpen()) connected = false;
  // The state bits change only here, on the main thread.
  if (connected) socket->state |= Socket::kBound | Socket::kConnected;
  // Releases the pin so the descriptor can close once the socket also lets go.
  handle.reset();
  if (onComplete) onComplete->OnConnectComplete(connected, socket);
}

// The range is cut to the buffer here, on the main thread, so the worker never writes
// outside the block whatever it was asked.
AsyncSocketIoOp::AsyncSocketIoOp(const VtSocket& s, std::shared_ptr<DataBuffer> d, int o, int n)
    : handle(s.Pin()), data(std::move(d)), offset(o), count(n) {
  int length = data ? data->length : 0;
  // With a 100-byte buffer, offset 90 and count 20 become 90 and 10; offset 120 becomes 0 and 0.
  if (offset < 0 || offset > length) offset = 0, count = 0;
  if (count > length - offset) count = length - offset;
  if (count < 0) count = 0;
}

AsyncSendOp::AsyncSendOp(const VtSocket& s, std::shared_ptr<DataBuffer> d, int o, int n,
                         std::shared_ptr<IOnSendComplete> done)
    : AsyncSocketIoOp(s, std::move(d), o, n), onComplete(std::move(done)) {}

void AsyncSendOp::Execute(Socket*) {
  // A count cut to 0 passes no pointer, so an empty or missing buffer is never read; count then
  // holds the bytes sent or -1.
  count = VtSocket::Send(handle.get(), count ? data->data + offset : nullptr, count);
}

void AsyncSendOp::Complete(Socket* socket) {
  handle.reset();
  if (onComplete) onComplete->OnSendComplete(data.get(), offset, count, socket);
}

AsyncReceiveOp::AsyncReceiveOp(const VtSocket& s, std::shared_ptr<DataBuffer> d, int o, int n,
                               std::shared_ptr<IOnReceiveComplete> done)
    : AsyncSocketIoOp(s, std::move(d), o, n), onComplete(std::move(done)) {}

void AsyncReceiveOp::Execute(Socket*) {
  // Likewise here; the result is bytes received, 0 on the peer's close or -1.
  count = VtSocket::Receive(handle.get(), count ? data->data + offset : nullptr, count);
}

void AsyncReceiveOp::Complete(Socket* socket) {
  handle.reset();
  if (onComplete) onComplete->OnReceiveComplete(data.get(), offset, count, socket);
}

// ---- Socket -------------------------------------------------------------------------------

Socket* Socket::New(const String& name) {
  if (!Open(name)) vtError(String(kErrSocketOpen));
  return this;
}

bool Socket::Open(const String& name) {
  int code = 0;
  if (name == "stream") {
    code = kStream;
  } else if (name == "server") {
    code = kServer;
  } else if (name == "datagram") {
    code = kDatagram;
  } else {
    vtError(String(kErrIllegalProtocol));
  }
  socket = std::make_shared<VtSocket>();
  // On failure Start is not reached, so the socket is neither open nor registered.
  if (!socket->Open(code)) return false;
  protocol = code;
  state = kOpen;
  Start();
  return true;
}

void Socket::Start() {
  // shared_from_this needs an existing shared_ptr owner; the queues and the pump each hold this
  // pointer.
  std::shared_ptr<Socket> self = std::static_pointer_cast<Socket>(shared_from_this());
  readQueue = std::make_shared<AsyncQueue>();
  readQueue->New(self);
  writeQueue = std::make_shared<AsyncQueue>();
  writeQueue->New(self);
  AddAsyncEventSource(self);
}

void Socket::ConnectAsync(const String& host, int port,
                          std::shared_ptr<IOnConnectComplete> onComplete) {
  // The connect shares the read queue with the receives queued after it.
  if (!IsOpen() || IsConnected() || IsListening() || !readQueue) return;
  readQueue->Enqueue(std::make_shared<AsyncConnectOp>(*socket, host, port, std::move(onComplete)));
}

void Socket::SendAsync(std::shared_ptr<DataBuffer> data, int offset, int count,
                       std::shared_ptr<IOnSendComplete> onComplete) {
  // kConnected is set only by a successful connect completion, so a send before it does nothing.
  if (!IsConnected() || !writeQueue) return;
  writeQueue->Enqueue(std::make_shared<AsyncSendOp>(*socket, std::move(data), offset, count,
                                                    std::move(onComplete)));
}

void Socket::ReceiveAsync(std::shared_ptr<DataBuffer> data, int offset, int count,
                          std::shared_ptr<IOnReceiveComplete> onComplete) {
  if (!IsConnected() || !readQueue) return;
  readQueue->Enqueue(std::make_shared<AsyncReceiveOp>(*socket, std::move(data), offset, count,
                                                      std::move(onComplete)));
}

void Socket::Close() {
  if (socket) socket->Close();
  // Clearing every bit makes later calls do nothing; queued operations still complete and find the
  // handle closed.
  state = 0;
}

void Socket::UpdateAsyncEvents() {
  if (readQueue) readQueue->UpdateAsyncEvents();
  if (writeQueue) writeQueue->UpdateAsyncEvents();
  // Only a closed socket that still has both queues goes on to leave.
  if (state != 0 || !readQueue || !writeQueue) return;
  // Waits until both queues report Drained before retiring them.
  if (!readQueue->Drained() || !writeQueue->Drained()) return;
  readQueue->Retire();
  writeQueue->Retire();
  readQueue.reset();
  writeQueue.reset();
  RemoveAsyncEventSource(this);  // the pump holds this socket until the call returns
}
