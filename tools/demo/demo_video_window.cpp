/*
 * Shows a captioned window filled with a colour key and lets a callback draw over it at each
 * paint. The constructor stores the object in the window's user data, where the static window
 * procedure finds it again. Either side can end first, so each cuts the link to the other.
 */
#include "tools/demo/demo_video_window.h"

#include "platform/gdi/gdi.h"
#include "platform/user/user.h"

namespace tavisk::demo {

namespace {
constexpr const char *kClassName = "TaviskDemoVideo";
constexpr DWORD kStyle = WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX | WS_CLIPCHILDREN;
} // namespace

VideoWindow::VideoWindow(const char *Caption, int Width, int Height, COLORREF Key,
                         std::function<void(HWND, HDC)> Repaint)
    : Width(Width), Height(Height), Key(Key), Repaint(std::move(Repaint)) {
  WNDCLASS Class{};
  if (!GetClassInfo(nullptr, kClassName, &Class)) {
    Class.lpfnWndProc = windowProc;
    Class.lpszClassName = kClassName;
    RegisterClass(&Class);
  }
  RECT Frame{0, 0, Width, Height};
  // Grows the rectangle by the borders and caption so that the client area keeps the picture's
  // size. Left and top become negative, hence the subtractions below.
  AdjustWindowRect(&Frame, kStyle, FALSE);
  Window = CreateWindowEx(0, kClassName, Caption, kStyle, 60, 60, Frame.right - Frame.left, Frame.bottom - Frame.top,
                          nullptr, nullptr, nullptr, nullptr);
  if (!Window)
    return;
  // Must precede ShowWindow and UpdateWindow, or the first paint would find no object and fill
  // with black, without the callback.
  SetWindowLongPtr(Window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
  ShowWindow(Window, SW_SHOW);
  UpdateWindow(Window);
}

VideoWindow::~VideoWindow() {
  if (Window) {
    // Cleared first so that messages sent during DestroyWindow no longer reach this object.
    SetWindowLongPtr(Window, GWLP_USERDATA, 0);
    DestroyWindow(Window);
  }
}

LRESULT CALLBACK VideoWindow::windowProc(HWND Window, UINT Message, WPARAM W, LPARAM L) {
  auto *Self = reinterpret_cast<VideoWindow *>(GetWindowLongPtr(Window, GWLP_USERDATA));
  switch (Message) {
  case WM_ERASEBKGND:
    return 1; // the paint covers the client area
  case WM_NCDESTROY:
    // Closed by the person at the screen: nothing is left to destroy.
    if (Self)
      Self->Window = nullptr;
    return DefWindowProc(Window, Message, W, L);
  case WM_PAINT: {
    PAINTSTRUCT Paint{};
    HDC Dc = BeginPaint(Window, &Paint);
    RECT Client{};
    GetClientRect(Window, &Client);
    HBRUSH Brush = CreateSolidBrush(Self ? Self->Key : 0);
    FillRect(Dc, &Client, Brush);
    DeleteObject(Brush);
    if (Self && Self->Repaint)
      Self->Repaint(Window, Dc);
    EndPaint(Window, &Paint);
    return 0;
  }
  default:
    return DefWindowProc(Window, Message, W, L);
  }
}

} // namespace tavisk::demo
