// The card's picture: the station's colour with colour bars, a moving bar,
// the channel and the time as digits, and a strip of 24 black or white
// cells that names the station, the input and the frame number, coarse
// enough to survive MPEG coding at 352 x 240. The strip lies under the
// digits, 5/16 of the way down, and keeps clear of the edges, so a viewer
// that pushes the picture's ragged edges outside its window, or zooms it,
// still shows all of it. Without
// a signal the picture is black and the strip names station 0.
#pragma once

#include <cstddef>
#include <cstdint>

namespace tavisk::tvcard {

enum class PictureFormat { Yuy2, Rgb24, Yv12 };

struct PictureParams {
  int Width = 720;
  int Height = 480;
  PictureFormat Format = PictureFormat::Yuy2;
  bool Signal = false;
  uint32_t Station = 0;
  uint32_t Input = 0;   // the physical type of the input the picture came in on
  uint32_t Frame = 0;
  int32_t Channel = 0;
  int64_t Time = 0;     // stream time, 100 ns units
  int32_t Brightness = 128, Contrast = 128, Hue = 128, Saturation = 128; // 0-255
};

// The bytes of a picture (RGB24 rows are padded to four bytes).
size_t pictureBytes(PictureFormat Format, int Width, int Height);
size_t rgb24Stride(int Width);

// Draws Params into Buffer, which holds pictureBytes. Width must be a multiple
// of 8, Height a multiple of 2 and at least 32.
void drawPicture(const PictureParams &Params, uint8_t *Buffer);

// The 24 bits the strip carries: station (low 8 bits), input and frame, in
// that order from the left, most significant bit first.
uint32_t stripCode(uint32_t Station, uint32_t Input, uint32_t Frame);

// A rectangle: left, top, right, bottom, in pixels.
struct Box {
  int Left = 0, Top = 0, Right = 0, Bottom = 0;
};

// Where the strip lies in a picture Width x Height.
Box stripBox(int Width, int Height);

// Reads the strip back from a luma plane Width x Height that holds a
// picture of the card's (after any scaling and coding that keeps its
// cells): the 24-bit code. The picture fills the plane, or lies scaled in
// Picture, which may reach past the plane's edges (a window that shows it
// with its edges pushed outside); cells outside the plane read as black.
uint32_t readStrip(const uint8_t *Luma, ptrdiff_t Stride, int Width, int Height);
uint32_t readStrip(const uint8_t *Luma, ptrdiff_t Stride, int Width, int Height, const Box &Picture);

} // namespace tavisk::tvcard
