#include "platform/dshow/tvcard/picture.h"

#include "platform/dshow/tvcard/picture_font.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

namespace tavisk::tvcard {

namespace {

constexpr int StripCells = 24;

struct Yuv {
  uint8_t Y, U, V;
};

constexpr Yuv Black = {16, 128, 128};
constexpr Yuv White = {235, 128, 128};
// 75% colour bars, left to right.
constexpr Yuv Bars[7] = {{180, 128, 128}, {162, 44, 142}, {131, 156, 44}, {112, 72, 58},
                         {84, 184, 198},  {65, 100, 212}, {35, 212, 114}};

uint8_t clampByte(double Value) { return uint8_t(std::clamp(std::lround(Value), 0L, 255L)); }

// Each station its own colour: hues around the circle, apart for
// neighbouring numbers.
Yuv stationColour(uint32_t Station) {
  double Angle = double(Station % 16) * (2.0 * M_PI * 7.0 / 16.0);
  return {clampByte(110.0 + 10.0 * double(Station % 3)), clampByte(128.0 + 60.0 * std::cos(Angle)),
          clampByte(128.0 + 60.0 * std::sin(Angle))};
}

// The picture controls, applied to a colour.
Yuv adjust(Yuv C, const PictureParams &S) {
  double Y = (double(C.Y) - 16.0) * double(S.Contrast) / 128.0 + 16.0 + double(S.Brightness - 128);
  double Angle = double(S.Hue - 128) * M_PI / 128.0;
  double Gain = double(S.Saturation) / 128.0;
  double U = double(C.U) - 128.0, V = double(C.V) - 128.0;
  double U2 = (U * std::cos(Angle) - V * std::sin(Angle)) * Gain;
  double V2 = (U * std::sin(Angle) + V * std::cos(Angle)) * Gain;
  return {clampByte(Y), clampByte(U2 + 128.0), clampByte(V2 + 128.0)};
}

struct Rgb {
  uint8_t B, G, R; // in memory order
};

Rgb toRgb(Yuv C) {
  double Y = 1.164 * (double(C.Y) - 16.0), U = double(C.U) - 128.0, V = double(C.V) - 128.0;
  return {clampByte(Y + 2.018 * U), clampByte(Y - 0.813 * V - 0.391 * U), clampByte(Y + 1.596 * V)};
}

// Rectangles of one colour in the picture's own layout. Each rectangle is
// drawn once on its first row and copied down, so a picture costs little
// more than writing its bytes.
class Canvas {
public:
  Canvas(const PictureParams &Params, uint8_t *Buffer) : S(Params), Buffer(Buffer) {}

  // [X0, X1) x [Y0, Y1); X and Y are made even (chroma pairs).
  void fill(int X0, int Y0, int X1, int Y1, Yuv C) {
    X0 = std::clamp(X0 & ~1, 0, S.Width);
    X1 = std::clamp(X1 & ~1, 0, S.Width);
    Y0 = std::clamp(Y0 & ~1, 0, S.Height);
    Y1 = std::clamp(Y1 & ~1, 0, S.Height);
    if (X0 >= X1 || Y0 >= Y1)
      return;
    switch (S.Format) {
    case PictureFormat::Yuy2:
      fillYuy2(X0, Y0, X1, Y1, C);
      return;
    case PictureFormat::Rgb24:
      fillRgb24(X0, Y0, X1, Y1, toRgb(C));
      return;
    case PictureFormat::Yv12:
      fillYv12(X0, Y0, X1, Y1, C);
      return;
    }
  }

private:
  static void copyDown(uint8_t *First, ptrdiff_t Stride, size_t Bytes, int Rows) {
    for (int Row = 1; Row < Rows; ++Row)
      memcpy(First + Stride * Row, First, Bytes);
  }

