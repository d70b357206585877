#include "net/http_request.h"

HttpRequest::HttpRequest() {
  sendBuffer = std::make_shared<DataBuffer>();
  sendBuffer->New(kSendBufferSize);
  receiveBuffer = std::make_shared<DataBuffer>();
  receiveBuffer->New(kReceiveBufferSize);
}

HttpRequest* HttpRequest::New(const String& m, const String& u,
                              std::shared_ptr<IOnHttpRequestComplete> done) {
  Open(m, u, std::move(done));
  return this;
}

void HttpRequest::Open(const String& m, const String& u,
                       std::shared_ptr<IOnHttpRequestComplete> done) {
  method = m;
  url = std::make_shared<Url>(u, String("http"), 80);
  onComplete = std::move(done);
  bodyData.reset();
  bodyLength = 0;
  status = -1;
  bodyChunks.reset();
  pieceEnds_.clear();
  responseText = String();
  bytesReceived = 0;
  finished_ = false;
  cannotStart_ = false;
  contentLength_ = -1;
  pendingOffset_ = -1;
  headers.clear();
  // The service expects the target as written here, with its doubled leading slash.
  headers.push_back(method + " /" + url->FullPath() + " HTTP/1.0");
  headers.push_back(String("Host: ") + url->Domain());
}

void HttpRequest::Send(const String& data, const String& mimeType, const String& encoding) {
  bodyData = std::make_shared<DataBuffer>();
  bodyData->New(data.Length() * 3);
  bodyLength = bodyData->PokeString(0, data, encoding);
  if (!mimeType.Empty()) headers.push_back(String("Content-Type: ") + mimeType);
  headers.push_back(String("Content-Length: ") + String(bodyLength));
  Send();
}

void HttpRequest::Send(const std::vector<uint8_t>& bytes, const String& mimeType) {
  bodyData = std::make_shared<DataBuffer>();
  bodyData->New(int(bytes.size()));
  for (size_t i = 0; i < bytes.size(); ++i) bodyData->PokeByte(int(i), bytes[i]);
  bodyLength = int(bytes.size());
  if (!mimeType.Empty()) headers.push_back(String("Content-Type: ") + mimeType);
  headers.push_back(String("Content-Length: ") + String(bodyLength));
  Send();
}

void HttpRequest::Send() {
  deadline_ = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  if (!inPump_) {
    AddAsyncEventSource(Self<IAsyncEventSource>());
    inPump_ = true;
  }
  socket = std::make_shared<Socket>();
  // Out of descriptors: this request fails, the game goes on.
  if (!socket->Open(String("stream"))) {
    cannotStart_ = true;
    return;
  }
  socket->ConnectAsync(url->Domain(), url->Port(), Self<IOnConnectComplete>());
}

void HttpRequest::UpdateAsyncEvents() {
  if (finished_) return;
  if (cannotStart_ || std::chrono::steady_clock::now() >= deadline_) Fail();
}

String HttpRequest::RequestHead() const {
  std::vector<String> lines = headers;
  lines.push_back(String());
  lines.push_back(String());
  return String("\r\n").Join(lines);
}

void HttpRequest::OnConnectComplete(bool connected, Socket* /*source*/) {
  if (finished_) return;
  if (!connected) {
    Finish();
    return;
  }
  String head = RequestHead();
  // A head too long for the usual buffer gets one of its own size rather than being cut.
  if (head.Length() > sendBuffer->length) {
    sendBuffer = std::make_shared<DataBuffer>();
    sendBuffer->New(head.Length());
  }
  int n = sendBuffer->PokeString(0, head, String("ascii"));
  headers.clear();
  if (socket && socket->IsConnected()) {
    socket->SendAsync(sendBuffer, 0, n, Self<IOnSendComplete>());
  }
  ReceiveMore(0);
}

void HttpRequest::OnSendComplete(DataBuffer*, int, int, Socket*) {
  if (bodyLength != 0) {
    if (socket && socket->IsConnected()) {
      socket->SendAsync(bodyData, 0, bodyLength, Self<IOnSendComplete>());
    }
    bodyLength = 0;
  }
}

void HttpRequest::ReceiveMore(int offset) {
  pendingOffset_ = offset;
  if (socket && socket->IsConnected()) {
    socket->ReceiveAsync(receiveBuffer, offset, kReceiveBufferSize - offset,
                         Self<IOnReceiveComplete>());
  }
}

