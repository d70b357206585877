// Prints valid score requests for the score service's load test, one request target a
// line, as the game would send them: distinct players, plausible scores on every game type.
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>

#include "server/protocol.h"

int main(int argc, char** argv) {
  int count = argc > 1 ? std::atoi(argv[1]) : 10000;
  auto table = scores::ScrambleTable(scores::kDefaultPhrase, scores::kDefaultGame);
  std::mt19937 rng(617);
  for (int n = 0; n < count; ++n) {
    char id[32];
    std::snprintf(id, sizeof id, "2026%013d", n);
    std::string name = "Load " + std::to_string(n);
    name.resize(13, ' ');
    std::string text = std::string(id) + "{" + name + "{" + scores::R4(scores::kDefaultGame) +
                       "{0001{0000{";
    for (int t = 0; t < 3; ++t) {
      int events = std::uniform_int_distribution<int>(1, 60)(rng);
      int k = std::uniform_int_distribution<int>(events, events * (events + 1) / 2)(rng);
      text += std::to_string(5 * k) + "{" + std::to_string(events) + "{";
    }
    text += "KELO{";
    std::printf("//Scores.php?Game=%s&Score=%s\n", scores::R4(scores::kDefaultGame).c_str(),
                scores::Escape(scores::Scramble(text, table)).c_str());
  }
  return 0;
}
