// Online scores: the score text, its scramble and escapes, the request and the answer.
#include "kelo/online.h"
#include "kelo/state.h"

#include <algorithm>
#include <climits>
#include <cstdlib>

#include "kelo/controls.h"
#include "kelo/profile.h"
#include "net/http_request.h"

#ifndef SCORE_SERVICE
#define SCORE_SERVICE "127.0.0.1:8617"
#endif

const char* const kScoreService = SCORE_SERVICE;

// ---- module globals -----------------------------------------------------------------------
String KELO_ScrambleWord;                // key phrase of the scramble table
int KELO_Scramble[kScrambleLength];      // 0..91 each
int KELO_GameVersion;                    // sent as the fourth field
int KELO_Levels;                         // game types in the score text and the answer
int KELO_CanSend;                        // 1: no request outstanding
int KELO_ForceSend;                      // 1: send on the next update
int KELO_WebQueue;                       // 0 idle, 1 out, 2 answered
String KELO_WebReceived;                 // "N/A" while out, then the answer
int KELO_OnlineBoard;                    // 1 once a valid answer arrived
int KELO_OnScore[kOnlineTableLength];    // block t at 20t, places 0..4
String KELO_OnName[kOnlineTableLength];  // same layout
std::shared_ptr<HttpRequest> webRequest;

namespace {

// The highest game type whose block (best at 20t, its score events at 20t + 10) still lies
// inside the score tables: a larger KELO_Levels is read no further.
constexpr int kMaxLevels = (kOnlineTableLength - 11) / kOnlineBlock;

int Levels() { return std::clamp(KELO_Levels, 0, kMaxLevels); }

// The last 4 characters of "0000" followed by the decimal text.
String R4(int value) { return Right(String("0000") + String(value), 4); }

// Each character with a token, and the token's letter.
constexpr struct {
  char16_t ch;
  char letter;
} kTokens[] = {
    {u'&', 'A'}, {u'\\', 'B'}, {u'\'', 'C'}, {u'`', 'D'}, {u'"', 'E'}, {u'/', 'F'}, {u'>', 'G'},
    {u'#', 'H'}, {u'^', 'I'},  {u'{', 'J'},  {u'}', 'K'}, {u'<', 'L'}, {u'|', 'M'}, {u'%', 'P'},
    {u'?', 'Q'}, {u'+', 'R'},  {u'$', 'S'},  {u',', 'T'}, {u' ', 'U'},
};

// HttpRequest wants a shared completion object; the game's one lives here.
class OnlineListener : public IOnHttpRequestComplete {
 public:
  void OnHttpRequestComplete(HttpRequest* request) override { ::OnHttpRequestComplete(request); }
};

std::shared_ptr<IOnHttpRequestComplete> Listener() {
  static auto listener = std::make_shared<OnlineListener>();
  return listener;
}

constexpr size_t kUploadsWaiting = 3;
constexpr size_t kUploadMaxBytes = 65536;  // the service takes no more
std::vector<std::vector<uint8_t>> g_uploadsWaiting;
std::vector<std::shared_ptr<HttpRequest>> g_uploads;  // in flight, kept alive until done

// An upload's end, whatever it was: it is forgotten.
class UploadListener : public IOnHttpRequestComplete {
 public:
  void OnHttpRequestComplete(HttpRequest* request) override {
    g_uploads.erase(std::remove_if(g_uploads.begin(), g_uploads.end(),
                                   [request](const auto& r) { return r.get() == request; }),
                    g_uploads.end());
  }
};

// To the service that has just answered the scores.
void SendReplayUploads(const Url& service) {
  static auto listener = std::make_shared<UploadListener>();
  const String target =
      String("http://") + service.Domain() + ":" + String(service.Port()) + "/replays";
  for (auto& bytes : g_uploadsWaiting) {
    auto request = std::make_shared<HttpRequest>();
    g_uploads.push_back(request);
    request->New("POST", target, listener);
    request->Send(bytes, "application/octet-stream");
  }
  g_uploadsWaiting.clear();
}

}  // namespace

void keloOnlineInit() {
  KELO_ScrambleWord = "Gravlin";
  std::fill(std::begin(KELO_Scramble), std::end(KELO_Scramble), 0);
  KELO_GameVersion = 1;
  KELO_Levels = 3;
  KELO_CanSend = 1;
  KELO_ForceSend = 0;
  KELO_WebQueue = 0;
  KELO_WebReceived = String();
  KELO_OnlineBoard = 0;
  std::fill(std::begin(KELO_OnScore), std::end(KELO_OnScore), 0);
  std::fill(std::begin(KELO_OnName), std::end(KELO_OnName), String());
  webRequest.reset();
}

void SetGameNumber(int number) {
  KELO_GameNum = number == INT_MIN ? INT_MAX : std::abs(number);
  Rescramble();
}

