// The feedback window itself: a layered, topmost tool window in a corner of
// the work area whose background colour is keyed out and whose alpha
// follows the model's opacity. Its animation timer steps the model's
// transition; its poll timer refreshes which targets run.
#pragma once

#include "irremote/feedback_controller.h"
#include "irremote/feedback_paint.h"
#include "platform/user/user.h"

#include <array>
#include <functional>

namespace irremote {

inline constexpr UINT_PTR AnimationTimerId = 10067;
inline constexpr UINT AnimationTimerMs = 50;
inline constexpr UINT_PTR PollTimerId = 10068;
inline constexpr UINT PollTimerMs = 1000;
inline constexpr const char *FeedbackWindowClass = "RemoconUIWnd";

class FeedbackWindow {
public:
  explicit FeedbackWindow(FeedbackController &Controller) : Controller(Controller) {}
  ~FeedbackWindow();
  FeedbackWindow(const FeedbackWindow &) = delete;
  FeedbackWindow &operator=(const FeedbackWindow &) = delete;

  // Which of the four targets run (the poll's question).
  std::function<std::array<bool, 4>()> RunningTargets;
  FeedbackLabels Labels;

  bool create(HWND Owner);
  HWND window() const { return Window; }
  // Places the window, sets its layered attributes and repaints it.
  void redraw();
  void poll();

private:
  static LRESULT CALLBACK windowProc(HWND Window, UINT Message, WPARAM WParam, LPARAM LParam);
  LRESULT handle(HWND Hwnd, UINT Message, WPARAM WParam, LPARAM LParam);
  void place();
  void paint();

  FeedbackController &Controller;
  HWND Window = nullptr;
  RECT WorkArea{};
};

} // namespace irremote
