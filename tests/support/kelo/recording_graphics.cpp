/*
 * Stands in for the graphics device: each call is appended to a log as a Call, the colour and
 * matrix setters also keep the base class's state fields, and surfaces are bare size records whose
 * paths are remembered by address. Tests register sizes and missing paths before anything loads,
 * run a pass, read the log through Calls, Lines and Count, and Clear it before the next pass.
 */
#include "support/kelo/recording_graphics.h"

#include <cstdio>

RecordingGraphics::RecordingGraphics(int w, int h) {
  width = w;
  height = h;
}

void RecordingGraphics::Log(const char* op, std::vector<float> args, const gxtkSurface* surface) {
  // The surface name comes from paths_, so it is empty for a null surface or one not made here.
  calls_.push_back({op, std::move(args), surface ? PathOf(surface) : std::string()});
}

std::string FormatCall(const RecordingGraphics::Call& call) {
  std::string line = call.op;
  char buf[32];
  for (float a : call.args) {
    // %g keeps whole numbers bare, so 75 prints as "75" and 0.5 as "0.5", and lines can be
    // compared as text.
    std::snprintf(buf, sizeof buf, " %g", double(a));
    line += buf;
  }
  if (!call.surface.empty()) line += " " + call.surface;
  return line;
}

std::vector<RecordingGraphics::Call> RecordingGraphics::Calls(const std::string& op) const {
  std::vector<Call> out;
  for (const Call& c : calls_)
    if (c.op == op) out.push_back(c);
  return out;
}

std::vector<std::string> RecordingGraphics::Lines() const {
  std::vector<std::string> out;
  for (const Call& c : calls_) out.push_back(FormatCall(c));
  return out;
}

std::vector<std::string> RecordingGraphics::Lines(const std::string& op) const {
  std::vector<std::string> out;
  for (const Call& c : calls_)
    if (c.op == op) out.push_back(FormatCall(c));
  return out;
}

int RecordingGraphics::Count(const std::string& op) const {
  int n = 0;
  for (const Call& c : calls_) n += c.op == op;
  return n;
}

std::string RecordingGraphics::PathOf(const gxtkSurface* surface) const {
  // Keyed by address, so only a surface object this device filled has a name; any other reads as
  // "".
  auto it = paths_.find(surface);
  return it == paths_.end() ? std::string() : it->second;
}

// ---- the device: log, keep the state fields the base class keeps, draw nothing ----------

int RecordingGraphics::BeginRender() {
  Log("BeginRender", {});
  // Resets the base class's per-frame batch counter as a real pass would; returning 1 reports the
  // pass as begun.
  batchCount = 0;
  return 1;
}

void RecordingGraphics::EndRender() { Log("EndRender", {}); }

void RecordingGraphics::DiscardGraphics() { Log("DiscardGraphics", {}); }

std::shared_ptr<gxtkSurface> RecordingGraphics::LoadSurface(const String& path) {
  auto surface = std::make_shared<gxtkSurface>();
  // A missing path still leaves its LoadSurface call in the log; the caller then gets a null
  // pointer.
  if (!LoadSurface(*surface, path)) return nullptr;
  return surface;
}

std::shared_ptr<gxtkSurface> RecordingGraphics::CreateSurface(int w, int h) {
  auto surface = std::make_shared<gxtkSurface>();
  surface->width = w;
  surface->height = h;
  surface->depth = 4;
  // Every created surface shares the name "created", so its draw lines end in that word.
  paths_[surface.get()] = "created";
  Log("CreateSurface", {float(w), float(h)});
  return surface;
}

bool RecordingGraphics::LoadSurface(gxtkSurface& surface, const String& path) {
  std::string p = path.ToUtf8();
  // Pushed directly rather than through Log, so the requested path is logged even when the load is
  // refused below.
  calls_.push_back({"LoadSurface", {}, p});
  if (missing_.count(p) || missing_.count("*")) return false;
  auto it = sizes_.find(p);
  // With no registered size the surface is 1024 x 1024; after SetSurfaceSize("a.png", 64, 32) that
  // path loads as 64 x 32.
  surface.width = it == sizes_.end() ? 1024 : it->second.first;
  surface.height = it == sizes_.end() ? 1024 : it->second.second;
  surface.depth = 4;
  paths_[&surface] = p;
  return true;
}

