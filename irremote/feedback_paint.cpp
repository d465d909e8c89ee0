/*
 * Draws the feedback window from the model's current state without changing it. paintFeedback
 * builds each frame in an off-screen bitmap and copies it to the target in one go. The painter
 * picks indicator, stretched background or full menu from the display state and the running
 * transition, then works out bar, labels, marker and tab from the model's progress values. Row
 * positions come from the model's layout, so a change there moves the drawing as well.
 */
#include "irremote/feedback_paint.h"

#include "platform/user/user.h"

#include <cstring>

namespace irremote {
namespace {

using T = FeedbackTransition;

// COLORREF keeps red in the lowest byte, so 0xDC8D00 means red 0, green 0x8D and blue 0xDC.
constexpr COLORREF BandColour = 0xCECAC8;
constexpr COLORREF RowColour = 0xF5F4F4;
constexpr COLORREF StatusColour = 0xA4A49F;
constexpr COLORREF CurrentColour = 0xDC8D00;
constexpr COLORREF RunningColour = 0x372D19;
constexpr COLORREF IdleColour = 0xAAA091;
constexpr COLORREF BarColour = 0xFFFFFF;

void fill(HDC Dc, int Left, int Top, int Width, int Height, COLORREF Colour) {
  // Callers may pass an empty or negative size: a selection bar clipped away entirely ends here.
  if (Width <= 0 || Height <= 0)
    return;
  RECT R{Left, Top, Left + Width, Top + Height};
  HBRUSH Brush = CreateSolidBrush(Colour);
  FillRect(Dc, &R, Brush);
  DeleteObject(Brush);
}

void roundShape(HDC Dc, RECT R, int Corner, COLORREF Fill, COLORREF Edge) {
  HBRUSH Brush = CreateSolidBrush(Fill);
  HPEN Pen = CreatePen(PS_SOLID, 1, Edge);
  HGDIOBJ OldBrush = SelectObject(Dc, Brush);
  HGDIOBJ OldPen = SelectObject(Dc, Pen);
  RoundRect(Dc, R.left, R.top, R.right, R.bottom, Corner, Corner);
  // The old objects go back into the context first, because a GDI object must not be deleted while
  // it is selected.
  SelectObject(Dc, OldPen);
  SelectObject(Dc, OldBrush);
  DeleteObject(Pen);
  DeleteObject(Brush);
}

// A font of the window: bold, Swiss family, variable pitch.
class FeedbackFont {
public:
  // The painter passes negative heights, which GDI takes as character height rather than cell
  // height.
  FeedbackFont(int Height, const std::string &Face)
      : Font(CreateFont(Height, 0, 0, 0, FW_BOLD, FALSE, FALSE, FALSE, DEFAULT_CHARSET, OUT_STROKE_PRECIS,
                        CLIP_STROKE_PRECIS, DRAFT_QUALITY, VARIABLE_PITCH | FF_SWISS, Face.c_str())) {}
  ~FeedbackFont() {
    if (Font)
      DeleteObject(Font);
  }
  // A copy would delete the same font a second time.
  FeedbackFont(const FeedbackFont &) = delete;
  FeedbackFont &operator=(const FeedbackFont &) = delete;
  HFONT get() const { return Font; }

private:
  HFONT Font;
};

// Centred in the rectangle, transparently; a text wider than it is not
// drawn at all. Gives the text's left edge, or -1 when nothing was drawn.
int drawCentred(HDC Dc, const std::string &Text, RECT R, HFONT Font, COLORREF Colour) {
  if (Text.empty())
    return -1;
  HGDIOBJ Old = SelectObject(Dc, Font);
  SIZE Extent{};
  // The extent is measured with the font just selected, so the selection has to come first.
  GetTextExtentPoint32(Dc, Text.c_str(), static_cast<int>(Text.size()), &Extent);
  int Left = -1;
  if (Extent.cx <= R.right - R.left) {
    SetBkMode(Dc, TRANSPARENT);
    SetTextColor(Dc, Colour);
    DrawText(Dc, Text.c_str(), static_cast<int>(Text.size()), &R, DT_CENTER | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX);
    // Repeats the centring of DT_CENTER so that the marker can be placed: a text 107 wide in a
    // rectangle from 4 to 311 starts at 4 + (307 - 107) / 2 = 104.
    Left = R.left + (R.right - R.left - Extent.cx) / 2;
  }
  SelectObject(Dc, Old);
  return Left;
}

class Painter {
public:
  // Model and labels are held by reference and must outlive the painter.
  Painter(HDC Dc, int Width, int Height, const FeedbackModel &Model, const FeedbackLabels &Labels)
      : Dc(Dc), Width(Width), Height(Height), M(Model), L(feedbackLayout(Model.FontSize)), Labels(Labels),
        Small(Model.FontSize == 1 ? -24 : -20, Labels.FaceName),
        Large(Model.FontSize == 1 ? -36 : -26, Labels.FaceName) {}

