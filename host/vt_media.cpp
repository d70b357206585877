// Data paths and the loading of images and sounds: plain files, no window system.
#include <cstdio>

#include "host/vt_game.h"
#include "host/vt_platform.h"
#include "stb_image.h"

static VtAudioReader g_wavReader = nullptr;
static VtAudioReader g_oggReader = nullptr;

void vtSetAudioReaders(VtAudioReader wav, VtAudioReader ogg) {
  g_wavReader = wav;
  g_oggReader = ogg;
}

String VtGame::PathToFilePath(const String& path) {
  if (!path.StartsWith("vantix:")) return path;
  if (baseDir.Empty()) {
    // The whole name: Linux paths are not held to a 260-unit buffer.
    String exe = String::FromUtf8(vtExecutablePath()).Replace("\\", "/");
    int slash = exe.FindLast("/");
    baseDir = slash >= 0 ? exe.Slice(0, slash) : String();
  }
  if (path.StartsWith("vantix://data/")) return baseDir + "/data/" + path.Slice(14);
  if (path.StartsWith("vantix://internal/")) {
    if (internalDir.Empty()) internalDir = baseDir + "/internal";
    return internalDir + "/" + path.Slice(18);
  }
  if (path.StartsWith("vantix://external/")) return baseDir + "/external/" + path.Slice(18);
  return String();
}

VtBuffer vtLoadImage(std::FILE* f, int* width, int* height, int* depth) {
  int w = 0, h = 0, d = 0;
  long here = std::ftell(f), end = -1;
  if (here >= 0 && std::fseek(f, 0, SEEK_END) == 0) end = std::ftell(f);
  if (end < here || std::fseek(f, here, SEEK_SET) != 0) return nullptr;
  // The header alone first (the file position comes back): a few bytes can declare an
  // image that would take gigabytes and seconds to decode, or one no real file of that
  // length could fill.
  bool fits = stbi_info_from_file(f, &w, &h, &d) && w > 0 && h > 0 && w <= kVtMaxImageSide &&
              h <= kVtMaxImageSide && long(w) * h <= kVtMaxImagePixels &&
              long(w) * h <= (end - here) * kVtMaxImageExpansion;
  unsigned char* pixels = fits ? stbi_load_from_file(f, &w, &h, &d, 0) : nullptr;
  if (!pixels) return nullptr;
  if (width) *width = w;
  if (height) *height = h;
  if (depth) *depth = d;
  return VtBuffer(pixels);  // stb_image allocates with malloc
}

VtBuffer VtGame::LoadImageData(const String& path, int* width, int* height, int* depth) {
  std::FILE* f = OpenFile(path, "rb");
  if (!f) return nullptr;
  VtBuffer pixels = vtLoadImage(f, width, height, depth);
  std::fclose(f);
  return pixels;
}

VtBuffer VtGame::LoadAudioData(const String& path, int* length, int* channels, int* format,
                               int* hertz) {
  String lower = path.ToLower();
  bool wav = lower.EndsWith(".wav");
  if (!wav && !lower.EndsWith(".ogg")) return nullptr;
  VtAudioReader reader = wav ? g_wavReader : g_oggReader;
  std::FILE* f = OpenFile(path, "rb");
  if (!f) return nullptr;
  VtBuffer out = reader ? reader(f, length, channels, format, hertz) : nullptr;
  std::fclose(f);
  return out;
}
