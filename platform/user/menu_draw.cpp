// How menus look: the classic menu bar in a window's frame and the raised
// popup box, with check and radio marks, submenu arrows, accelerator texts
// at the right and etched gray items.
#include "platform/user/internal/menu.h"

#include "platform/gdi/gdi.h"
#include "platform/user/internal/disabled_look.h"
#include "platform/user/internal/metrics.h"
#include "platform/user/internal/state.h"

#include <algorithm>

namespace tavisk::user::menus {

namespace {

constexpr int BarPadding = 7;     // each side of a bar item's text
constexpr int ItemHeight = 18;    // a popup's text item
constexpr int SeparatorHeight = 9;
constexpr int MarkColumn = 18;    // check marks at the left, arrows at the right
constexpr int AcceleratorGap = 18;

// Measuring and drawing both use this one font, so the widths in the layouts match the painted
// text. Callers select it and put the old font back; they must not delete it.
HFONT menuFont() {
  static HFONT Font = CreateFont(-11, 0, 0, 0, FW_NORMAL, 0, 0, 0, DEFAULT_CHARSET, 0, 0, 0, 0,
                                 "MS Sans Serif"); // kept for the process
  return Font;
}

// A DC for measuring text in the menu font.
class MeasureDc {
public:
  MeasureDc() : Dc(CreateCompatibleDC(nullptr)), Old(SelectObject(Dc, menuFont())) {}
  ~MeasureDc() {
    // The font has to leave the DC before the DC is deleted.
    SelectObject(Dc, Old);
    DeleteDC(Dc);
  }
  // A copy would restore and delete the same DC a second time.
  MeasureDc(const MeasureDc &) = delete;
  MeasureDc &operator=(const MeasureDc &) = delete;
  int width(const std::string &Text) const {
    SIZE S{};
    GetTextExtentPoint32(Dc, Text.c_str(), static_cast<int>(Text.size()), &S);
    return S.cx;
  }

private:
  // Must stay declared before Old: members are initialised in this order, and Old's initialiser
  // selects the font into Dc.
  HDC Dc;
  HGDIOBJ Old;
};

// "Save\tCtrl+S" gives "Save". Without a tab, find returns npos and substr takes the whole text.
std::string labelPart(const std::string &Text) { return Text.substr(0, Text.find('\t')); }

std::string acceleratorPart(const std::string &Text) {
  const size_t Tab = Text.find('\t');
  // The npos case needs its own test: npos + 1 wraps to 0, and substr(0) would return the whole
  // label as its accelerator.
  return Tab == std::string::npos ? std::string() : Text.substr(Tab + 1);
}

// The brush belongs to the system, so it is not deleted here.
void fill(HDC Dc, const RECT &R, int Colour) { FillRect(Dc, &R, GetSysColorBrush(Colour)); }

// Text in the menu font; a gray item is etched: highlight below right,
// shadow on top.
void drawLabel(HDC Dc, const std::string &Text, RECT R, UINT Format, bool Gray, int Colour) {
  // Font, background mode and text colour are saved and put back, because one paint pass uses the
  // same DC for many items.
  HGDIOBJ Old = SelectObject(Dc, menuFont());
  const int OldMode = SetBkMode(Dc, TRANSPARENT);
  const COLORREF OldColour = GetTextColor(Dc);
  // For a gray item Colour is ignored; drawDisabledText does the whole drawing.
  if (Gray) {
    drawDisabledText(Dc, Text.c_str(), static_cast<int>(Text.size()), R, Format);
  } else {
    SetTextColor(Dc, GetSysColor(Colour));
    DrawText(Dc, Text.c_str(), static_cast<int>(Text.size()), &R, Format);
  }
  SetTextColor(Dc, OldColour);
  SetBkMode(Dc, OldMode);
  SelectObject(Dc, Old);
}

} // namespace

// The bar's place relative to the window's top left corner, not the client area's. The result is
// empty for a child, a window without a menu or an unknown one, and callers test for that.
RECT barRect(HWND Window) {
  std::shared_ptr<tavisk::user::Window> Own = localWindow(Window);
  std::optional<WindowRecord> R = windowRecord(Window);
  if (!Own || !R || !Own->Menu || Own->Child)
    return RECT{};
  // The edge styles are masked out so that the insets cover just the outer frame; the bar lies
  // above any sunken client edge. With insets of 4 left, 23 top and 4 right, a window 300 wide
  // gives a bar from x 4 to 296, starting at y 23.
  const uint32_t Edges = WS_EX_CLIENTEDGE | WS_EX_STATICEDGE;
  const RECT Frame = frameInsets(R->Style, R->ExStyle & ~Edges, false);
  const LONG Width = R->Rect.right - R->Rect.left;
  return RECT{Frame.left, Frame.top, Width - Frame.right, Frame.top + BarHeight};
}

// One rectangle for each item, separators included, so an index here is also the item's position
// in the menu. X counts from the bar's left edge, not the window's.
std::vector<RECT> barLayout(HMENU Menu, int Width) {
  std::optional<std::vector<Item>> Items = itemsOf(Menu);
  if (!Items)
    return {};
  MeasureDc Measure;
  std::vector<RECT> Out;
  LONG X = 0;
  // The item count stands for "no right-justified item"; the first MF_HELP item replaces it and
  // later ones leave it alone.
  size_t RightFrom = Items->size();
  for (size_t I = 0; I < Items->size(); ++I) {
    const Item &It = (*Items)[I];
    if ((It.Type & MF_HELP) && RightFrom == Items->size())
      RightFrom = I;
    // A title 24 pixels wide takes 24 + 2 * 7 = 38.
    const LONG W = It.separator() ? 6 : Measure.width(plainLabel(It.Text)) + 2 * BarPadding;
    Out.push_back(RECT{X, 0, X + W, BarHeight - 1});
    X += W;
  }
  // Items from the first right-justified one on sit at the right end.
  if (RightFrom < Out.size()) {
    // In a bar 300 wide whose items end at 200, the right group moves by 100. If the items are
    // already wider than the bar, the shift is 0 rather than negative, so they don't slide over
    // the ones before.
    const LONG Shift = std::max<LONG>(0, Width - Out.back().right);
    for (size_t I = RightFrom; I < Out.size(); ++I) {
      Out[I].left += Shift;
      Out[I].right += Shift;
    }
  }
  return Out;
}

void paintBar(HWND Window, HDC Dc) {
  const RECT Bar = barRect(Window);
  if (Bar.right <= Bar.left)
    return;
  fill(Dc, Bar, COLOR_MENU);
  std::shared_ptr<tavisk::user::Window> Own = localWindow(Window);
  HMENU Menu = Own ? Own->Menu : nullptr;
  std::optional<std::vector<Item>> Items = itemsOf(Menu);
  if (!Items)
    return;
  std::vector<RECT> Layout = barLayout(Menu, Bar.right - Bar.left);
  for (size_t I = 0; I < Items->size(); ++I) {
    const Item &It = (*Items)[I];
    // A separator keeps its width in the layout but nothing is drawn for it.
    if (It.separator())
      continue;
    RECT R = Layout[I];
    OffsetRect(&R, Bar.left, Bar.top);
    // Left edges don't decrease from item to item, so once one starts past the bar's end the rest
    // do too.
    if (R.left >= Bar.right)
      break;
    if (It.State & MFS_HILITE)
      DrawEdge(Dc, &R, BDR_SUNKENOUTER, BF_RECT);
    // The text moves one pixel down and right with the sunken edge, which makes the title look
    // pressed.
    RECT Text = R;
    if (It.State & MFS_HILITE)
      OffsetRect(&Text, 1, 1);
    drawLabel(Dc, labelPart(It.Text), Text, DT_SINGLELINE | DT_CENTER | DT_VCENTER,
              It.State & MF_GRAYED, COLOR_MENUTEXT);
  }
}

// P is relative to the window's corner, as barRect is. The index may be that of a separator or a
// gray item; the caller has to check.
int barItemAt(HWND Window, POINT P) {
  const RECT Bar = barRect(Window);
  if (P.x < Bar.left || P.x >= Bar.right || P.y < Bar.top || P.y >= Bar.bottom)
    return -1;
  std::shared_ptr<tavisk::user::Window> Own = localWindow(Window);
  std::vector<RECT> Layout = barLayout(Own ? Own->Menu : nullptr, Bar.right - Bar.left);
  const LONG X = P.x - Bar.left;
  for (size_t I = 0; I < Layout.size(); ++I)
    if (X >= Layout[I].left && X < Layout[I].right)
      return static_cast<int>(I);
  return -1;
}

// Rectangles in the popup's client coordinates, already inside its frame, one for each item in
// menu order. Painting, hit testing and placing a submenu all start from these.
std::vector<RECT> popupLayout(HMENU Menu) {
  std::optional<std::vector<Item>> Items = itemsOf(Menu);
  if (!Items)
    return {};
  MeasureDc Measure;
  int Label = 0, Accelerator = 0;
  for (const Item &It : *Items) {
    Label = std::max(Label, Measure.width(plainLabel(labelPart(It.Text))));
    Accelerator = std::max(Accelerator, Measure.width(acceleratorPart(It.Text)));
  }
  // Every row gets the width of the widest label plus the widest accelerator: 60 and 40 give 18 +
  // 60 + 18 + 40 + 18 = 154. With no accelerators the gap goes too, leaving 96.
  const LONG Width = MarkColumn + Label + (Accelerator ? AcceleratorGap + Accelerator : 0) + MarkColumn;
  std::vector<RECT> Out;
  LONG Y = PopupFrame;
  for (const Item &It : *Items) {
    const LONG H = It.separator() ? SeparatorHeight : ItemHeight;
    Out.push_back(RECT{PopupFrame, Y, PopupFrame + Width, Y + H});
    Y += H;
  }
  return Out;
}

SIZE popupSize(HMENU Menu) {
  std::vector<RECT> Layout = popupLayout(Menu);
  // An empty or unknown menu still gets a small box, so its window has a size.
  if (Layout.empty())
    return SIZE{2 * PopupFrame + 2 * MarkColumn, 2 * PopupFrame + 4};
  return SIZE{Layout.back().right + PopupFrame, Layout.back().bottom + PopupFrame};
}

void paintPopup(HMENU Menu, HDC Dc) {
  const SIZE Size = popupSize(Menu);
  RECT Box{0, 0, Size.cx, Size.cy};
  // The whole box is filled first, since the popup window's procedure leaves the background
  // unerased.
  fill(Dc, Box, COLOR_MENU);
  DrawEdge(Dc, &Box, EDGE_RAISED, BF_RECT);
  std::optional<std::vector<Item>> Items = itemsOf(Menu);
  if (!Items)
    return;
  std::vector<RECT> Layout = popupLayout(Menu);
  for (size_t I = 0; I < Items->size(); ++I) {
    const Item &It = (*Items)[I];
    const RECT &R = Layout[I];
    if (It.separator()) {
      // With a height of 9 the line starts 9 / 2 - 1 = 3 pixels down, about the middle of the row.
      RECT Line{R.left + 1, R.top + SeparatorHeight / 2 - 1, R.right - 1, R.bottom};
      DrawEdge(Dc, &Line, EDGE_ETCHED, BF_TOP);
      continue;
    }
    const bool Selected = It.State & MFS_HILITE;
    const bool Gray = It.State & MF_GRAYED;
    if (Selected)
      fill(Dc, R, COLOR_HIGHLIGHT);
    // A selected gray item keeps its gray text, not etched, on the highlight.
    const int Colour = Selected ? COLOR_HIGHLIGHTTEXT : COLOR_MENUTEXT;
    const bool Etched = Gray && !Selected;
    if (It.State & MFS_CHECKED) {
      // A 14 by 14 square: the column and the row are both 18, less 2 on each side.
      RECT Mark{R.left + 2, R.top + 2, R.left + MarkColumn - 2, R.bottom - 2};
      const COLORREF OldColour = SetTextColor(Dc, GetSysColor(Colour));
      DrawFrameControl(Dc, &Mark, DFC_MENU,
                       (It.Type & MFT_RADIOCHECK) ? DFCS_MENUBULLET : DFCS_MENUCHECK);
      SetTextColor(Dc, OldColour);
    }
    RECT Text{R.left + MarkColumn, R.top, R.right - MarkColumn, R.bottom};
    const UINT Format = DT_SINGLELINE | DT_VCENTER;
    if (Gray && Selected)
      drawLabel(Dc, labelPart(It.Text), Text, Format, false, COLOR_GRAYTEXT);
    else
      drawLabel(Dc, labelPart(It.Text), Text, Format, Etched, Colour);
    const std::string Keys = acceleratorPart(It.Text);
    // Drawn in the same rectangle as the label but from the right; the gap in popupLayout keeps
    // the two apart. DT_NOPREFIX shows an ampersand as it stands.
    if (!Keys.empty())
      drawLabel(Dc, Keys, Text, Format | DT_RIGHT | DT_NOPREFIX, Etched,
                Gray && Selected ? COLOR_GRAYTEXT : Colour);
    if (It.Sub) {
      // From 14 to 4 pixels before the right edge and 4 in from top and bottom, which makes it 10
      // by 10.
      RECT Arrow{R.right - MarkColumn + 4, R.top + 4, R.right - 4, R.bottom - 4};
      DrawFrameControl(Dc, &Arrow, DFC_MENU, DFCS_MENUARROW);
    }
  }
}

// The frame around the rows gives -1. Separators and gray items do give their index, and it is the
// caller that refuses to choose them.
int popupItemAt(HMENU Menu, POINT P) {
  std::vector<RECT> Layout = popupLayout(Menu);
  for (size_t I = 0; I < Layout.size(); ++I)
    if (PtInRect(&Layout[I], P))
      return static_cast<int>(I);
  return -1;
}

} // namespace tavisk::user::menus
