// RecordingGraphics: a graphics device that draws nothing and logs every call it gets, so a
// test can check what a frame would draw without OpenGL.
//
// Each call becomes one Call (the operation's name, its numeric arguments in order, and the
// name of the surface it drew from) and one text line such as "DrawRect 75 90 50 20".
// Surfaces are made without textures: LoadSurface gives one of the size registered for its
// path (1024 x 1024 unless told otherwise), or none for a path marked missing.
#pragma once

#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "devices/gxtk_graphics.h"

class RecordingGraphics : public gxtkGraphics {
 public:
  struct Call {
    std::string op;           // "SetColor", "DrawSurface2", ...
    std::vector<float> args;  // numeric arguments in order (ints as floats)
    std::string surface;      // path of the surface drawn from or loaded, else empty
  };

  // The device reports this window size from Width(), Height() and BeginRender.
  RecordingGraphics(int width = 1024, int height = 768);

  // ---- what the test sets up ----
  void SetSize(int w, int h) { width = w, height = h; }
  void SetSurfaceSize(const std::string& path, int w, int h) { sizes_[path] = {w, h}; }
  // That path loads nothing; "*" makes every path load nothing.
  void SetMissing(const std::string& path) { missing_.insert(path); }

  // ---- what the test reads ----
  const std::vector<Call>& Calls() const { return calls_; }
  std::vector<Call> Calls(const std::string& op) const;  // only those of one operation
  // Every call as a text line: the name, then each argument with %g, then the surface.
  std::vector<std::string> Lines() const;
  std::vector<std::string> Lines(const std::string& op) const;
  int Count(const std::string& op) const;
  void Clear() { calls_.clear(); }
  // The path a surface was loaded from ("" for one this device did not make).
  std::string PathOf(const gxtkSurface* surface) const;

  // ---- the device ----
  int BeginRender() override;
  void EndRender() override;
  void DiscardGraphics() override;
  std::shared_ptr<gxtkSurface> LoadSurface(const String& path) override;
  std::shared_ptr<gxtkSurface> CreateSurface(int width, int height) override;
  bool LoadSurface(gxtkSurface& surface, const String& path) override;
  void Cls(float r, float g, float b) override;
  void SetAlpha(float alpha) override;
  void SetColor(float r, float g, float b) override;
  void SetBlend(int blend) override;
  void SetScissor(int x, int y, int w, int h) override;
  void SetMatrix(float ix, float iy, float jx, float jy, float tx, float ty) override;
  void DrawPoint(float x, float y) override;
  void DrawRect(float x, float y, float w, float h) override;
  void DrawLine(float x1, float y1, float x2, float y2) override;
  void DrawOval(float x, float y, float w, float h) override;
  void DrawPoly(const std::vector<float>& verts) override;
  void DrawPoly2(const std::vector<float>& verts, const std::shared_ptr<gxtkSurface>& surface,
                 int srcx, int srcy) override;
  void DrawSurface(const std::shared_ptr<gxtkSurface>& surface, float x, float y) override;
  void DrawSurface2(const std::shared_ptr<gxtkSurface>& surface, float x, float y, int srcx,
                    int srcy, int srcw, int srch) override;
  void ReadPixels(std::vector<int>& pixels, int x, int y, int w, int h, int offset,
                  int pitch) override;
  void WritePixels2(const std::shared_ptr<gxtkSurface>& surface, const std::vector<int>& pixels,
                    int x, int y, int w, int h, int offset, int pitch) override;

 private:
  void Log(const char* op, std::vector<float> args, const gxtkSurface* surface = nullptr);

  std::vector<Call> calls_;
  std::map<std::string, std::pair<int, int>> sizes_;
  std::set<std::string> missing_;
  std::map<const gxtkSurface*, std::string> paths_;
};

// Formats one call as its text line.
std::string FormatCall(const RecordingGraphics::Call& call);
