// The viewer's frame for the key bench, in a process of its own: a window of
// the viewer's class and title that answers every WM_COMMAND by posting
// "Bench Viewer Heard" to the bench's window (titled "irremote-bench-main").
#include "platform/kernel/kernel.h"
#include "platform/user/user.h"

namespace {

UINT Heard = 0;
HWND Bench = nullptr;

LRESULT CALLBACK viewerProc(HWND W, UINT Message, WPARAM Wp, LPARAM Lp) {
  if (Message == WM_COMMAND) {
    if (!Bench)
      Bench = FindWindowA(nullptr, "irremote-bench-main");
    PostMessageA(Bench, Heard, Wp, 0);
    return 0;
  }
  if (Message == WM_CLOSE) {
    PostQuitMessage(0);
    return 0;
  }
  return DefWindowProcA(W, Message, Wp, Lp);
}

} // namespace

int main() {
  Heard = RegisterWindowMessageA("Bench Viewer Heard");
  WNDCLASSA Class = {};
  Class.lpfnWndProc = viewerProc;
  Class.lpszClassName = "VidmoraVideoRecorderFrame";
  RegisterClassA(&Class);
  HWND W = CreateWindowExA(0, Class.lpszClassName, "Vidmora TV", WS_OVERLAPPEDWINDOW, 0, 0, 100, 100, nullptr,
                           nullptr, nullptr, nullptr);
  if (!W)
    return 1;
  MSG Msg;
  while (GetMessageA(&Msg, nullptr, 0, 0) > 0)
    DispatchMessageA(&Msg);
  DestroyWindow(W);
  return 0;
}
