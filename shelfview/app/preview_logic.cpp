/*
 * Holds the preview's decisions as plain functions of their arguments, with no window or stored
 * state.
 */
#include "shelfview/app/preview_logic.h"

#include <cstdlib>

namespace shelfview {

ButtonLooks buttonLooksOf(int State) {
  switch (State) {
  case PlayPlaying:
    return {2, 1, 1};
  case PlayPaused:
    return {2, 1, 2};
  default:
    return {1, 1, 1};
  }
}

// With Last 4, position 3 gives 4 and 4 gives -1.
int nextSlidePosition(int Position, int Last) { return Position >= Last ? -1 : Position + 1; }

int sceneForPosition(int Position, bool SlideShowRuns) { return Position == 0 && !SlideShowRuns ? -1 : Position; }

bool memoHoverHeld(int X0, int Y0, int X1, int Y1) { return std::abs(X1 - X0) < 11 && std::abs(Y1 - Y0) < 11; }

} // namespace shelfview
