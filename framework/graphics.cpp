/*
 * Keeps the game's drawing state in one GraphicsContext (matrix, matrix stack, colour, alpha,
 * blend, scissor and font) and forwards it to the graphics device only while a render pass runs.
 * BeginRender copies the installed device into renderDevice and resets the state, and EndRender
 * clears it. Calls made outside a pass only record values or draw nothing. Matrix changes only
 * mark the context dirty; Target sends the matrix just before each draw that uses it. Images pair
 * a surface with a list of frame offsets, and the draw calls pick a frame by index and place it by
 * the image's handle.
 */
#include "framework/graphics.h"

#include <cmath>

#include "host/vt_game.h"
#include "host/vt_runtime.h"

const char* const kImageAlreadyInitialized = "Image already initialized";
const char* const kImageFrameOutside = "Image frame outside surface";

static constexpr float D2R = 0.017453292f;  // degrees to radians
static constexpr int kMatrixStackStart = 192;  // floats: 32 matrices before it grows

namespace graphicsmod {
std::shared_ptr<gxtkGraphics> device;        // none until game start
std::shared_ptr<gxtkGraphics> renderDevice;  // the device while a render pass runs
// Made at start-up so that the module works even before graphicsInit runs.
std::shared_ptr<GraphicsContext> context = std::make_shared<GraphicsContext>();
}  // namespace graphicsmod

using namespace graphicsmod;

int Image::DefaultFlags = 0;

// Replaces the context instead of clearing it, so the matrix stack, font and default font all
// start afresh.
void graphicsInit() {
  device.reset();
  renderDevice.reset();
  context = std::make_shared<GraphicsContext>();
  Image::DefaultFlags = 0;
}

// matrixSp indexes floats in this vector and moves six per pushed matrix.
GraphicsContext::GraphicsContext() : matrixStack(kMatrixStackStart, 0.0f) {}

// Target calls this only while a render device is set. The dirty flag keeps consecutive draws
// under one matrix from sending it again.
void GraphicsContext::Validate() {
  if (!matrixDirty) return;
  if (renderDevice) renderDevice->SetMatrix(ix, iy, jx, jy, tx, ty);
  matrixDirty = false;
}

// transformed is false only for the exact identity: Translate(0, 0) keeps it false, while
// Scale(1.0001, 1) sets it.
static void MatrixChanged(GraphicsContext& c) {
  c.transformed = c.ix != 1 || c.iy != 0 || c.jx != 0 || c.jy != 1 || c.tx != 0 || c.ty != 0;
  c.matrixDirty = true;
}

// ---- device and render pass --------------------------------------------------------------

void SetGraphicsDevice(const std::shared_ptr<gxtkGraphics>& dev) { device = dev; }
std::shared_ptr<gxtkGraphics> GetGraphicsDevice() { return device; }

// Without a device, the pass starts with a 0 by 0 scissor recorded in the context.
void BeginRender() { BeginRender(device ? device->Width() : 0, device ? device->Height() : 0); }

// Resets the matrix, stack, colour, alpha, blend and scissor at every pass start, so state from
// the last frame does not carry over. renderDevice is set first so that the Set calls below reach
// the device, and matrixDirty makes the first draw send the identity.
void BeginRender(int width, int height) {
  renderDevice = device;
  GraphicsContext& c = *context;
  c.matrixSp = 0;
  c.ix = 1, c.iy = 0, c.jx = 0, c.jy = 1, c.tx = 0, c.ty = 0;
  c.transformed = false;
  c.matrixDirty = true;
  SetColor(255, 255, 255);
  SetAlpha(1);
  SetBlend(0);
  SetScissor(0, 0, float(width), float(height));
}

// From here until the next BeginRender, setters only record and draw calls do nothing.
void EndRender() { renderDevice.reset(); }

// False outside a render pass, whatever the host would answer.
bool KeepShownFrame() { return renderDevice && VtGame::_game && VtGame::_game->KeepShownFrame(); }

// ---- matrix ------------------------------------------------------------------------------

void SetMatrix(float ix, float iy, float jx, float jy, float tx, float ty) {
  GraphicsContext& c = *context;
  c.ix = ix, c.iy = iy, c.jx = jx, c.jy = jy, c.tx = tx, c.ty = ty;
  MatrixChanged(c);
}

