#include "net/http_request.h"

#include <gtest/gtest.h>

#include "net/async_event.h"
#include "support/net_servers.h"
#include "support/test_support.h"

namespace {

using Step = ScriptedServer;

struct Done : IOnHttpRequestComplete {
  int calls = 0;
  void OnHttpRequestComplete(HttpRequest*) override { ++calls; }
};

// Counts receive completions so a server script can wait until the client has taken a
// piece before it sends the next: each piece then arrives in a receive of its own.
class CountingRequest : public HttpRequest {
 public:
  std::atomic<int> receives{0};
  int lastCount = 0;
  void OnReceiveComplete(DataBuffer* data, int offset, int count, Socket* source) override {
    lastCount = count;
    HttpRequest::OnReceiveComplete(data, offset, count, source);
    ++receives;
  }
};

std::vector<std::string> Lines(const std::vector<String>& lines) {
  std::vector<std::string> out;
  for (const String& s : lines) out.push_back(s.ToUtf8());
  return out;
}

class HttpRequestTest : public ::testing::Test {
 protected:
  void SetUp() override { asynceventInit(); }

  // Sends the request and pumps until it ends; it must end exactly once.
  void Fetch(const std::string& url, const std::string& body = "", const char* mime = "") {
    req->New(String("GET"), String::FromUtf8(url), done);
    if (body.empty()) {
      req->Send();
    } else {
      req->Send(String::FromUtf8(body), String(mime), String("utf8"));
    }
    ASSERT_TRUE(PumpUntil([&] { return done->calls > 0; }));
    for (int i = 0; i < 5; ++i) UpdateAsyncEvents();
    EXPECT_EQ(done->calls, 1);
    EXPECT_FALSE(req->socket->IsOpen());
  }

  std::string Local(int port, const std::string& target) {
    return "http://127.0.0.1:" + std::to_string(port) + target;
  }

