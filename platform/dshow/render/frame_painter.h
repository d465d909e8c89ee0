// Draws the picture a video renderer last took into a rectangle of a
// window, through the window's DC, so the picture lands on the window's
// surface like any painting and a display shows it from there.
//
// The picture is scaled with Cairo (bilinear; an exact 1:1 copy is taken as
// it is). With a colour key the picture shows only where the window shows
// the key colour: where its owner painted the key, and where the picture
// itself was drawn last time and nothing has painted over it since.
#pragma once

#include "platform/dshow/render/frame_convert.h"
#include "platform/user/windef.h"

#include <mutex>
#include <optional>
#include <vector>

namespace tavisk::dshow::render {

class FramePainter {
public:
  FramePainter() = default;
  FramePainter(const FramePainter &) = delete;
  FramePainter &operator=(const FramePainter &) = delete;
  ~FramePainter();

  // Takes a sample's picture; false (keeping the picture before) when the
  // sample is too short for Layout.
  bool take(const FrameLayout &Layout, const BYTE *Data, size_t Length);
  bool hasPicture() const;
  // The picture's size (0 x 0 before the first).
  SIZE pictureSize() const;

  // Draws Source (picture pixels; empty: all of it) into Target (the DC's
  // logical coordinates). Key is a COLORREF. False when there is nothing
  // to draw or the drawing failed.
  bool draw(HDC Dc, const RECT &Source, const RECT &Target, std::optional<COLORREF> Key);
  // Paints Client (a window's client area) with the picture, or black
  // before there is one.
  void paintClient(HDC Dc, const RECT &Client);
  // Forgets where the picture was drawn (the window or the place changed).
  void forgetPlace();

private:
  bool ensureScratch(LONG Width, LONG Height);
  void scale(const RECT &Source, LONG Width, LONG Height, uint32_t *Out);
  void releaseScratch();

  mutable std::mutex Lock;
  std::vector<uint32_t> Picture; // 0x00RRGGBB, rows top first
  LONG Width = 0, Height = 0;

  // The drawing's scratch: a 32-bit top-down DIB of the target's size in a
  // memory DC, and for the colour key which pixels were drawn last time and
  // what was drawn there.
  // (The drawing family's handles are kept untyped: its types and the
  // media types each name the bitmap header their own way.)
  HDC Memory = nullptr;
  void *Scratch = nullptr;
  void *Previous = nullptr;
  uint32_t *Bits = nullptr;
  LONG ScratchWidth = 0, ScratchHeight = 0;
  std::vector<uint32_t> Scaled;
  std::vector<uint32_t> Drawn;
  std::vector<uint8_t> Shown;
  RECT LastTarget{};
};

} // namespace tavisk::dshow::render
