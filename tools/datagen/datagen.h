// The data tool's parts: image makers, sound makers and the preview. Each maker writes its
// files below the data folder it is given and returns false when a file cannot be written.
#pragma once

#include <string>
#include <vector>

#include "tools/datagen/canvas.h"

namespace datagen {

// The palette the pictures and the icon share.
inline constexpr Rgba kCyan{0.2f, 0.92f, 1, 1};
inline constexpr Rgba kMagenta{1, 0.25f, 0.8f, 1};
inline constexpr Rgba kYellow{1, 0.88f, 0.2f, 1};
inline constexpr Rgba kGreen{0.35f, 1, 0.45f, 1};
inline constexpr Rgba kOrange{1, 0.55f, 0.15f, 1};
inline constexpr Rgba kViolet{0.62f, 0.38f, 1, 1};
inline constexpr Rgba kRed{1, 0.28f, 0.3f, 1};
inline constexpr Rgba kBlue{0.3f, 0.55f, 1, 1};
inline constexpr Rgba kWhite{1, 1, 1, 1};
inline constexpr Rgba kInk{0.03f, 0.02f, 0.08f, 1};
inline constexpr Rgba kPlate{0.05f, 0.04f, 0.13f, 1};

// The three faces the pictures use, all from one free font family.
struct Fonts {
  Font bold;       // titles and labels
  Font condensed;  // the game font's glyphs
  Font mono;       // the runtime's small default font
  bool Load(const std::string& dir);
};

// One image file: its path below the data folder and how its loader cuts it.
struct ImageFile {
  const char* path;
  int frameW, frameH, frames;
};
// One sound file below the data folder.
struct SoundFile {
  const char* path;
};

const std::vector<ImageFile>& ImageList();
const std::vector<SoundFile>& SoundList();

bool MakeImages(const std::string& dataDir, const Fonts& fonts);
bool MakeSounds(const std::string& dataDir);
// The desktop icon, one PNG per size: dir/hatchwarden-<size>.png.
const std::vector<int>& AppIconSizes();
bool MakeAppIcons(const std::string& dir);
bool MakeIconSource(const std::string& path);

// Contact sheet of every image in dataDir (frames outlined and numbered), scaled to
// `width` pixels (0: full size), and one line per sound with its length and peak on
// standard output. A non-empty `only` keeps the images whose path contains it.
bool Preview(const std::string& dataDir, const std::string& pngPath, int width,
             const Fonts& fonts, const std::string& only = "");

}  // namespace datagen