  void paint() {
    fill(Dc, 0, 0, Width, Height, FeedbackKeyColour);
    const T Tr = M.transition();
    // The display state changes only when a transition ends, so an expanding menu is still painted
    // under state 1 and a collapsing one under state 2.
    switch (M.displayState()) {
    case 0:
      indicator(false);
      return;
    case 1:
      if (Tr == T::Expand) {
        stretchedMenu();
        // The reveal stays at 0 until the expansion has reached 100, so the contents never land on
        // a half-sized background.
        if (M.reveal() > 0)
          menuContents();
        return;
      }
      indicator(true);
      return;
    default:
      if (Tr == T::Collapse) {
        stretchedMenu();
        return;
      }
      menuBackground(Dc);
      menuContents();
      return;
    }
  }

private:
  // The box sits in the same corner of the window as the window does in the work area. In a window
  // 315 wide, a 210 wide box on the right starts at 315 - 210 - 4 = 101.
  RECT indicatorRect() const {
    const SIZE S = feedbackIndicatorSize(M.FontSize);
    const bool Right = M.Position != 0 && M.Position != 2;
    const bool Bottom = M.Position == 2 || M.Position == 3;
    const int X = Right ? Width - S.cx - 4 : 4;
    const int Y = Bottom ? Height - S.cy : 0;
    return {X, Y, X + S.cx, Y + S.cy};
  }

  void indicator(bool WithLabel) {
    RECT R = indicatorRect();
    roundShape(Dc, R, 14, StatusColour, RunningColour);
    RECT Inner{R.left + 4, R.top + 4, R.right - 4, R.bottom - 4};
    roundShape(Dc, Inner, 10, RowColour, BandColour);
    if (!WithLabel)
      return;
    const int Target = M.currentTarget();
    drawCentred(Dc, Labels.Rows[Target], R, Small.get(), M.Running[Target] ? RunningColour : IdleColour);
  }

  // The context is a parameter because stretchedMenu draws the same background into a scratch
  // bitmap. The bands stacked here add up to the model's menuHeight, so a new band has to be added
  // in both places.
  void menuBackground(HDC To) const {
    const int X = 4, W = L.MenuWidth;
    fill(To, X, 0, W, L.TopMargin, StatusColour); // the header
    int Y = L.TopMargin;
    fill(To, X, Y, W, L.TopBand, BandColour);
    Y += L.TopBand;
    bool First = true;
    for (int Row = 0; Row < FeedbackRows; ++Row) {
      if (!M.rowShown(Row))
        continue;
      // Gaps go only between shown rows, so hidden rows take their gap with them.
      if (!First) {
        fill(To, X, Y, W, L.Gap, BandColour);
        Y += L.Gap;
      }
      First = false;
      fill(To, X, Y, W, L.RowHeight, RowColour);
      Y += L.RowHeight;
    }
    fill(To, X, Y, W, L.BottomBand, BandColour);
    Y += L.BottomBand;
    fill(To, X, Y, W, L.StatusHeight, StatusColour);
  }

  // The menu's background scaled into the corner from the indicator's size
  // to the menu's in proportion to the expansion.
  void stretchedMenu() {
    HDC Work = CreateCompatibleDC(Dc);
    HBITMAP Picture = CreateCompatibleBitmap(Dc, Width, Height);
    HGDIOBJ Old = SelectObject(Work, Picture);
    fill(Work, 0, 0, Width, Height, FeedbackKeyColour);
    menuBackground(Work);
    const SIZE S = feedbackIndicatorSize(M.FontSize);
    const int E = M.expansion();
    // For a 315 by 251 window and the 210 by 44 indicator, an expansion of 50 gives a width of 218
    // + 97 * 50 / 100 = 266 and a height of 44 + 207 * 50 / 100 = 147. At 100 the picture fills
    // the window.
    const int W = S.cx + 8 + (Width - S.cx - 8) * E / 100;
    const int H = S.cy + (Height - S.cy) * E / 100;
    const bool Right = M.Position != 0 && M.Position != 2;
    const bool Bottom = M.Position == 2 || M.Position == 3;
    // This mode drops surplus pixels instead of blending them, so shrinking does not mix the key
    // colour into the edges.
    SetStretchBltMode(Dc, COLORONCOLOR);
    StretchBlt(Dc, Right ? Width - W : 0, Bottom ? Height - H : 0, W, H, Work, 0, 0, Width, Height, SRCCOPY);
    SelectObject(Work, Old);
    DeleteObject(Picture);
    DeleteDC(Work);
  }

