/*
 * Runs the fade and animation timers of the feedback window and asks for a redraw after the model
 * has been stepped.
 */
#include "irremote/feedback_controller.h"

#include "platform/user/user.h"

namespace irremote {

void FeedbackController::startFadeTimer() {
  KillTimer(MainWindow, FadeTimerId);
  Fade.restart();
  SetTimer(MainWindow, FadeTimerId, FadeTimerMs, nullptr);
}

void FeedbackController::stopFadeTimer() { KillTimer(MainWindow, FadeTimerId); }

void FeedbackController::onFadeTimer() {
  if (!Fade.tick(&Model))
    KillTimer(MainWindow, FadeTimerId);
  if (Redraw)
    Redraw();
}

void FeedbackController::onAnimationTimer() {
  // With no transition running, the window is not repainted.
  if (!Model.busy())
    return;
  Model.tick();
  if (Redraw)
    Redraw();
}

} // namespace irremote