  std::shared_ptr<CountingRequest> req = std::make_shared<CountingRequest>();
  std::shared_ptr<Done> done = std::make_shared<Done>();
};

TEST_F(HttpRequestTest, RequestHeadGoesOutWhole) {
  {
    ScriptedServer server({Step::Read("\r\n\r\n")});
    req->New(String("GET"), String::FromUtf8(Local(server.port(), "/p?q")), done);
    std::string head = "GET //p?q HTTP/1.0\r\nHost: 127.0.0.1\r\n\r\n";
    EXPECT_EQ(req->RequestHead().ToUtf8(), head);
    req->Send();
    ASSERT_TRUE(PumpUntil([&] { return done->calls > 0; }));
    EXPECT_EQ(server.Request(), head);
  }
  // A head longer than the 4096-byte send buffer, and a body after it.
  req = std::make_shared<CountingRequest>();
  done = std::make_shared<Done>();
  std::string query(5000, 'q');
  std::string body = "caf\xC3\xA9=1";
  ScriptedServer server({Step::Read(body)});
  Fetch(Local(server.port(), "/s?" + query), body, "text/plain");
  std::string want = "GET //s?" + query +
                     " HTTP/1.0\r\nHost: 127.0.0.1\r\nContent-Type: text/plain\r\n"
                     "Content-Length: 7\r\n\r\n" + body;
  std::string got = server.Request();
  // Compared quietly: the head is too long to print usefully.
  EXPECT_EQ(got.size(), want.size());
  size_t at = std::mismatch(got.begin(), got.end(), want.begin(), want.end()).first - got.begin();
  EXPECT_TRUE(got == want) << "differs from byte " << at << ": "
                           << got.substr(at > 20 ? at - 20 : 0, 60);
}

TEST_F(HttpRequestTest, PostSendsABodyOfBytesAsTheyAre) {
  // Every byte value, NUL and those no text encoding keeps, past the send buffer's size.
  std::vector<uint8_t> bytes(20000);
  for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = uint8_t(i * 7 + i / 256);
  std::string body(bytes.begin(), bytes.end());
  ScriptedServer server({Step::Read(body.substr(body.size() - 64)),
                         Step::Send("HTTP/1.0 200 OK\r\n\r\nok")});
  req->New(String("POST"), String::FromUtf8(Local(server.port(), "/replays")), done);
  req->Send(bytes, String("application/octet-stream"));
  ASSERT_TRUE(PumpUntil([&] { return done->calls > 0; }));
  EXPECT_EQ(req->status, 200);
  std::string want = "POST //replays HTTP/1.0\r\nHost: 127.0.0.1\r\nContent-Type: "
                     "application/octet-stream\r\nContent-Length: 20000\r\n\r\n" + body;
  std::string got = server.Request();
  EXPECT_EQ(got.size(), want.size());
  EXPECT_TRUE(got == want) << "the request differs";
}

TEST_F(HttpRequestTest, ReadsAnswersAsARealNetworkDeliversThem) {
  auto after = [](CountingRequest* r, int n) {
    return Step::Wait([r, n] { return r->receives >= n; });
  };
  std::string longLine = "X-Long: " + std::string(20000, 'a');
  struct Case {
    const char* name;
    std::function<std::vector<ScriptedServer::Step>(CountingRequest*)> script;
    int status;
    std::string text;
    std::vector<std::string> headers;
  } cases[] = {
      {"split in a head line and in the body",
       [&](CountingRequest* r) {
         return std::vector{Step::Read("\r\n\r\n"), Step::Send("HTTP/1.1 200 OK\r\nContent-Ty"),
                            after(r, 1), Step::Send("pe: text/plain\r\n\r\nhel"), after(r, 2),
                            Step::Send("lo")};
       },
       200, "hello", {"HTTP/1.1 200 OK", "Content-Type: text/plain"}},
      {"bare line feeds and lower case",
       [&](CountingRequest*) {
         return std::vector{Step::Read("\r\n\r\n"),
                            Step::Send("http/1.1 201 Created\nX-A:  1 \n\nbody")};
       },
       201, "body", {"http/1.1 201 Created", "X-A:  1"}},
      {"a character split between two receives",
       [&](CountingRequest* r) {
         return std::vector{Step::Read("\r\n\r\n"), Step::Send("HTTP/1.0 200 OK\r\n\r\nA\xC3"),
                            after(r, 1), Step::Send("\xA9" "B")};
       },
       200, "A\xC3\xA9" "B", {"HTTP/1.0 200 OK"}},
      {"a status line without a reason phrase",
       [&](CountingRequest*) {
         return std::vector{Step::Read("\r\n\r\n"), Step::Send("HTTP/1.0 200\r\n\r\nbody")};
       },
       -1, "", {"HTTP/1.0 200"}},
      {"no HTTP status line",
       [&](CountingRequest*) {
         return std::vector{Step::Read("\r\n\r\n"), Step::Send("FOO 200 OK\r\n\r\nbody")};
       },
       -1, "", {"FOO 200 OK"}},
      {"an empty head",
       [&](CountingRequest*) {
         return std::vector{Step::Read("\r\n\r\n"), Step::Send("\r\nbody")};
       },
       -1, "", {}},
      {"a head line longer than the receive buffer",
       [&](CountingRequest*) {
         return std::vector{Step::Read("\r\n\r\n"),
                            Step::Send("HTTP/1.0 200 OK\r\n" + longLine + "\r\n\r\nbody")};
       },
       -1, "", {"HTTP/1.0 200 OK"}},
      {"closed before the head ends",
       [&](CountingRequest*) {
         return std::vector{Step::Read("\r\n\r\n"), Step::Send("HTTP/1.0 200 OK\r\nX-A: 1\r\n")};
       },
       -1, "", {"HTTP/1.0 200 OK", "X-A: 1"}},
      {"a connection reset after the whole declared body",
       [&](CountingRequest* r) {
         return std::vector{Step::Read("\r\n\r\n"),
                            Step::Send("HTTP/1.0 200 OK\r\nContent-Length: 5\r\n\r\nhello"),
                            after(r, 1), Step::Reset()};
       },
       200, "hello", {"HTTP/1.0 200 OK", "Content-Length: 5"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    req = std::make_shared<CountingRequest>();
    done = std::make_shared<Done>();
    ScriptedServer server(c.script(req.get()));
    Fetch(Local(server.port(), "/x"));
    EXPECT_EQ(req->status, c.status);
    EXPECT_EQ(req->ResponseText().ToUtf8(), c.text);
    if (c.status > 0) {
      EXPECT_EQ(req->bytesReceived, int(c.text.size()));
    }
    EXPECT_EQ(Lines(req->headers), c.headers);
  }
  // The reset case did end on a failed receive, not on a close.
  EXPECT_EQ(req->lastCount, -1);
}

TEST_F(HttpRequestTest, AnInvalidPieceFallsBackOnItsOwn) {
  // Valid text in the first receive stays text; only the piece that does not decode
  // becomes raw bytes.
  ScriptedServer server({Step::Read("\r\n\r\n"), Step::Send("HTTP/1.0 200 OK\r\n\r\ncaf\xC3\xA9"),
                         Step::Wait([this] { return req->receives >= 1; }), Step::Send("\xFFz")});
  Fetch(Local(server.port(), "/x"));
  const char16_t expected[] = {u'c', u'a', u'f', 0xE9, 0xFFFF, u'z'};
  EXPECT_EQ(req->ResponseText(), String(expected, 6));
}

TEST_F(HttpRequestTest, FailedConnectionsEndWithNothing) {
  ClosedPort refused;
  for (std::string url :
       {Local(refused.port(), "/x"), std::string("http://no-such-host.invalid/x")}) {
    SCOPED_TRACE(url);
    req = std::make_shared<CountingRequest>();
    done = std::make_shared<Done>();
    Fetch(url);
    EXPECT_EQ(req->status, -1);
    EXPECT_EQ(req->ResponseText(), String());
  }
}

TEST_F(HttpRequestTest, FetchesAFileFromPythonsHttpServer) {
  TempDir dir;
  std::string text = "Hello from loopback: caf\xC3\xA9\nsecond line\n";
  WriteFile(dir.File("hello.txt"), text);
  PythonHttpServer server(dir.path());
  ASSERT_TRUE(server.ready());

  Fetch(Local(server.port(), "/hello.txt"));
  EXPECT_EQ(req->status, 200);
  EXPECT_EQ(req->ResponseText().ToUtf8(), text);
  EXPECT_EQ(req->bytesReceived, int(text.size()));
  std::vector<std::string> head = Lines(req->headers);
  ASSERT_FALSE(head.empty());
  EXPECT_EQ(head[0], "HTTP/1.0 200 OK");
  EXPECT_NE(std::find(head.begin(), head.end(), "Content-Length: " + std::to_string(text.size())),
            head.end());

  req = std::make_shared<CountingRequest>();
  done = std::make_shared<Done>();
  Fetch(Local(server.port(), "/missing.txt"));
  EXPECT_EQ(req->status, 404);
}

}  // namespace