  void fillYuy2(int X0, int Y0, int X1, int Y1, Yuv C) {
    ptrdiff_t Stride = ptrdiff_t(S.Width) * 2;
    uint8_t *First = Buffer + Stride * Y0 + X0 * 2;
    uint8_t Pair[4] = {C.Y, C.U, C.Y, C.V};
    for (int X = X0; X < X1; X += 2)
      memcpy(First + (X - X0) * 2, Pair, 4);
    copyDown(First, Stride, size_t(X1 - X0) * 2, Y1 - Y0);
  }

  // Bottom-up rows, as an RGB bitmap is stored.
  void fillRgb24(int X0, int Y0, int X1, int Y1, Rgb C) {
    ptrdiff_t Stride = ptrdiff_t(rgb24Stride(S.Width));
    uint8_t *Last = Buffer + Stride * (S.Height - Y1) + X0 * 3;
    for (int X = X0; X < X1; ++X)
      memcpy(Last + (X - X0) * 3, &C, 3);
    copyDown(Last, Stride, size_t(X1 - X0) * 3, Y1 - Y0);
  }

  // The luma plane, then V and U at half size each way.
  void fillYv12(int X0, int Y0, int X1, int Y1, Yuv C) {
    ptrdiff_t Stride = S.Width;
    uint8_t *Luma = Buffer + Stride * Y0 + X0;
    memset(Luma, C.Y, size_t(X1 - X0));
    copyDown(Luma, Stride, size_t(X1 - X0), Y1 - Y0);
    ptrdiff_t Half = S.Width / 2;
    uint8_t *V = Buffer + ptrdiff_t(S.Width) * S.Height;
    uint8_t *U = V + Half * (S.Height / 2);
    for (int Row = Y0 / 2; Row < Y1 / 2; ++Row) {
      memset(V + Half * Row + X0 / 2, C.V, size_t(X1 - X0) / 2);
      memset(U + Half * Row + X0 / 2, C.U, size_t(X1 - X0) / 2);
    }
  }

