// datagen: writes the game's whole data folder (pictures, fonts, sounds, the tune) from
// this source code, or previews a written folder.
//
//   datagen OUT_DIR [--fonts DIR]
//   datagen --preview DATA_DIR SHEET.png [--width N] [--only NAME] [--fonts DIR]
//   datagen --icons OUT_DIR
//   datagen --icon-source OUT.cpp
#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "tools/datagen/datagen.h"

namespace {

// Font folder used unless --fonts names another; only the preview and the full build load fonts.
const char* const kDefaultFontDir = "/usr/share/fonts/truetype/dejavu";

// Succeeds if the directory was created or already exists as a directory; a plain file at the path
// fails. Parents are not created, so callers must make each level in order.
bool MakeDir(const std::string& path) {
  if (mkdir(path.c_str(), 0755) == 0) return true;
  struct stat st;
  return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// Exit code 2 marks bad arguments, apart from 1 for failed work.
int Usage() {
  std::fprintf(stderr,
               "usage: datagen OUT_DIR [--fonts DIR]\n"
               "       datagen --preview DATA_DIR SHEET.png [--width N] [--only NAME] [--fonts DIR]\n"
               "       datagen --icons OUT_DIR\n"
               "       datagen --icon-source OUT.cpp\n");
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  std::string fontDir = kDefaultFontDir, only;
  std::string positional[3];
  int npos = 0, width = 0;
  bool preview = false, icons = false, iconSource = false;
  // Options may come in any order. An option that needs a value but ends the list, a fourth
  // positional, or any other word starting with '-' all end in Usage.
  for (int i = 1; i < argc; ++i) {
    if (!std::strcmp(argv[i], "--preview")) {
      preview = true;
    } else if (!std::strcmp(argv[i], "--icons")) {
      icons = true;
    } else if (!std::strcmp(argv[i], "--icon-source")) {
      iconSource = true;
    } else if (!std::strcmp(argv[i], "--fonts") && i + 1 < argc) {
      fontDir = argv[++i];
    } else if (!std::strcmp(argv[i], "--only") && i + 1 < argc) {
      only = argv[++i];
    } else if (!std::strcmp(argv[i], "--width") && i + 1 < argc) {
      // atoi yields 0 for non-numeric text, which Preview treats as no downscaling.
      width = std::atoi(argv[++i]);
    } else if (npos < 3 && argv[i][0] != '-') {
      positional[npos++] = argv[i];
    } else {
      return Usage();
    }
  }
  // Modes take precedence in this order: icon source, icons, preview, full build. Both icon modes
  // return before the fonts are loaded.
  if (iconSource) {
    if (npos != 1 || preview || icons) return Usage();
    return datagen::MakeIconSource(positional[0]) ? 0 : 1;
  }
  if (icons) {
    if (npos != 1 || preview) return Usage();
    if (!MakeDir(positional[0])) {
      std::fprintf(stderr, "datagen: cannot create %s\n", positional[0].c_str());
      return 1;
    }
    return datagen::MakeAppIcons(positional[0]) ? 0 : 1;
  }
  datagen::Fonts fonts;
  if (!fonts.Load(fontDir)) {
    std::fprintf(stderr, "datagen: cannot read the DejaVu fonts in %s\n", fontDir.c_str());
    return 1;
  }
  if (preview) {
    if (npos != 2) return Usage();
    return datagen::Preview(positional[0], positional[1], width, fonts, only) ? 0 : 1;
  }
  if (npos != 1) return Usage();
  const std::string& out = positional[0];
  // The output root is made first, then "/617" before "/617/sfx", because MakeDir makes one level
  // at a time.
  for (const char* sub : {"", "/common", "/617", "/617/sfx"})
    if (!MakeDir(out + sub)) {
      std::fprintf(stderr, "datagen: cannot create %s%s\n", out.c_str(), sub);
      return 1;
    }
  bool ok = datagen::MakeImages(out, fonts);
  // MakeSounds is on the left of && so it still runs when MakeImages failed.
  ok = datagen::MakeSounds(out) && ok;
  return ok ? 0 : 1;
}
