// The bench's video window: painted in the colour key, where the renderer
// draws its pictures (apart from the media headers, whose bitmap types clash
// with the drawing layer's).
#include "platform/gdi/gdi.h"
#include "platform/user/user.h"

namespace {

COLORREF Key = 0x100010;

LRESULT CALLBACK videoProc(HWND Window, UINT Message, WPARAM W, LPARAM L) {
  if (Message == WM_ERASEBKGND)
    return 1;
  if (Message != WM_PAINT)
    return DefWindowProc(Window, Message, W, L);
  PAINTSTRUCT Paint;
  HDC Dc = BeginPaint(Window, &Paint);
  RECT Client;
  GetClientRect(Window, &Client);
  HBRUSH Brush = CreateSolidBrush(Key);
  FillRect(Dc, &Client, Brush);
  DeleteObject(Brush);
  EndPaint(Window, &Paint);
  return 0;
}

} // namespace

HWND makeKeyWindow(int Width, int Height) {
  WNDCLASS Class{};
  Class.lpfnWndProc = videoProc;
  Class.lpszClassName = "ChannelBench";
  RegisterClass(&Class);
  return CreateWindowEx(0, "ChannelBench", "bench", WS_POPUP | WS_VISIBLE, 0, 0, Width, Height, nullptr, nullptr,
                        nullptr, nullptr);
}

void setKeyColour(HWND Window, COLORREF Colour) {
  Key = Colour;
  InvalidateRect(Window, nullptr, TRUE);
}
