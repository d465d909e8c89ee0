// The sheet's layout. Every length is in dialog units of the sheet's font,
// as a dialog template would give them: a 7-unit margin, 50 x 14 buttons
// 4 units apart, a wizard's Back and Next side by side.
#include "platform/comctl/internal/property_sheet_layout.h"

#include <algorithm>

namespace tavisk::comctl {

namespace {

// The lengths after conversion to pixels; the arithmetic below works in these and never in dialog
// units.
struct Units {
  int MarginX, MarginY, ButtonWidth, ButtonHeight, Gap;
};

// The RECTs are only carriers for lengths: MapDialogRect scales left and right by the font's width
// and top and bottom by its height. With base units of 8 by 16 the margins become 14 and 14, a
// button 100 x 28 and the gap 8.
Units unitsOf(HWND Sheet) {
  RECT R{7, 7, 50, 14};
  MapDialogRect(Sheet, &R);
  RECT G{4, 0, 0, 0};
  MapDialogRect(Sheet, &G);
  return Units{R.left, R.top, R.right, R.bottom, G.left};
}

// The position and the 10 x 10 size are placeholders until place() moves the button. Hidden
// buttons are created too, so their ids can still be found and shown later.
HWND makeButton(HWND Sheet, int Id, const char *Text, bool Visible) {
  const DWORD Style = WS_CHILD | WS_TABSTOP | BS_PUSHBUTTON | (Visible ? WS_VISIBLE : 0);
  HWND Button = CreateWindowEx(0, "Button", Text, Style, 0, 0, 10, 10, Sheet,
                               reinterpret_cast<HMENU>(static_cast<intptr_t>(Id)), nullptr, nullptr);
  if (!Button)
    return nullptr;
  // A control made with CreateWindowEx doesn't take over its parent's font, so the sheet's is
  // handed on.
  SendMessage(Button, WM_SETFONT, SendMessage(Sheet, WM_GETFONT, 0, 0), FALSE);
  // Each button after the ones before it, so Tab takes them in order.
  SetWindowPos(Button, HWND_BOTTOM, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
  return Button;
}

void place(HWND Sheet, int Id, int X, int Y, const Units &U) {
  // A button that could not be created is skipped and its place left empty.
  if (HWND Button = GetDlgItem(Sheet, Id))
    MoveWindow(Button, X, Y, U.ButtonWidth, U.ButtonHeight, FALSE);
}

// Lays the buttons out from the right edge leftwards, in the order given
// reversed: Ids run left to right.
void rowFromRight(HWND Sheet, const std::vector<int> &Ids, int Right, int Y, const Units &U) {
  // X is the right edge still free. With Right 400, buttons 100 wide and a gap of 8, the ids
  // {IDOK, IDCANCEL} put Cancel at 300 and OK at 192.
  int X = Right;
  for (auto It = Ids.rbegin(); It != Ids.rend(); ++It) {
    X -= U.ButtonWidth;
    place(Sheet, *It, X, Y, U);
    X -= U.Gap;
  }
}

void sizeAndCentre(HWND Sheet, int ClientWidth, int ClientHeight) {
  RECT R{0, 0, ClientWidth, ClientHeight};
  // Grows the client size by the frame and caption the sheet's styles call for. The left and top
  // come out negative, hence the subtractions below.
  AdjustWindowRectEx(&R, static_cast<DWORD>(GetWindowLong(Sheet, GWL_STYLE)), FALSE,
                     static_cast<DWORD>(GetWindowLong(Sheet, GWL_EXSTYLE)));
  const int Width = R.right - R.left, Height = R.bottom - R.top;
  RECT Around{};
  HWND Owner = GetWindow(Sheet, GW_OWNER);
  // Without an owner, or if its rectangle can't be read, the sheet is centred on the work area
  // instead.
  if (!Owner || !GetWindowRect(Owner, &Around))
    SystemParametersInfo(SPI_GETWORKAREA, 0, &Around, 0);
  // An owner from 100 to 700 and a sheet 400 wide give 100 + (600 - 400) / 2 = 200. A sheet wider
  // than its owner overhangs it equally on both sides.
  SetWindowPos(Sheet, nullptr, Around.left + (Around.right - Around.left - Width) / 2,
               Around.top + (Around.bottom - Around.top - Height) / 2, Width, Height,
               SWP_NOZORDER | SWP_NOACTIVATE);
}

} // namespace

// A null Tab means a wizard. Each call creates a new set of buttons, so call it once per sheet.
// The PageArea returned is in the sheet's client coordinates.
SheetLayout layOutSheet(HWND Sheet, HWND Tab, DWORD Flags, const std::vector<SIZE> &PageSizes) {
  const Units U = unitsOf(Sheet);
  SIZE Page{0, 0};
  // Width and height are maximised separately, so the area fits each page even when no single page
  // has both. An empty list leaves it 0 x 0.
  for (const SIZE &S : PageSizes) {
    Page.cx = std::max(Page.cx, S.cx);
    Page.cy = std::max(Page.cy, S.cy);
  }
  const bool Help = Flags & PSH_HASHELP;
  SheetLayout Out;
  int ClientWidth = 0, ClientHeight = 0;
  if (!Tab) {
    // Creation order is Tab order: Back, Next, Finish, Cancel, Help.
    makeButton(Sheet, ID_WIZBACK, "< &Back", true);
    makeButton(Sheet, ID_WIZNEXT, "&Next >", true);
    makeButton(Sheet, ID_WIZFINISH, "Finish", (Flags & PSH_WIZARDHASFINISH) != 0);
    makeButton(Sheet, IDCANCEL, "Cancel", true);
    makeButton(Sheet, IDHELP, "&Help", Help);
    Out.PageArea = RECT{U.MarginX, U.MarginY, U.MarginX + Page.cx, U.MarginY + Page.cy};
    ClientWidth = Page.cx + 2 * U.MarginX;
    const int LineY = Out.PageArea.bottom + U.MarginY;
    CreateWindowEx(0, "Static", "", WS_CHILD | WS_VISIBLE | SS_ETCHEDHORZ, U.MarginX, LineY,
                   ClientWidth - 2 * U.MarginX, 2, Sheet,
                   reinterpret_cast<HMENU>(static_cast<intptr_t>(IDC_SUNKEN_LINE)), nullptr, nullptr);
    const int Y = LineY + 2 + U.MarginY;
    // Back and Next touch; Finish stands on Next unless it has a place of
    // its own.
    std::vector<int> Right{IDCANCEL};
    if (Help)
      Right.push_back(IDHELP);
    if (Flags & PSH_WIZARDHASFINISH)
      Right.insert(Right.begin(), ID_WIZFINISH);
    rowFromRight(Sheet, Right, ClientWidth - U.MarginX, Y, U);
    // Steps left past the buttons in Right, each with its gap, then by Next's own width. For a
    // client width of 600, margin 14, buttons of 100, gap 8 and only Cancel, Next is at 600 - 14 -
    // 108 - 100 = 378 and ends 8 short of Cancel at 486.
    const int NextX = ClientWidth - U.MarginX - static_cast<int>(Right.size()) * (U.ButtonWidth + U.Gap) -
                      U.ButtonWidth;
    place(Sheet, ID_WIZNEXT, NextX, Y, U);
    place(Sheet, ID_WIZBACK, NextX - U.ButtonWidth, Y, U);
    if (!(Flags & PSH_WIZARDHASFINISH))
      place(Sheet, ID_WIZFINISH, NextX, Y, U);
    ClientHeight = Y + U.ButtonHeight + U.MarginY;
  } else {
    makeButton(Sheet, IDOK, "OK", true);
    makeButton(Sheet, IDCANCEL, "Cancel", true);
    const bool Apply = !(Flags & PSH_NOAPPLYNOW);
    makeButton(Sheet, ID_APPLY_NOW, "&Apply", Apply);
    makeButton(Sheet, IDHELP, "&Help", Help);
    RECT TabRect{0, 0, Page.cx, Page.cy};
    // Starting from the page at 0,0, this yields the tab window around it, so left and top turn
    // negative by the thickness of the border and tab row.
    SendMessage(Tab, TCM_ADJUSTRECT, TRUE, reinterpret_cast<LPARAM>(&TabRect));
    const int TabWidth = TabRect.right - TabRect.left, TabHeight = TabRect.bottom - TabRect.top;
    MoveWindow(Tab, U.MarginX, U.MarginY, TabWidth, TabHeight, FALSE);
    // Subtracting those negative offsets moves the page inside the tab: a margin of 14 and a top
    // of -24 put the page's top at 38.
    Out.PageArea = RECT{U.MarginX - TabRect.left, U.MarginY - TabRect.top, U.MarginX - TabRect.left + Page.cx,
                        U.MarginY - TabRect.top + Page.cy};
    ClientWidth = TabWidth + 2 * U.MarginX;
    const int Y = U.MarginY + TabHeight + U.Gap;
    // Only visible buttons join the row; a hidden Apply or Help keeps its placeholder position and
    // takes no space.
    std::vector<int> Row{IDOK, IDCANCEL};
    if (Apply)
      Row.push_back(ID_APPLY_NOW);
    if (Help)
      Row.push_back(IDHELP);
    rowFromRight(Sheet, Row, ClientWidth - U.MarginX, Y, U);
    ClientHeight = Y + U.ButtonHeight + U.MarginY;
  }
  sizeAndCentre(Sheet, ClientWidth, ClientHeight);
  return Out;
}

} // namespace tavisk::comctl