// A vector shorter than six floats is ignored and the matrix stays as it is; elements past the
// sixth are never read.
void SetMatrix2(const std::vector<float>& m) {
  if (m.size() < 6) return;
  SetMatrix(m[0], m[1], m[2], m[3], m[4], m[5]);
}

std::vector<float> GetMatrix() {
  const GraphicsContext& c = *context;
  return {c.ix, c.iy, c.jx, c.jy, c.tx, c.ty};
}

// Writes into the caller's vector without resizing it, and leaves one shorter than six untouched.
void GetMatrix2(std::vector<float>& m) {
  if (m.size() < 6) return;
  const GraphicsContext& c = *context;
  m[0] = c.ix, m[1] = c.iy, m[2] = c.jx, m[3] = c.jy, m[4] = c.tx, m[5] = c.ty;
}

// The given matrix acts on a point first, then the current one.
void Transform(float a, float b, float cc, float d, float e, float f) {
  GraphicsContext& c = *context;
  // Every product reads the old matrix, so all six results go into locals before any is stored.
  // Worked: Translate(10, 0) after Scale(2, 2) gives tx = 10·2 = 20, so the translation is scaled
  // too.
  float ix = a * c.ix + b * c.jx;
  float iy = a * c.iy + b * c.jy;
  float jx = cc * c.ix + d * c.jx;
  float jy = cc * c.iy + d * c.jy;
  float tx = e * c.ix + f * c.jx + c.tx;
  float ty = e * c.iy + f * c.jy + c.ty;
  c.ix = ix, c.iy = iy, c.jx = jx, c.jy = jy, c.tx = tx, c.ty = ty;
  MatrixChanged(c);
}

void Transform2(const std::vector<float>& m) {
  if (m.size() < 6) return;
  Transform(m[0], m[1], m[2], m[3], m[4], m[5]);
}

void Translate(float x, float y) { Transform(1, 0, 0, 1, x, y); }
void Scale(float x, float y) { Transform(x, 0, 0, y, 0, 0); }

// Converts to radians in float and evaluates in double.
static void CosSin(float degrees, float& c, float& s) {
  double a = double(degrees * D2R);
  c = float(std::cos(a));
  s = float(std::sin(a));
}

// Starting from the identity, 90 degrees maps the x axis to about (0, -1) and the y axis to about
// (1, 0).
void Rotate(float degrees) {
  float c, s;
  CosSin(degrees, c, s);
  Transform(c, -s, s, c, 0, 0);
}

// Doubles the vector when the next six floats would not fit, e.g. from 192 to 384 at the 33rd
// push; an empty vector goes back to 192.
void PushMatrix() {
  GraphicsContext& c = *context;
  // The stack grows instead of overflowing.
  if (c.matrixSp + 6 > int(c.matrixStack.size()))
    c.matrixStack.resize(c.matrixStack.empty() ? kMatrixStackStart : c.matrixStack.size() * 2);
  // Taken after any resize, because resizing may move the vector's storage.
  float* m = c.matrixStack.data() + c.matrixSp;
  m[0] = c.ix, m[1] = c.iy, m[2] = c.jx, m[3] = c.jy, m[4] = c.tx, m[5] = c.ty;
  c.matrixSp += 6;
}

void PopMatrix() {
  GraphicsContext& c = *context;
  // An unpaired pop must never read below the stack: it leaves the matrix as it is.
  if (c.matrixSp < 6) return;
  c.matrixSp -= 6;
  const float* m = c.matrixStack.data() + c.matrixSp;
  c.ix = m[0], c.iy = m[1], c.jx = m[2], c.jy = m[3], c.tx = m[4], c.ty = m[5];
  MatrixChanged(c);
}

// ---- colour, blend, scissor --------------------------------------------------------------
// Valid only during a render pass; outside one the context still records the values.

void SetColor(float r, float g, float b) {
  GraphicsContext& c = *context;
  c.colorR = r, c.colorG = g, c.colorB = b;
  if (renderDevice) renderDevice->SetColor(r, g, b);
}

void SetAlpha(float alpha) {
  context->alpha = alpha;
  if (renderDevice) renderDevice->SetAlpha(alpha);
}

void SetBlend(int blend) {
  context->blend = blend;
  if (renderDevice) renderDevice->SetBlend(blend);
}

void SetScissor(float x, float y, float w, float h) {
  GraphicsContext& c = *context;
  c.scissorX = x, c.scissorY = y, c.scissorWidth = w, c.scissorHeight = h;
  // The device gets the scissor truncated to whole pixels (10.9 becomes 10), while the context
  // keeps the floats.
  if (renderDevice) renderDevice->SetScissor(int(x), int(y), int(w), int(h));
}

