// The feedback window as the dispatcher and the main window's fade timer see
// it: the model's operations, the main window's fade timer (id 10068, every
// 3000 ms) and a redraw hook for the window that draws the model.
#pragma once

#include "irremote/dispatcher.h"
#include "irremote/feedback_model.h"
#include "platform/kernel/kernel.h"

#include <functional>

namespace irremote {

inline constexpr UINT_PTR FadeTimerId = 10068;
inline constexpr UINT FadeTimerMs = 3000;

class FeedbackController : public FeedbackMenu {
public:
  explicit FeedbackController(HWND MainWindow) : MainWindow(MainWindow) {}

  FeedbackModel Model;
  FeedbackFade Fade;
  std::function<void()> Redraw;

  int displayState() override { return Model.displayState(); }
  int selectedRow() override { return Model.selectedRow(); }
  int currentTarget() override { return Model.currentTarget(); }
  void setCurrentTarget(int Target) override { changed(Model.setCurrentTarget(Target)); }
  void moveSelectionUp() override { changed(Model.moveSelectionUp()); }
  void moveSelectionDown() override { changed(Model.moveSelectionDown()); }
  void requestDisplay(int State) override { changed(Model.requestDisplay(State)); }
  void selectRow() override { changed(Model.selectRow()); }
  void cancelMenu() override { changed(Model.cancelMenu()); }
  void confirmRowAction() override { changed(Model.confirmRowAction()); }
  void setStatusText(unsigned Id) override { changed(Model.setStatusText(Id)); }
  void startFadeTimer() override;
  void stopFadeTimer() override;

  // The main window's timer 10068.
  void onFadeTimer();
  // The window's animation timer (every 50 ms).
  void onAnimationTimer();

private:
  void changed(bool Changed) {
    if (Changed && Redraw)
      Redraw();
  }

  HWND MainWindow;
};

} // namespace irremote