void RecordingGraphics::Cls(float r, float g, float b) { Log("Cls", {r, g, b}); }

void RecordingGraphics::SetAlpha(float a) {
  alpha = a;
  // The packed colour is rebuilt from the kept r, g, b and the new alpha, so code reading
  // packedColor sees what a real device would hold.
  packedColor = PackColor(r, g, b, alpha);
  Log("SetAlpha", {a});
}

void RecordingGraphics::SetColor(float r_, float g_, float b_) {
  r = r_, g = g_, b = b_;
  packedColor = PackColor(r, g, b, alpha);
  Log("SetColor", {r_, g_, b_});
}

void RecordingGraphics::SetBlend(int blend) { Log("SetBlend", {float(blend)}); }

void RecordingGraphics::SetScissor(int x, int y, int w, int h) {
  Log("SetScissor", {float(x), float(y), float(w), float(h)});
}

void RecordingGraphics::SetMatrix(float ix_, float iy_, float jx_, float jy_, float tx_,
                                  float ty_) {
  ix = ix_, iy = iy_, jx = jx_, jy = jy_, tx = tx_, ty = ty_;
  // Only the identity matrix clears the flag; SetMatrix(1, 0, 0, 1, 5, 0) sets it because tx is 5.
  transformed = ix != 1 || iy != 0 || jx != 0 || jy != 1 || tx != 0 || ty != 0;
  Log("SetMatrix", {ix_, iy_, jx_, jy_, tx_, ty_});
}

void RecordingGraphics::DrawPoint(float x, float y) { Log("DrawPoint", {x, y}); }

void RecordingGraphics::DrawRect(float x, float y, float w, float h) {
  Log("DrawRect", {x, y, w, h});
}

void RecordingGraphics::DrawLine(float x1, float y1, float x2, float y2) {
  Log("DrawLine", {x1, y1, x2, y2});
}

void RecordingGraphics::DrawOval(float x, float y, float w, float h) {
  Log("DrawOval", {x, y, w, h});
}

void RecordingGraphics::DrawPoly(const std::vector<float>& verts) { Log("DrawPoly", verts); }

void RecordingGraphics::DrawPoly2(const std::vector<float>& verts,
                                  const std::shared_ptr<gxtkSurface>& surface, int srcx,
                                  int srcy) {
  // The source offset follows the vertices, so a triangle logs six coordinates, then srcx and
  // srcy.
  std::vector<float> args = verts;
  args.push_back(float(srcx));
  args.push_back(float(srcy));
  Log("DrawPoly2", std::move(args), surface.get());
}

void RecordingGraphics::DrawSurface(const std::shared_ptr<gxtkSurface>& surface, float x,
                                    float y) {
  Log("DrawSurface", {x, y}, surface.get());
}

void RecordingGraphics::DrawSurface2(const std::shared_ptr<gxtkSurface>& surface, float x,
                                     float y, int srcx, int srcy, int srcw, int srch) {
  Log("DrawSurface2", {x, y, float(srcx), float(srcy), float(srcw), float(srch)}, surface.get());
}

void RecordingGraphics::ReadPixels(std::vector<int>& /*pixels*/, int x, int y, int w, int h,
                                   int offset, int pitch) {
  // The pixel buffer is left as it was; only the rectangle and its layout are logged.
  Log("ReadPixels", {float(x), float(y), float(w), float(h), float(offset), float(pitch)});
}

void RecordingGraphics::WritePixels2(const std::shared_ptr<gxtkSurface>& surface,
                                     const std::vector<int>& /*pixels*/, int x, int y, int w,
                                     int h, int offset, int pitch) {
  Log("WritePixels2", {float(x), float(y), float(w), float(h), float(offset), float(pitch)},
      surface.get());
}