void SetScrambleWord(const String& phrase) {
  KELO_ScrambleWord = phrase;
  Rescramble();
}

void Rescramble() {
  int length = KELO_ScrambleWord.Length();
  if (length == 0 || KELO_GameNum <= 0) return;
  for (int i = 0; i < kScrambleLength; ++i)  // 64-bit sum: a large game number cannot overflow
    KELO_Scramble[i] = int((i + (long long)KELO_ScrambleWord[i % length] + KELO_GameNum) % 92);
}

String Scramble(const String& text) {
  std::u16string out(size_t(text.Length()), u' ');
  int a = 0;
  for (int i = 0; i < text.Length(); ++i) {
    int c = text[i];
    int v = (c >= 32 && c <= 123) ? c - 32 : 0;  // anything else goes as a space
    a = (a + KELO_Scramble[i % kScrambleLength]) % 92;
    out[size_t(i)] = char16_t((v + a) % 92 + 32);
  }
  return String(std::u16string_view(out));
}

String ScoreText(int kind) {
  const String sep = "{";
  String text = MyUserID() + sep + MyName() + sep + R4(KELO_GameNum) + sep +
                R4(KELO_GameVersion) + sep + R4(kind) + sep;
  if (kind == 0)
    for (int t = 1; t <= Levels(); ++t)
      text += String(KELO_Score[kOnlineBlock * t]) + sep +
              String(KELO_Score[kOnlineBlock * t + 10]) + sep;
  return text + "KELO" + sep;
}

String EscapeQuery(const String& query) {
  std::u16string out;
  for (char16_t c : query) {
    const auto* token = std::find_if(std::begin(kTokens), std::end(kTokens),
                                     [c](const auto& t) { return t.ch == c; });
    if (token == std::end(kTokens)) {
      out += c;
    } else {
      out += u"*!";
      out += char16_t(token->letter);
      out += u"!*";
    }
  }
  return String(std::u16string_view(out));
}

String ScoreBaseURL() {
  return String("http://") + kScoreService + "/Scores.php?Game=" + R4(KELO_GameNum) + "&Score=";
}

void SendScores(int kind) {
  if (KELO_Replaying) return;
  if (KELO_AllowName == 0 || KELO_CanSend != 1 || MyName() == "Enter Name   ") return;
  KELO_CanSend = 0;
  GetURL(ScoreBaseURL(), Scramble(ScoreText(kind)), 1);
}

void QueueReplayUpload(std::vector<uint8_t> bytes) {
  if (KELO_Replaying || bytes.empty() || bytes.size() > kUploadMaxBytes) return;
  if (g_uploadsWaiting.size() >= kUploadsWaiting) g_uploadsWaiting.erase(g_uploadsWaiting.begin());
  g_uploadsWaiting.push_back(std::move(bytes));
}

int ReplayUploadsPending() { return int(g_uploadsWaiting.size() + g_uploads.size()); }

void GetURL(const String& base, const String& query, int escape) {
  String url = base + (escape == 1 ? EscapeQuery(query) : query);
  webRequest = std::make_shared<HttpRequest>();
  webRequest->New("GET", url, Listener());
  KELO_WebQueue = 1;
  KELO_WebReceived = "N/A";
  webRequest->Send();
}

void OnHttpRequestComplete(HttpRequest* request) {
  String answer = request->ResponseText();
  if (request == webRequest.get()) {
    KELO_WebQueue = 2;
    KELO_WebReceived = answer;
  }
  KELO_CanSend = 1;
  if (Left(answer, 12) == "OnlineScores") {
    ManageOnline(answer);
    // The scores are stored: their replays can be verified.
    if (request->url) SendReplayUploads(*request->url);
  }
}

void ManageOnline(const String& answer) {
  KELO_CanSend = 1;
  KELO_OnlineBoard = 1;
  std::vector<String> fields = answer.Split("{");
  if (fields.empty() || fields[0] != "OnlineScores") {
    KELO_OnlineBoard = 0;
    return;
  }
  // A short answer is read only as far as it goes: an entry whose score field is missing
  // keeps its name and score.
  const int count = int(fields.size());
  for (int t = 1; t <= Levels(); ++t)
    for (int i = 0; i < kOnlinePlaces; ++i) {
      int nameAt = 22 * t - 20 + 4 * i;
      if (nameAt + 1 >= count) return;
      KELO_OnScore[kOnlineBlock * t + i] = fields[size_t(nameAt + 1)].ToInt();
      KELO_OnName[kOnlineBlock * t + i] = fields[size_t(nameAt)];
    }
}

void UpdateOnline() {
  if (KELO_ForceSend != 1) return;
  KELO_CanSend = 1;
  SendScores(0);
  KELO_ForceSend = 0;
}

void ResumeOnline() { KELO_CanSend = 1; }
