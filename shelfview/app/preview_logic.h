// The preview window's play states and slide show, and the memo pop-up's
// hide count, apart from their windows.
#pragma once

namespace shelfview {

enum PlayState { PlayStopped = 0, PlayPlaying = 1, PlayPaused = 2, PlayUnavailable = 3 };

// The looks of the Play, Stop and Pause buttons in a state (1 up, 2 down).
struct ButtonLooks {
  int Play, Stop, Pause;
  bool operator==(const ButtonLooks &) const = default;
};
ButtonLooks buttonLooksOf(int State);

// One slide-show step from Position on a slider that ends at Last: the
// next position, or -1 once the last scene was shown (the show stops and
// goes back to the start).
int nextSlidePosition(int Position, int Last);

// The picture shown at a position: position 0 shows the best scene (-1)
// unless the slide show runs.
int sceneForPosition(int Position, bool SlideShowRuns);

// The memo pop-up's ticks: the cursor inside starts the count again; more
// than five ticks outside in a row hide the pop-up.
class MemoHideCount {
public:
  void reset() { Outside = 0; }
  // True when this tick hides the pop-up.
  bool tick(bool CursorInside) {
    if (CursorInside) {
      Outside = 0;
      return false;
    }
    return ++Outside > 5;
  }
  int ticksOutside() const { return Outside; }

private:
  int Outside = 0;
};

// Whether a hover that began at (X0, Y0) and stands at (X1, Y1) after its
// 100 ms wait opens the memo (it moved less than 11 pixels each way).
bool memoHoverHeld(int X0, int Y0, int X1, int Y1);

} // namespace shelfview
