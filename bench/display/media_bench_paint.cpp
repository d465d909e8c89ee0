/*
 * Prepares the window a drawing benchmark paints into: one function creates and shows it, the
 * other fills it with the colour key for keyed runs. The caller destroys the window.
 */
#include "media_bench_paint.h"

#include "platform/gdi/gdi.h"
#include "platform/user/user.h"

HWND benchWindow(int Width, int Height) {
  WNDCLASS Class{};
  Class.lpfnWndProc = DefWindowProc;
  Class.lpszClassName = "MediaBench";
  RegisterClass(&Class);
  HWND Window = CreateWindowEx(0, "MediaBench", "", WS_POPUP, 0, 0, Width, Height, nullptr, nullptr, nullptr, nullptr);
  ShowWindow(Window, SW_SHOW);
  return Window;
}

void paintKey(HWND Window) {
  HDC Dc = GetDC(Window);
  RECT Client{};
  GetClientRect(Window, &Client);
  // Equals the 0x100010 that Yuy2IntoWindow hands the painter.
  HBRUSH Key = CreateSolidBrush(RGB(16, 0, 16));
  FillRect(Dc, &Client, Key);
  DeleteObject(Key);
  ReleaseDC(Window, Dc);
}