// ---- drawing -----------------------------------------------------------------------------

// The render device with the current matrix sent, or none outside a render pass.
static gxtkGraphics* Target() {
  if (!renderDevice) return nullptr;
  context->Validate();
  return renderDevice.get();
}

// Skips Target, because clearing does not depend on the matrix; a dirty matrix stays unsent.
void Cls(float r, float g, float b) {
  if (renderDevice) renderDevice->Cls(r, g, b);
}

void DrawPoint(float x, float y) {
  if (gxtkGraphics* d = Target()) d->DrawPoint(x, y);
}

void DrawRect(float x, float y, float w, float h) {
  if (gxtkGraphics* d = Target()) d->DrawRect(x, y, w, h);
}

void DrawLine(float x1, float y1, float x2, float y2) {
  if (gxtkGraphics* d = Target()) d->DrawLine(x1, y1, x2, y2);
}

void DrawOval(float x, float y, float w, float h) {
  if (gxtkGraphics* d = Target()) d->DrawOval(x, y, w, h);
}

void DrawPoly(const std::vector<float>& verts) {
  if (gxtkGraphics* d = Target()) d->DrawPoly(verts);
}

// Frame indices come from the callers; one outside the image draws nothing rather than
// reading past the frame list.
static const Frame* FrameOf(const Image& image, int frame) {
  if (frame < 0 || frame >= int(image.frames.size())) return nullptr;
  return image.frames[size_t(frame)].get();
}

// Passes the frame's offset into the surface; the vertices are not shifted by the image's handle.
void DrawPoly2(const std::vector<float>& verts, const std::shared_ptr<Image>& image, int frame) {
  if (!image) return;
  const Frame* f = FrameOf(*image, frame);
  if (!f) return;
  if (gxtkGraphics* d = Target()) d->DrawPoly2(verts, image->surface, f->x, f->y);
}

// ApplyFlags sets WholeSurface when one frame covers the surface from (0, 0); that case takes the
// device call without a source rectangle.
static void DrawFrameAt(gxtkGraphics& d, const Image& image, const Frame& f, float x, float y) {
  if (image.flags & Image::WholeSurface) {
    d.DrawSurface(image.surface, x, y);
  } else {
    d.DrawSurface2(image.surface, x, y, f.x, f.y, image.width, image.height);
  }
}

// The handle is subtracted before the matrix applies: a handle of (16, 16) drawn at (100, 50) puts
// the frame's corner at (84, 34) in untransformed space.
void DrawImage(const std::shared_ptr<Image>& image, float x, float y, int frame) {
  if (!image) return;
  const Frame* f = FrameOf(*image, frame);
  if (!f) return;
  if (gxtkGraphics* d = Target()) DrawFrameAt(*d, *image, *f, x - image->handleX, y - image->handleY);
}

// The four Transforms act on a point in reverse order: shift by minus the handle, scale, rotate,
// then move to (x, y). Rotation and scale therefore pivot on the handle, which lands on (x, y).
// Push and pop restore the caller's matrix, and no push happens outside a pass.
void DrawImage2(const std::shared_ptr<Image>& image, float x, float y, float rotation,
                float scaleX, float scaleY, int frame) {
  if (!image || !renderDevice) return;
  const Frame* f = FrameOf(*image, frame);
  if (!f) return;
  float c, s;
  CosSin(rotation, c, s);
  PushMatrix();
  Transform(1, 0, 0, 1, x, y);
  Transform(c, -s, s, c, 0, 0);
  Transform(scaleX, 0, 0, scaleY, 0, 0);
  Transform(1, 0, 0, 1, -image->handleX, -image->handleY);
  if (gxtkGraphics* d = Target()) DrawFrameAt(*d, *image, *f, 0, 0);
  PopMatrix();
}

// ---- images ------------------------------------------------------------------------------