  const PictureParams &S;
  uint8_t *Buffer;
};

void drawText(Canvas &C, int X, int Y, int Scale, const char *Text, Yuv Colour) {
  for (; *Text; ++Text, X += (GlyphWidth + 1) * Scale) {
    const uint8_t *Rows = glyphOf(*Text);
    if (!Rows)
      continue;
    for (int Row = 0; Row < GlyphHeight; ++Row) {
      for (int Col = 0; Col < GlyphWidth; ++Col) {
        if (Rows[Row] & (1u << (GlyphWidth - 1 - Col)))
          C.fill(X + Col * Scale, Y + Row * Scale, X + (Col + 1) * Scale, Y + (Row + 1) * Scale, Colour);
      }
    }
  }
}

// The cell's left edge in a strip Box.
int cellLeft(const Box &Strip, int Cell) { return Strip.Left + Cell * (Strip.Right - Strip.Left) / StripCells; }

void drawStrip(Canvas &C, const PictureParams &S) {
  const uint32_t Code = stripCode(S.Signal ? S.Station : 0, S.Input, S.Frame);
  const Box Strip = stripBox(S.Width, S.Height);
  for (int Cell = 0; Cell < StripCells; ++Cell) {
    const bool On = Code & (1u << (StripCells - 1 - Cell));
    C.fill(cellLeft(Strip, Cell), Strip.Top, cellLeft(Strip, Cell + 1), Strip.Bottom, On ? White : Black);
  }
}

} // namespace

size_t rgb24Stride(int Width) { return (size_t(Width) * 3 + 3) & ~size_t(3); }

size_t pictureBytes(PictureFormat Format, int Width, int Height) {
  switch (Format) {
  case PictureFormat::Yuy2:
    return size_t(Width) * size_t(Height) * 2;
  case PictureFormat::Rgb24:
    return rgb24Stride(Width) * size_t(Height);
  case PictureFormat::Yv12:
    return size_t(Width) * size_t(Height) * 3 / 2;
  }
  return 0;
}

uint32_t stripCode(uint32_t Station, uint32_t Input, uint32_t Frame) {
  return (Station & 0xFF) << 16 | (Input & 0xFF) << 8 | (Frame & 0xFF);
}

Box stripBox(int Width, int Height) {
  // Even edges: the picture's colour comes in pairs of pixels and lines.
  const int Top = (Height * 5 / 16) & ~1;
  return {(Width / 16) & ~1, Top, (Width - Width / 16) & ~1, Top + (std::max(2, Height / 15) & ~1)};
}

uint32_t readStrip(const uint8_t *Luma, ptrdiff_t Stride, int Width, int Height) {
  return readStrip(Luma, Stride, Width, Height, Box{0, 0, Width, Height});
}

uint32_t readStrip(const uint8_t *Luma, ptrdiff_t Stride, int Width, int Height, const Box &Picture) {
  Box Strip = stripBox(Picture.Right - Picture.Left, Picture.Bottom - Picture.Top);
  Strip = {Strip.Left + Picture.Left, Strip.Top + Picture.Top, Strip.Right + Picture.Left, Strip.Bottom + Picture.Top};
  // The middle of each cell, away from edges that coding and scaling smear.
  const int Lines = Strip.Bottom - Strip.Top;
  const int Y0 = std::max(0, Strip.Top + Lines / 4), Y1 = std::min(Height, Strip.Bottom - Lines / 4);
  uint32_t Code = 0;
  for (int Cell = 0; Cell < StripCells; ++Cell) {
    const int X0 = cellLeft(Strip, Cell), X1 = cellLeft(Strip, Cell + 1);
    const int Margin = (X1 - X0) / 4;
    const int Left = std::max(0, X0 + Margin), Right = std::min(Width, X1 - Margin);
    unsigned Sum = 0, Count = 0;
    for (int Y = Y0; Y < Y1; ++Y) {
      for (int X = Left; X < Right; ++X, ++Count)
        Sum += Luma[Stride * Y + X];
    }
    Code = Code << 1 | (Count && Sum / Count > 125 ? 1u : 0u);
  }
  return Code;
}

void drawPicture(const PictureParams &S, uint8_t *Buffer) {
  Canvas C(S, Buffer);
  const Box Strip = stripBox(S.Width, S.Height);
  if (!S.Signal) {
    C.fill(0, 0, S.Width, S.Height, Black);
    drawStrip(C, S);
    return;
  }
  // Upper two thirds: the station's colour with the channel and the time
  // at the top, the strip and the moving bar below them; the lower third:
  // colour bars.
  int BarsTop = S.Height * 2 / 3;
  int Scale = std::max(2, S.Width / 90) & ~1;
  int TextBottom = std::min(BarsTop, Strip.Bottom);
  C.fill(0, 0, S.Width, BarsTop, adjust(stationColour(S.Station), S));
  int BarWidth = std::max(2, S.Width / 16);
  int Travel = S.Width - BarWidth;
  int BarX = Travel > 0 ? int((S.Frame * 8u) % unsigned(Travel)) : 0;
  C.fill(BarX, TextBottom, BarX + BarWidth, BarsTop, adjust(White, S));
  for (int Bar = 0; Bar < 7; ++Bar)
    C.fill(Bar * S.Width / 7, BarsTop, (Bar + 1) * S.Width / 7, S.Height, adjust(Bars[Bar], S));

  char Line[32];
  snprintf(Line, sizeof Line, "%03d", S.Channel);
  // The digits keep clear of the edges a viewer hides, as the strip does.
  const int TextX = S.Width / 16, TextY = S.Height / 16;
  drawText(C, TextX, TextY, Scale, Line, adjust(White, S));
  int64_t Seconds = S.Time / 10000000;
  snprintf(Line, sizeof Line, "%02d:%02d:%02d", int(Seconds / 3600 % 100), int(Seconds / 60 % 60),
           int(Seconds % 60));
  drawText(C, TextX, TextY + Scale * (1 + GlyphHeight), Scale, Line, adjust(White, S));
  drawStrip(C, S);
}

} // namespace tavisk::tvcard
