/*
 * Works out the geometry of a window's caption bar and answers the messages about its icon and
 * buttons. barRect gives the bar, buttonsOf places the buttons from its right end, and iconRect
 * places the icon at its left; hitTest runs a point through the three in that order. The geometry
 * depends on its arguments and system metrics alone, while the icon functions read the window and
 * its class under the process state's lock. A click takes two calls of defaultMessage on one
 * thread: the press is remembered in Pressed, and the release sends the command.
 */
#include "platform/user/internal/caption.h"

#include "platform/gdi/gdi.h"
#include "platform/user/internal/metrics.h"
#include "platform/user/internal/paint.h"
#include "platform/user/internal/state.h"
#include "platform/user/internal/system_classes.h"

#include <utility>

namespace tavisk::user::caption {

namespace {

// A minimised window's frame: the fixed dialog frame whatever its style,
// so that the caption bar fills the minimised height between its edges.
constexpr LONG MinimisedBorder = 3;

// A minimised window never counts as small, even with the tool window style, so it keeps the
// normal font and button shape.
bool small(uint32_t Style, uint32_t ExStyle) {
  return !(Style & WS_MINIMIZE) && (ExStyle & WS_EX_TOOLWINDOW);
}

// The button pressed on a caption and not yet let go, per thread: the
// command goes when the button is let go over the same button.
struct Press {
  // An empty Press holds no window and HTNOWHERE, which is no button's code, so a release without
  // a press matches nothing.
  HWND Window = nullptr;
  LRESULT Code = HTNOWHERE;
};
thread_local Press Pressed;

// The system command a caption button gives, or 0 where it is inactive.
UINT commandOf(LRESULT Code, uint32_t Style) {
  switch (Code) {
  case HTCLOSE:
    return SC_CLOSE;
  case HTMINBUTTON:
    if (!(Style & WS_MINIMIZEBOX))
      return 0;
    // The same button undoes its own state: on a window already minimised it restores. HTMAXBUTTON
    // does likewise for a maximised one.
    return (Style & WS_MINIMIZE) ? SC_RESTORE : SC_MINIMIZE;
  case HTMAXBUTTON:
    if (!(Style & WS_MAXIMIZEBOX))
      return 0;
    return (Style & WS_MAXIMIZE) ? SC_RESTORE : SC_MAXIMIZE;
  default:
    return 0;
  }
}

bool isButton(LRESULT Code) {
  return Code == HTCLOSE || Code == HTMINBUTTON || Code == HTMAXBUTTON;
}

} // namespace

RECT barRect(uint32_t Style, uint32_t ExStyle, LONG Width, LONG Height) {
  if (Style & WS_MINIMIZE)
    return RECT{MinimisedBorder, MinimisedBorder, Width - MinimisedBorder,
                Height - MinimisedBorder};
  // WS_CAPTION is two bits, WS_BORDER and WS_DLGFRAME, so both must be set; a plain test for
  // non-zero would give a caption to a window with just a border.
  if ((Style & WS_CAPTION) != WS_CAPTION)
    return RECT{};
  // The edges the extended styles add lie inside the caption, round the
  // client area.
  const uint32_t Outer = ExStyle & ~static_cast<uint32_t>(WS_EX_CLIENTEDGE | WS_EX_STATICEDGE);
  const LONG Border = frameInsets(Style, Outer, false).left;
  const LONG Tall = small(Style, ExStyle) ? 15 : 19;
  // The one pixel taken off is the line beneath the bar. With a border of 4 and a width of 200, a
  // normal bar is {4, 4, 196, 22}, 18 high; a small one is 14 high.
  return RECT{Border, Border, Width - Border, Border + Tall - 1};
}

Buttons buttonsOf(const RECT &Bar, uint32_t Style, uint32_t ExStyle) {
  Buttons Out;
  Out.Left = Bar.right;
  if (!(Style & WS_SYSMENU))
    return Out;
  LONG Right = Bar.right - 2;
  // Two pixels stay free above and below. A normal bar of 18 gives buttons 16 wide and 14 high; a
  // small bar of 14 gives squares of 10.
  const LONG H = (Bar.bottom - Bar.top) - 4;
  const LONG W = small(Style, ExStyle) ? H : H + 2;
  Out.Close = true;
  Out.CloseRect = RECT{Right - W, Bar.top + 2, Right, Bar.top + 2 + H};
  Right = Out.CloseRect.left - 2;
  Out.Left = Right;
  // Either style reserves room for both buttons. The one whose style is absent still hits, but
  // commandOf gives 0 for it.
  if (Style & (WS_MAXIMIZEBOX | WS_MINIMIZEBOX)) {
    Out.Pair = true;
    Out.MaxRect = RECT{Right - W, Out.CloseRect.top, Right, Out.CloseRect.bottom};
    Out.MinRect = RECT{Out.MaxRect.left - W, Out.CloseRect.top, Out.MaxRect.left,
                       Out.CloseRect.bottom};
    Out.Left = Out.MinRect.left;
  }
  return Out;
}

HFONT titleFont(bool Small) {
  // Made on the first call and shared by all callers, so nobody may delete the font they get.
  static const HFONT Fonts[2] = {
      CreateFont(-11, 0, 0, 0, FW_BOLD, 0, 0, 0, DEFAULT_CHARSET, 0, 0, 0, 0, "MS Sans Serif"),
      CreateFont(-10, 0, 0, 0, FW_BOLD, 0, 0, 0, DEFAULT_CHARSET, 0, 0, 0, 0, "MS Sans Serif")};
  return Fonts[Small ? 1 : 0];
}

LONG barWidthFor(const std::string &Title, uint32_t Style, uint32_t ExStyle) {
  HDC Dc = CreateCompatibleDC(nullptr);
  HGDIOBJ Old = SelectObject(Dc, titleFont(small(Style, ExStyle)));
  SIZE Text{};
  GetTextExtentPoint32(Dc, Title.c_str(), static_cast<int>(Title.size()), &Text);
  // The old font goes back before the DC is deleted, so the shared font is not left selected in
  // it.
  SelectObject(Dc, Old);
  DeleteDC(Dc);
  // The title starts 3 pixels in (see the frame's drawing) and keeps a
  // few pixels from the first button.
  constexpr LONG Wide = 4096, TitleInset = 3, Gap = 4;
  // Buttons are placed from the right, so what they take does not depend on the bar's width and
  // any ample width will do. For a normal bar with all three buttons Left is 4044, so they take
  // 52; a title 100 wide then needs 3 + 100 + 4 + 52 = 159.
  const RECT Bar{0, 0, Wide, small(Style, ExStyle) ? 14 : 18};
  return TitleInset + Text.cx + Gap + (Wide - buttonsOf(Bar, Style, ExStyle).Left);
}

bool showsOwnIcon(HWND Handle, uint32_t Style) {
  if (isDialog(Handle) && (Style & DS_MODALFRAME))
    return false;
  std::shared_ptr<Window> W = localWindow(Handle);
  if (!W)
    return false;
  std::lock_guard<std::mutex> Guard(processState().Lock);
  return W->IconSmall || W->IconBig || (W->Class && (W->Class->IconSmall || W->Class->Icon));
}

bool iconRect(const RECT &Bar, uint32_t Style, uint32_t ExStyle, bool OwnIcon, RECT &Out) {
  if (!(Style & WS_SYSMENU))
    return false;
  if (!(Style & WS_MINIMIZE) && (!OwnIcon || (ExStyle & (WS_EX_TOOLWINDOW | WS_EX_DLGMODALFRAME))))
    return false;
  const LONG Side = GetSystemMetrics(SM_CXSMICON);
  // Centres the icon: one of 16 in a bar of 18 has a pixel above and below.
  const LONG Top = Bar.top + (Bar.bottom - Bar.top - Side) / 2;
  Out = RECT{Bar.left + 1, Top, Bar.left + 1 + Side, Top + Side};
  return true;
}

LRESULT hitTest(uint32_t Style, uint32_t ExStyle, bool OwnIcon, LONG Width, LONG Height, POINT At) {
  const RECT Bar = barRect(Style, ExStyle, Width, Height);
  // PtInRect leaves out the right and bottom edges and finds nothing in an empty rectangle, so a
  // window without a caption ends here.
  if (!PtInRect(&Bar, At))
    return HTNOWHERE;
  const Buttons B = buttonsOf(Bar, Style, ExStyle);
  if (B.Close && PtInRect(&B.CloseRect, At))
    return HTCLOSE;
  if (B.Pair && PtInRect(&B.MaxRect, At))
    return HTMAXBUTTON;
  if (B.Pair && PtInRect(&B.MinRect, At))
    return HTMINBUTTON;
  RECT Icon;
  if (iconRect(Bar, Style, ExStyle, OwnIcon, Icon) && PtInRect(&Icon, At))
    return HTSYSMENU;
  return HTCAPTION;
}

HICON smallIcon(HWND Handle) {
  if (std::shared_ptr<Window> W = localWindow(Handle)) {
    std::lock_guard<std::mutex> Guard(processState().Lock);
    for (HICON Icon : {W->IconSmall, W->IconBig, W->Class ? W->Class->IconSmall : nullptr,
                       W->Class ? W->Class->Icon : nullptr})
      if (Icon)
        return Icon;
  }
  return LoadIcon(nullptr, IDI_APPLICATION);
}

bool defaultMessage(HWND Handle, UINT Message, WPARAM W, LPARAM L, LRESULT &Result) {
  Result = 0;
  switch (Message) {
  case WM_SETICON: {
    std::shared_ptr<Window> Own = localWindow(Handle);
    if (!Own)
      return true;
    HICON New = reinterpret_cast<HICON>(L), Old;
    {
      std::lock_guard<std::mutex> Guard(processState().Lock);
      // Any W but ICON_BIG sets the small icon. The swap is done under the lock so that the icon
      // returned is exactly the one replaced.
      Old = std::exchange(W == ICON_BIG ? Own->IconBig : Own->IconSmall, New);
    }
    if (Old != New) {
      // The caption shows the icon: only the frame is drawn again.
      const RECT None{0, 0, 0, 0};
      invalidateOwn(Own, &None, nullptr, false, false, true);
    }
    Result = reinterpret_cast<LRESULT>(Old);
    return true;
  }
  case WM_GETICON: {
    std::shared_ptr<Window> Own = localWindow(Handle);
    if (!Own)
      return true;
    std::lock_guard<std::mutex> Guard(processState().Lock);
    HICON Icon = W == ICON_BIG ? Own->IconBig : Own->IconSmall;
    // Only ICON_SMALL2 falls back on the big icon; ICON_SMALL reports null when no small one was
    // set.
    if (!Icon && W == ICON_SMALL2)
      Icon = Own->IconBig;
    Result = reinterpret_cast<LRESULT>(Icon);
    return true;
  }
  case WM_NCLBUTTONDOWN: {
    if (!isButton(static_cast<LRESULT>(W)))
      return false;
    const auto Style = static_cast<uint32_t>(GetWindowLong(Handle, GWL_STYLE));
    // A press on an inactive button is not remembered but still counts as handled, so it is not
    // taken for a press on the bar itself.
    if (commandOf(static_cast<LRESULT>(W), Style))
      Pressed = Press{Handle, static_cast<LRESULT>(W)};
    return true;
  }
  case WM_NCLBUTTONUP: {
    // Cleared before any other check, so a release anywhere in the non-client area ends the press
    // and a later release cannot complete it.
    const Press Was = std::exchange(Pressed, Press{});
    if (!isButton(static_cast<LRESULT>(W)))
      return false;
    if (Was.Window != Handle || Was.Code != static_cast<LRESULT>(W))
      return true; // let go elsewhere than it was pressed: nothing happens
    // The style is read again, as it may have changed since the press; the command follows the
    // state at the release.
    const auto Style = static_cast<uint32_t>(GetWindowLong(Handle, GWL_STYLE));
    if (UINT Command = commandOf(Was.Code, Style))
      SendMessage(Handle, WM_SYSCOMMAND, Command, L);
    return true;
  }
  default:
    return false;
  }
}

} // namespace tavisk::user::caption