std::shared_ptr<Image> Image::Init(const std::shared_ptr<gxtkSurface>& surf, int frameCount,
                                   int flags_) {
  // An image is initialised once; Init or Init2 on one that already has a surface goes to vtError.
  if (surface) vtError(kImageAlreadyInitialized);
  if (frameCount < 1) frameCount = 1;  // a count of 0 would divide by zero
  surface = surf;
  // Integer division drops leftover columns: a 100-pixel surface with 3 frames gives width 33 and
  // frames at x = 0, 33 and 66, leaving column 99 unused.
  width = surf->Width() / frameCount;
  height = surf->Height();
  frames.clear();
  for (int i = 0; i < frameCount; ++i) frames.push_back(std::make_shared<Frame>(i * width, 0));
  ApplyFlags(flags_);
  return std::static_pointer_cast<Image>(shared_from_this());
}

// Lays frames left to right and wraps to a new row when the next frame would cross srcWidth.
// Example: 32×32 frames in a 100×64 rectangle land at (0,0), (32,0), (64,0), then (0,32). A
// frameCount below 1 leaves the list empty, so drawing any frame does nothing.
std::shared_ptr<Image> Image::Init2(const std::shared_ptr<gxtkSurface>& surf, int x, int y,
                                    int frameWidth, int frameHeight, int frameCount,
                                    int flags_, const std::shared_ptr<Image>& src, int srcX,
                                    int srcY, int srcWidth, int srcHeight) {
  if (surface) vtError(kImageAlreadyInitialized);
  surface = surf;
  source = src;
  width = frameWidth;
  height = frameHeight;
  frames.clear();
  for (int i = 0; i < frameCount; ++i) {
    if (x + width > srcWidth) {
      y += height;
      x = 0;
      if (width > srcWidth) vtError(kImageFrameOutside);
    }
    if (y + height > srcHeight) vtError(kImageFrameOutside);
    frames.push_back(std::make_shared<Frame>(srcX + x, srcY + y));
    x += width;
  }
  ApplyFlags(flags_);
  return std::static_pointer_cast<Image>(shared_from_this());
}

// Padding moves each frame one pixel in and trims two from the size, so a 10-pixel frame becomes 8
// wide and drops one border column per side. The centred handle uses the padded size, and a padded
// single frame starts at 1, so it never counts as WholeSurface.
void Image::ApplyFlags(int flags_) {
  flags = flags_;
  if (flags & PadX) {
    for (auto& f : frames) f->x += 1;
    width -= 2;
  }
  if (flags & PadY) {
    for (auto& f : frames) f->y += 1;
    height -= 2;
  }
  if (flags & HandleAtCentre) SetHandle(float(width) * 0.5f, float(height) * 0.5f);
  if (frames.size() == 1 && frames[0]->x == 0 && frames[0]->y == 0 && surface &&
      width == surface->Width() && height == surface->Height())
    flags |= WholeSurface;
}

// Because ApplyFlags centres the handle through this call, HandleAtCentre never remains in flags
// afterwards.
void Image::SetHandle(float x, float y) {
  handleX = x;
  handleY = y;
  flags &= ~HandleAtCentre;
}

// Returns none when no device is installed or the surface cannot be loaded.
std::shared_ptr<Image> LoadImage(const String& path, int frameCount, int flags) {
  if (!device) return nullptr;
  std::shared_ptr<gxtkSurface> surface = device->LoadSurface(FixDataPath(path));
  if (!surface) return nullptr;
  return std::make_shared<Image>()->Init(surface, frameCount, flags);
}

std::shared_ptr<Image> LoadImage2(const String& path, int frameWidth, int frameHeight,
                                  int frameCount, int flags) {
  if (!device) return nullptr;
  std::shared_ptr<gxtkSurface> surface = device->LoadSurface(FixDataPath(path));
  if (!surface) return nullptr;
  return std::make_shared<Image>()->Init2(surface, 0, 0, frameWidth, frameHeight, frameCount,
                                          flags, nullptr, 0, 0, surface->Width(),
                                          surface->Height());
}

// A null font selects the default font, loaded once as 96 padded frames and cached in the context;
// its first character is then 32, whatever was passed. If that load fails, the font is cleared,
// and each later null call tries the load again.
void SetFont(const std::shared_ptr<Image>& font, int firstChar) {
  GraphicsContext& c = *context;
  std::shared_ptr<Image> f = font;
  if (!f) {
    if (!c.defaultFont) c.defaultFont = LoadImage("tovo_font.png", 96, Image::PadX);
    if (!c.defaultFont) {
      c.font.reset();
      c.firstChar = 32;
      return;
    }
    f = c.defaultFont;
    firstChar = 32;
  }
  c.font = f;
  c.firstChar = firstChar;
}

std::shared_ptr<Image> GetFont() { return context->font; }