  int barOffset() const { return M.FontSize == 1 ? 2 : 0; }

  // The selection bar's top (and, on a wrap, the second bar's) for the
  // transition that runs.
  void barTops(int &First, int &Second) const {
    const int From = M.rowTop(M.selectedRow()) + barOffset();
    First = From;
    // INT32_MIN marks that there is no second bar; menuContents tests for it.
    Second = INT32_MIN;
    if (M.transition() == T::Expand) {
      // The bar slides in from above the window: for a row top of 58 and a reveal of 50 it stands
      // at -34 + 92 * 50 / 100 = 12.
      First = -L.RowHeight + (From + L.RowHeight) * M.reveal() / 100;
      return;
    }
    const bool Up = M.transition() == T::SelectionUp;
    if (!Up && M.transition() != T::SelectionDown)
      return;
    const int To = M.rowTop(Up ? M.rowAbove(M.selectedRow()) : M.rowBelow(M.selectedRow())) + barOffset();
    const int Step = (L.RowHeight + L.Gap) * M.moveProgress() / 100;
    if (!M.wrapping()) {
      // Halfway from the row at 58 to the row at 96 the bar stands at 77.
      First = From + (To - From) * M.moveProgress() / 100;
      return;
    }
    // A wrap slides out at one end and in at the other.
    First = Up ? From - Step : From + Step;
    // Moving down from the last row at 172 to the first at 20, half done, the step is 19: one bar
    // leaves at 191 while the other enters at 20 - 38 + 19 = 1.
    Second = Up ? To + (L.RowHeight + L.Gap) - Step : To - (L.RowHeight + L.Gap) + Step;
  }

  // Clips the bar to the rows' area so that a wrapping bar does not paint over the header or the
  // status line. In the full normal menu that area runs from 21 to 207, so a bar at 191 shows 16
  // pixels.
  void bar(int Top, COLORREF Colour) {
    const int RowsTop = L.TopMargin + L.TopBand;
    const int RowsBottom = statusTopOfRows();
    const int Y0 = Top < RowsTop ? RowsTop : Top;
    const int Y1 = Top + L.RowHeight > RowsBottom ? RowsBottom : Top + L.RowHeight;
    fill(Dc, 4, Y0, L.MenuWidth, Y1 - Y0, Colour);
  }

  int statusTopOfRows() const { return M.menuHeight() - L.StatusHeight - L.BottomBand; }

  // The bar is drawn before the labels, which would otherwise be covered by it.
  void menuContents() {
    const bool Blink = M.transition() == T::ConfirmBlink;
    const bool Moving = M.transition() == T::SelectionUp || M.transition() == T::SelectionDown;
    int First = 0, Second = 0;
    barTops(First, Second);
    // The blink steps by 20, so 20 and 60 give the highlight colour, 40 and 80 the plain one.
    const COLORREF BarFill = Blink && (M.blinkProgress() / 20) % 2 == 1 ? CurrentColour : BarColour;
    bar(First, BarFill);
    if (Second != INT32_MIN)
      bar(Second, BarFill);

    int CurrentLeft = -1;
    for (int Row = 0; Row < FeedbackRows; ++Row) {
      if (!M.rowShown(Row))
        continue;
      const int Top = M.rowTop(Row) + 2;
      RECT R{4, Top, L.MenuWidth + 4, Top + L.RowHeight};
      COLORREF Colour = IdleColour;
      // The last row must be tested first: Running has only four entries, and row 4 would index
      // past its end.
      if (Row == FeedbackLastRow)
        Colour = RunningColour;
      else if (Row == M.currentTarget())
        Colour = CurrentColour;
      else if (M.Running[Row])
        Colour = RunningColour;
      if (Blink && Row == M.selectedRow())
        Colour = BarColour;
      const int Left = drawCentred(Dc, Labels.Rows[Row], R, Large.get(), Colour);
      if (Row == M.currentTarget())
        CurrentLeft = Left;
    }

    // CurrentLeft is still -1 when the current target's row is hidden or its label did not fit,
    // and then there is no place for a marker.
    if ((!Blink || M.selectedRow() == FeedbackLastRow) && CurrentLeft >= 0)
      marker(CurrentLeft, M.rowTop(M.currentTarget()) + 2, M.selectedRow() == M.currentTarget());

    int Image = M.selectedRow() == 0 ? 0 : (M.selectedRow() == FeedbackLastRow ? 2 : 1);
    if (Moving)
      Image = 3;
    // On a wrap the tab follows the bar that is leaving.
    selectionImage(Image, First);

    // While the menu is still being revealed the display state is 1, so the status text appears
    // only once it is open.
    if (M.displayState() == 2)
      drawCentred(Dc, M.statusText(),
                  RECT{4, M.statusTop(), L.MenuWidth + 4, M.statusTop() + L.StatusHeight}, Small.get(),
                  RunningColour);
  }

