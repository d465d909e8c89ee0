// Drawing the strip. Everything goes to the canvas first and reaches the
// window in one copy; a thumbnail becomes a bitmap only while it is drawn.
#include "tvdeck/filmroll/filmroll_wnd.h"

#include "platform/mfc/dc.h"

#include <algorithm>

namespace tvdeck::filmroll {

namespace {

// A memory device context with one bitmap selected, restored on the way out.
class SelectedBitmap {
public:
  SelectedBitmap(HDC Like, HBITMAP Bitmap) : Dc(::CreateCompatibleDC(Like)) {
    if (Dc && Bitmap)
      Old = ::SelectObject(Dc, Bitmap);
  }
  ~SelectedBitmap() {
    if (Dc && Old)
      ::SelectObject(Dc, Old);
    if (Dc)
      ::DeleteDC(Dc);
  }
  SelectedBitmap(const SelectedBitmap &) = delete;
  SelectedBitmap &operator=(const SelectedBitmap &) = delete;
  operator HDC() const { return Dc; }
  bool ok() const { return Dc && Old; }

private:
  HDC Dc;
  HGDIOBJ Old = nullptr;
};

void fill(HDC Dc, int Left, int Top, int Right, int Bottom, COLORREF Colour) {
  const RECT Area = {Left, Top, Right, Bottom};
  HBRUSH Brush = ::CreateSolidBrush(Colour);
  ::FillRect(Dc, &Area, Brush);
  ::DeleteObject(Brush);
}

// The tile along the canvas from X to below End.
void tile(HDC Canvas, HBITMAP Tile, int X, int End, int Step, int Height) {
  if (!Tile)
    return;
  SelectedBitmap Source(Canvas, Tile);
  if (!Source.ok())
    return;
  for (; X < End; X += Step)
    ::BitBlt(Canvas, X, 0, Step, Height, Source, 0, 0, SRCCOPY);
}

} // namespace

void CFilmrollWnd::DrawFilmroll(CDC &Target) {
  const bool Full = fullSize();
  const int W = stripWidth(), Height = filmHeight();
  SelectedBitmap Board(Target, Canvas);
  if (!Board.ok() || W <= 0)
    return;
  // 1. The film itself, as far as the strip reaches.
  tile(Board, StripTile, CanvasMargin, CanvasMargin + std::min(W, StripLimit), Full ? 72 : 36, Height);

  // 2. The time axis: the span centred on the position; a frame that starts
  //    up to a margin before the left edge still shows its right part.
  const int64_t S = Model.span(), P = Model.GetPosition();
  const int64_t Left = P - (S >> 1), Right = P + (S >> 1);
  if (S > 0) {
    const int64_t Margin = S * CanvasMargin / W;
    int64_t FirstVisible = -1;
    SelectedBitmap FrameDc(Board, Frame), HighlightDc(Board, FrameHighlight);
    for (size_t I = 0; I < Model.recordCount(); ++I) {
      const int64_t T = Model.timeOfRecord(I);
      if (!(Left - Margin < T && T < Right))
        continue;
      const int X = int(W * (T - Left) / S);
      if (FirstVisible < 0)
        FirstVisible = int64_t(I);
      const SelectedBitmap &Picture = I == Highlight ? HighlightDc : FrameDc;
      if (Picture.ok())
        ::BitBlt(Board, X + CanvasMargin, 5, Full ? 84 : 44, Full ? 64 : 34, Picture, 0, 0, SRCCOPY);
      HBITMAP Thumb = nullptr;
      if (!Loader.GetSlotBitmap(uint32_t(I), &Thumb, uint32_t(FirstVisible), Target, Full))
        continue;
      SelectedBitmap ThumbDc(Board, Thumb);
      if (ThumbDc.ok())
        ::BitBlt(Board, X + CanvasMargin + 2, 7, Full ? 80 : 38, Full ? 60 : 30, ThumbDc, 0, 0, SRCCOPY);
      ::DeleteObject(Thumb);
    }
  }

  // 3. The scroll box where the position is.
  moveControl();

  // 4. The centre line, 3 pixels wide.
  if (CenterLine)
    fill(Board, W / 2 + CanvasMargin - 1, 0, W / 2 + CanvasMargin + 2, 74, RGB(255, 0, 0));

  // 5. Grey hatching before the in mark and after the out mark.
  const int64_t In = Model.inTime(), Out = Model.outTime();
  if (S > 0 && Left < In && In < Right) {
    const int64_t Until = W * (In - Left) / S;
    for (int X = CanvasMargin; X - CanvasMargin < Until; X += 2)
      fill(Board, X, 0, X + 1, 74, RGB(0x80, 0x80, 0x80));
  }
  if (S > 0 && Left < Out && Out < Right) {
    for (int X = CanvasMargin + int(W * (Out - Left) / S); X - CanvasMargin < W; X += 2)
      fill(Board, X, 0, X + 1, 74, RGB(0x80, 0x80, 0x80));
  }

  // 6. Onto the strip. In full-screen mode the strip is hidden under the
  //    full-screen film-roll window, which draws its own.
  if (Viewer.m_bFullScreen)
    return;
  ::BitBlt(Target, 0, 0, W, Height, Board, CanvasMargin, 0, SRCCOPY);
}

void CFilmrollWnd::DrawDisableFilmroll(CDC &Target) {
  const bool Full = fullSize();
  const int Height = filmHeight();
  SelectedBitmap Board(Target, Canvas);
  if (!Board.ok())
    return;
  tile(Board, DisabledTile, 0, CanvasMargin + StripLimit, Full ? 72 : 36, Height);
  if (Viewer.m_bFullScreen)
    return;
  RECT Area{};
  GetClientRect(&Area);
  ::BitBlt(Target, 0, 0, Area.right, Height, Board, CanvasMargin, 0, SRCCOPY);
  const std::optional<COLORREF> Background = Services.Colour ? Services.Colour(15) : std::nullopt;
  if (!Background)
    return;
  if (Full)
    fill(Target, 0, 74, Area.right, Area.bottom, *Background);
  else
    fill(Target, 0, 44, 539, 62, *Background);
}

} // namespace tvdeck::filmroll
