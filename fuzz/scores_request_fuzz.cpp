// The score service's reading of a request over any bytes: the Game value up to the first
// "&", the Score value after it, checked as the service checks them; an accepted score's
// answer keeps its field count whatever the name holds.
#include <cstdlib>
#include <string>

#include "server/protocol.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const auto table = scores::ScrambleTable(scores::kDefaultPhrase, scores::kDefaultGame);
  std::string in(reinterpret_cast<const char*>(data), size);
  size_t amp = in.find('&');
  std::string game = in.substr(0, amp);
  std::string score = amp == std::string::npos ? "" : in.substr(amp + 1);
  std::string why;
  auto s = scores::ParseRequest(game, score, scores::kDefaultGame, table, why);
  // The same bytes read as an unscrambled score text, to reach the field checks directly.
  auto direct = scores::ParseScoreText(in, scores::kDefaultGame, why);
  for (const auto& sub : {s, direct}) {
    if (!sub) continue;
    std::vector<std::vector<scores::BoardEntry>> boards(sub->levels.size());
    for (size_t t = 0; t < boards.size(); ++t)
      boards[t].push_back({sub->name, sub->levels[t].score, sub->levels[t].events, 0});
    std::string answer = scores::BuildAnswer(scores::kDefaultGame, boards);
    size_t braces = 0;
    for (char c : answer) braces += c == '{';
    if (braces != 2 + 22 * boards.size()) std::abort();
  }
  return 0;
}