  // The arrow beside the current target's label: full colour when the
  // selection is on it.
  void marker(int TextLeft, int RowTop, bool OnSelection) {
    // With a row height of 34 the arrow is 11 pixels long, and its tip points at the label from 5
    // pixels away.
    const int Tall = L.RowHeight / 3;
    const int Right = TextLeft - 5;
    const int Middle = RowTop + L.RowHeight / 2;
    POINT Points[3] = {{Right - Tall, Middle - Tall / 2 - 1}, {Right, Middle}, {Right - Tall, Middle + Tall / 2 + 1}};
    const COLORREF Colour = OnSelection ? CurrentColour : IdleColour;
    HBRUSH Brush = CreateSolidBrush(Colour);
    HPEN Pen = CreatePen(PS_SOLID, 1, Colour);
    HGDIOBJ OldBrush = SelectObject(Dc, Brush);
    HGDIOBJ OldPen = SelectObject(Dc, Pen);
    Polygon(Dc, Points, 3);
    SelectObject(Dc, OldPen);
    SelectObject(Dc, OldBrush);
    DeleteObject(Pen);
    DeleteObject(Brush);
  }

  // The tab at the window's left edge beside the selection bar: one image
  // for the viewer's row, one for the other targets, one for the last row
  // and one while the bar moves.
  void selectionImage(int Image, int BarTop) {
    static constexpr COLORREF Colours[4] = {CurrentColour, 0x9A6A10, RunningColour, IdleColour};
    // The tab reaches beyond the bar by this much above and below: 34 + 2 * 9 = 52 pixels tall in
    // the normal font.
    const int Lift = M.FontSize == 1 ? 12 : 9;
    RECT R{0, BarTop - Lift + barOffset(), 10, BarTop - Lift + barOffset() + L.RowHeight + 2 * Lift};
    R.top = R.top < 0 ? 0 : R.top;
    roundShape(Dc, R, 6, Colours[Image], Colours[Image]);
  }

  HDC Dc;
  int Width, Height;
  const FeedbackModel &M;
  const FeedbackLayout &L;
  const FeedbackLabels &Labels;
  FeedbackFont Small, Large;
};

} // namespace

SIZE feedbackIndicatorSize(int FontSize) { return FontSize == 1 ? SIZE{260, 56} : SIZE{210, 44}; }

void paintFeedback(HDC Target, int Width, int Height, const FeedbackModel &Model, const FeedbackLabels &Labels) {
  if (Width <= 0 || Height <= 0)
    return;
  HDC Work = CreateCompatibleDC(Target);
  // The bitmap is made compatible with the target, since a new memory context holds a monochrome
  // bitmap and would yield another one.
  HBITMAP Picture = CreateCompatibleBitmap(Target, Width, Height);
  HGDIOBJ Old = SelectObject(Work, Picture);
  // The temporary painter ends with this statement and frees its fonts while the work context
  // still exists.
  Painter(Work, Width, Height, Model, Labels).paint();
  BitBlt(Target, 0, 0, Width, Height, Work, 0, 0, SRCCOPY);
  SelectObject(Work, Old);
  DeleteObject(Picture);
  DeleteDC(Work);
}

} // namespace irremote
