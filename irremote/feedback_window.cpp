/*
 * Shows the feedback model in a layered popup and keeps it current. Messages reach the object
 * through a static window procedure that finds it in the window's user data. One timer drives the
 * controller; the other compares the running targets and the work area with those last seen and
 * redraws on a change. A redraw places the window first and then paints at once, so size, opacity
 * and picture follow the same model state.
 */
#include "irremote/feedback_window.h"

namespace irremote {

FeedbackWindow::~FeedbackWindow() {
  // DestroyWindow sends WM_DESTROY before it returns, so handle still runs on this object and
  // stops the timers. It works only on the thread that created the window.
  if (Window && IsWindow(Window))
    DestroyWindow(Window);
}

bool FeedbackWindow::create(HWND Owner) {
  WNDCLASSA Class{};
  Class.lpfnWndProc = &FeedbackWindow::windowProc;
  Class.hInstance = GetModuleHandleA(nullptr);
  Class.lpszClassName = FeedbackWindowClass;
  RegisterClassA(&Class); // already registered by an earlier window: fine
  // The last argument reaches windowProc with WM_NCCREATE, so Window is already set while this
  // call is still running.
  Window = CreateWindowExA(WS_EX_LAYERED | WS_EX_TOOLWINDOW | WS_EX_TOPMOST, FeedbackWindowClass, "RemoconUIWnd",
                           WS_POPUP, 0, 0, 0, 0, Owner, nullptr, Class.hInstance, this);
  if (!Window)
    return false;
  Controller.Model.loadFirstStatusText();
  place();
  SetTimer(Window, AnimationTimerId, AnimationTimerMs, nullptr);
  SetTimer(Window, PollTimerId, PollTimerMs, nullptr);
  poll();
  return true;
}

void FeedbackWindow::place() {
  RECT Work{};
  SystemParametersInfoA(SPI_GETWORKAREA, 0, &Work, 0);
  WorkArea = Work;
  const FeedbackModel &M = Controller.Model;
  const FeedbackRect R = M.windowRect(Work.right - Work.left, Work.bottom - Work.top);
  // SWP_NOACTIVATE leaves the keyboard focus with the program in use.
  SetWindowPos(Window, M.opacity() > 0 ? HWND_TOPMOST : HWND_NOTOPMOST, R.X, R.Y, R.Width, R.Height,
               SWP_NOACTIVATE | SWP_SHOWWINDOW);
  // Opacity is a percentage: 50 gives 50 * 255 / 100 = 127, and 100 gives 255.
  SetLayeredWindowAttributes(Window, FeedbackKeyColour, static_cast<BYTE>(M.opacity() * 255 / 100),
                             LWA_COLORKEY | LWA_ALPHA);
}

void FeedbackWindow::redraw() {
  if (!Window)
    return;
  place();
  InvalidateRect(Window, nullptr, FALSE);
  UpdateWindow(Window);
}

void FeedbackWindow::poll() {
  if (!Window)
    return;
  bool Changed = false;
  if (RunningTargets) {
    const std::array<bool, 4> Now = RunningTargets();
    // Compared before the model is overwritten, or a change would go unnoticed.
    Changed = Now != Controller.Model.Running;
    Controller.Model.Running = Now;
  }
  RECT Work{};
  SystemParametersInfoA(SPI_GETWORKAREA, 0, &Work, 0);
  if (!EqualRect(&Work, &WorkArea))
    Changed = true;
  if (Changed)
    redraw();
}

void FeedbackWindow::paint() {
  PAINTSTRUCT Paint;
  HDC Dc = BeginPaint(Window, &Paint);
  RECT Client{};
  GetClientRect(Window, &Client);
  paintFeedback(Dc, Client.right, Client.bottom, Controller.Model, Labels);
  EndPaint(Window, &Paint);
}

LRESULT FeedbackWindow::handle(HWND Hwnd, UINT Message, WPARAM WParam, LPARAM LParam) {
  switch (Message) {
  case WM_PAINT:
    paint();
    return 0;
  case WM_ERASEBKGND:
    // Claims the background as erased; paint covers the whole client area in one blit, and erasing
    // first would flicker.
    return 1;
  case WM_TIMER:
    if (WParam == AnimationTimerId) {
      Controller.onAnimationTimer();
      return 0;
    }
    if (WParam == PollTimerId) {
      poll();
      return 0;
    }
    break;
  case WM_DESTROY:
    KillTimer(Hwnd, AnimationTimerId);
    KillTimer(Hwnd, PollTimerId);
    // From here on redraw and poll do nothing.
    Window = nullptr;
    return 0;
  default:
    break;
  }
  return DefWindowProcA(Hwnd, Message, WParam, LParam);
}

LRESULT CALLBACK FeedbackWindow::windowProc(HWND Window, UINT Message, WPARAM WParam, LPARAM LParam) {
  if (Message == WM_NCCREATE) {
    auto *Create = reinterpret_cast<CREATESTRUCTA *>(LParam);
    auto *Self = static_cast<FeedbackWindow *>(Create->lpCreateParams);
    Self->Window = Window;
    SetWindowLongPtrA(Window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(Self));
  }
  // Messages can arrive before WM_NCCREATE has stored the pointer; those get the default handling.
  auto *Self = reinterpret_cast<FeedbackWindow *>(GetWindowLongPtrA(Window, GWLP_USERDATA));
  if (!Self)
    return DefWindowProcA(Window, Message, WParam, LParam);
  return Self->handle(Window, Message, WParam, LParam);
}

} // namespace irremote
