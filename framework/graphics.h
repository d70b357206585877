// The graphics module: one GraphicsContext (colour, alpha, blend, scissor and a 2-D matrix
// with a growing stack), images cut into frames, fonts, and the drawing functions that
// forward to the graphics device during a render pass.
//
// The matrix reaches the device lazily, just before the next drawing operation; colour,
// alpha, blend and scissor go to the device at once. Main thread only.
#pragma once

#include <memory>
#include <vector>

#include "devices/gxtk_graphics.h"
#include "framework/data.h"
#include "host/vt_object.h"
#include "host/vt_string.h"

// Runtime error texts of the module.
extern const char* const kImageAlreadyInitialized;  // "Image already initialized"
extern const char* const kImageFrameOutside;        // "Image frame outside surface"

class Image;

class GraphicsContext : public Object {
 public:
  GraphicsContext();
  // Sends a changed matrix to the render device.
  void Validate();

  std::shared_ptr<Image> defaultFont;  // loaded by the first SetFont without a font
  std::shared_ptr<Image> font;         // current font
  int firstChar = 0;                   // character code of the font's first frame
  int matrixSp = 0;                    // floats in use on matrixStack, 6 per matrix
  float ix = 1, iy = 0, jx = 0, jy = 1, tx = 0, ty = 0;
  bool transformed = false;            // the matrix differs from the identity
  bool matrixDirty = false;            // changed since last sent to the render device
  float colorR = 0, colorG = 0, colorB = 0;  // 0 to 255
  float alpha = 0;                           // 0 to 1
  int blend = 0;                             // 0 alpha blending, 1 additive
  float scissorX = 0, scissorY = 0, scissorWidth = 0, scissorHeight = 0;
  std::vector<float> matrixStack;  // 192 floats to start with; doubles when full
};

class Frame : public Object {
 public:
  Frame() = default;
  Frame(int x_, int y_) : x(x_), y(y_) {}
  int x = 0, y = 0;  // top-left corner within the surface
};

class Image : public Object {
 public:
  static constexpr int HandleAtCentre = 1;
  static constexpr int PadX = 2;
  static constexpr int PadY = 4;
  static constexpr int WholeSurface = 65536;
  static int DefaultFlags;  // 0

  std::shared_ptr<Image> Init(const std::shared_ptr<gxtkSurface>& surface, int frameCount,
                              int flags);
  std::shared_ptr<Image> Init2(const std::shared_ptr<gxtkSurface>& surface, int x, int y,
                               int frameWidth, int frameHeight, int frameCount, int flags,
                               const std::shared_ptr<Image>& source, int srcX, int srcY,
                               int srcWidth, int srcHeight);
  void ApplyFlags(int flags);
  void SetHandle(float x, float y);

  int Width() const { return width; }
  int Height() const { return height; }
  int Frames() const { return int(frames.size()); }

  std::shared_ptr<gxtkSurface> surface;
  int width = 0, height = 0;  // one frame
  std::vector<std::shared_ptr<Frame>> frames;
  int flags = 0;
  float handleX = 0, handleY = 0;
  std::shared_ptr<Image> source;
};

namespace graphicsmod {
extern std::shared_ptr<gxtkGraphics> device;        // none until game start
extern std::shared_ptr<gxtkGraphics> renderDevice;  // the device during a render pass
extern std::shared_ptr<GraphicsContext> context;    // made by graphicsInit
}  // namespace graphicsmod

void graphicsInit();  // every global of the module to its initial value

// ---- device and render pass --------------------------------------------------------------
void SetGraphicsDevice(const std::shared_ptr<gxtkGraphics>& dev);
std::shared_ptr<gxtkGraphics> GetGraphicsDevice();
// Starts a render pass over a render target of width × height pixels (the scissor's
// extent); without a size, the graphics device's own.
void BeginRender(int width, int height);
void BeginRender();
void EndRender();
// For a pass whose picture would equal the one the window shows: true when the host keeps
// that picture (the pass then draws nothing); false when the pass must draw it.
bool KeepShownFrame();

// ---- context state -----------------------------------------------------------------------
void SetMatrix(float ix, float iy, float jx, float jy, float tx, float ty);
void SetMatrix2(const std::vector<float>& m);
std::vector<float> GetMatrix();
void GetMatrix2(std::vector<float>& m);
void Transform(float ix, float iy, float jx, float jy, float tx, float ty);
void Transform2(const std::vector<float>& m);
void Translate(float x, float y);
void Scale(float x, float y);
void Rotate(float degrees);
void PushMatrix();
void PopMatrix();
void SetColor(float r, float g, float b);
void SetAlpha(float alpha);
void SetBlend(int blend);
void SetScissor(float x, float y, float w, float h);

// ---- drawing (between BeginRender and EndRender) ----------------------------------------
void Cls(float r, float g, float b);
void DrawPoint(float x, float y);
void DrawRect(float x, float y, float w, float h);
void DrawLine(float x1, float y1, float x2, float y2);
void DrawOval(float x, float y, float w, float h);
void DrawPoly(const std::vector<float>& verts);
void DrawPoly2(const std::vector<float>& verts, const std::shared_ptr<Image>& image, int frame);
void DrawImage(const std::shared_ptr<Image>& image, float x, float y, int frame);
void DrawImage2(const std::shared_ptr<Image>& image, float x, float y, float rotation,
                float scaleX, float scaleY, int frame);

// ---- images and fonts --------------------------------------------------------------------
std::shared_ptr<Image> LoadImage(const String& path, int frameCount = 1,
                                 int flags = Image::DefaultFlags);
std::shared_ptr<Image> LoadImage2(const String& path, int frameWidth, int frameHeight,
                                  int frameCount = 1, int flags = Image::DefaultFlags);
void SetFont(const std::shared_ptr<Image>& font, int firstChar = 32);
std::shared_ptr<Image> GetFont();
