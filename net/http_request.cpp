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

void HttpRequest::Send() {
  socket = std::make_shared<Socket>();
  socket->New(String("stream"));
  socket->ConnectAsync(url->Domain(), url->Port(), Self<IOnConnectComplete>());
}

String HttpRequest::RequestHead() const {
  std::vector<String> lines = headers;
  lines.push_back(String());
  lines.push_back(String());
  return String("\r\n").Join(lines);
}

void HttpRequest::OnConnectComplete(bool connected, Socket* /*source*/) {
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
  if (socket->IsConnected()) {
    socket->SendAsync(sendBuffer, 0, n, Self<IOnSendComplete>());
    socket->ReceiveAsync(receiveBuffer, 0, kReceiveBufferSize, Self<IOnReceiveComplete>());
  }
}

void HttpRequest::OnSendComplete(DataBuffer*, int, int, Socket*) {
  if (bodyLength != 0) {
    if (socket->IsConnected()) socket->SendAsync(bodyData, 0, bodyLength, Self<IOnSendComplete>());
    bodyLength = 0;
  }
}

void HttpRequest::ReceiveMore(int offset) {
  if (socket->IsConnected()) {
    socket->ReceiveAsync(receiveBuffer, offset, kReceiveBufferSize - offset,
                         Self<IOnReceiveComplete>());
  }
}

void HttpRequest::AddBody(const uint8_t* bytes, int count) {
  bytesReceived += count;
  bodyChunks->insert(bodyChunks->end(), bytes, bytes + count);
  pieceEnds_.push_back(bodyChunks->size());
}

void HttpRequest::OnReceiveComplete(DataBuffer* buffer, int offset, int count, Socket*) {
  if (finished_) return;
  // A socket error ends the request like a close does; it is never data.
  if (count <= 0) {
    Finish();
    return;
  }
  if (bodyChunks) {
    AddBody(buffer->data + offset, count);
    ReceiveMore(0);
    return;
  }
  // Head: bytes 0..offset are the unfinished line carried over from the last receive.
  const int end = offset + count;
  int lineStart = 0;
  for (int p = offset; p < end; ++p) {
    if (buffer->data[p] != '\n') continue;
    String line = buffer->PeekString(lineStart, p - lineStart, String("ascii")).Trim();
    if (!line.Empty()) {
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
    bodyChunks.emplace();
    if (end > p + 1) AddBody(buffer->data + p + 1, end - (p + 1));
    ReceiveMore(0);
    return;
  }
  int rest = end - lineStart;
  buffer->CopyBytes(lineStart, *buffer, 0, rest);
  ReceiveMore(rest);
}

void HttpRequest::Finish() {
  if (finished_) return;
  finished_ = true;
  if (socket) socket->Close();
  if (bodyChunks) {
    const std::vector<uint8_t>& bytes = *bodyChunks;
    bool ok = true;
    responseText = vtDecodeUtf8(bytes.data(), int(bytes.size()), &ok);
    // A body that is not valid as a whole is decoded receive by receive, as it came in,
    // so the valid pieces still read as text.
    if (!ok) {
      String joined;
      size_t from = 0;
      for (size_t to : pieceEnds_) {
        joined += vtDecodeUtf8(bytes.data() + from, int(to - from));
        from = to;
      }
      responseText = joined;
    }
  }
  if (onComplete) onComplete->OnHttpRequestComplete(this);
}