void HttpRequest::AddBody(const uint8_t* bytes, int count) {
  if (count > maxBodyBytes - int(bodyChunks->size())) {
    Fail();
    return;
  }
  bytesReceived += count;
  bodyChunks->insert(bodyChunks->end(), bytes, bytes + count);
  pieceEnds_.push_back(bodyChunks->size());
}

// The declared body length, or -1 when the head gives none that reads as a number.
static int ContentLength(const std::vector<String>& head) {
  const String name("content-length:");
  for (size_t i = 1; i < head.size(); ++i) {
    if (head[i].Length() < name.Length() || head[i].Slice(0, name.Length()).ToLower() != name) {
      continue;
    }
    String value = head[i].Slice(name.Length()).Trim();
    if (value.Empty() || value.Length() > 10) return -1;
    for (char16_t c : value) {
      if (c < u'0' || c > u'9') return -1;
    }
    long long n = std::stoll(value.ToBytes());
    return n > 0x7FFFFFFF ? -1 : int(n);
  }
  return -1;
}

void HttpRequest::OnReceiveComplete(DataBuffer* buffer, int offset, int count, Socket*) {
  if (finished_) return;
  pendingOffset_ = -1;
  if (count <= 0) {
    // A close ends the answer, unless it cut a body short of its declared length; a
    // reset (a failed receive) keeps only a body known to be whole.
    bool whole = contentLength_ >= 0 ? bytesReceived >= contentLength_ : count == 0;
    if (bodyChunks && !whole) {
      Fail();
    } else {
      Finish();
    }
    return;
  }
  if (bodyChunks) {
    AddBody(buffer->data + offset, count);
    if (!finished_) ReceiveMore(0);
    return;
  }
  // Head: bytes 0..offset are the unfinished line carried over from the last receive.
  const int end = offset + count;
  int lineStart = 0;
  for (int p = offset; p < end; ++p) {
    if (buffer->data[p] != '\n') continue;
    String line = buffer->PeekString(lineStart, p - lineStart, String("ascii")).Trim();
    if (!line.Empty()) {
      if (int(headers.size()) >= kMaxHeadLines) {
        Fail();
        return;
      }
      headers.push_back(line);
      lineStart = p + 1;
      continue;
    }
    if (headers.empty()) {
      Finish();
      return;
    }
    std::vector<String> parts = headers[0].ToUpper().Split(String(" "));
    if (parts.size() <= 2 || !parts[0].StartsWith(String("HTTP/"))) {
      Finish();
      return;
    }
    status = parts[1].ToInt();
    contentLength_ = ContentLength(headers);
    bodyChunks.emplace();
    if (end > p + 1) AddBody(buffer->data + p + 1, end - (p + 1));
    if (!finished_) ReceiveMore(0);
    return;
  }
  int rest = end - lineStart;
  buffer->CopyBytes(lineStart, *buffer, 0, rest);
  ReceiveMore(rest);
}

void HttpRequest::Fail() {
  status = -1;
  bodyChunks.reset();
  pieceEnds_.clear();
  Finish();
}

void HttpRequest::Finish() {
  if (finished_) return;
  finished_ = true;
  // Leaving the pump may drop the last other owner of this request.
  std::shared_ptr<Object> keep = weak_from_this().lock();
  // Closing wakes any worker still blocked on the socket; the socket then leaves the pump
  // once its last operation has completed.
  if (socket) socket->Close();
  if (inPump_) {
    inPump_ = false;
    RemoveAsyncEventSource(this);
  }
  if (bodyChunks) {
    const std::vector<uint8_t>& bytes = *bodyChunks;
    bool ok = true;
    responseText = vtDecodeUtf8(bytes.data(), int(bytes.size()), &ok);
    // A body that is not valid as a whole is decoded receive by receive, as it came in,
    // so the valid pieces still read as text. Joined once at the end: adding piece by
    // piece would copy the text over and over.
    if (!ok) {
      std::u16string joined;
      joined.reserve(bytes.size());
      size_t from = 0;
      for (size_t to : pieceEnds_) {
        String piece = vtDecodeUtf8(bytes.data() + from, int(to - from));
        joined.append(piece.View());
        from = to;
      }
      responseText = String(std::u16string_view(joined));
    }
  }
  if (onComplete) onComplete->OnHttpRequestComplete(this);
}
