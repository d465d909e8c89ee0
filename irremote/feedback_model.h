// The on-screen feedback window's state without its window: display states
// (hidden, indicator, menu) and the one transition that may run between
// them, the selection bar over the menu rows, the current target, the
// layout of the window in its corner of the work area, and the fade timer's
// rule. The window drives it from its timers and draws what it says.
#pragma once

#include "irremote/dispatcher.h"

#include <array>
#include <cstdint>
#include <functional>
#include <string>

namespace irremote {

enum class FeedbackTransition : int {
  None = 0,
  Appear = 1,
  Disappear = 2,
  Expand = 3,
  Collapse = 4,
  SelectionUp = 5,
  SelectionDown = 6,
  ConfirmBlink = 7,
};

inline constexpr int FeedbackRows = 5;   // four targets and the last row
inline constexpr int FeedbackLastRow = 4;

struct FeedbackLayout {
  int MenuWidth, RowHeight, StatusHeight, StatusTop, TopMargin, TopBand, Gap;
  int RowTop[5];
  int BottomBand;
};
// Set 0 for the normal font size, set 1 for the large one.
const FeedbackLayout &feedbackLayout(int FontSize);

struct FeedbackRect {
  int X, Y, Width, Height;
  bool operator==(const FeedbackRect &O) const {
    return X == O.X && Y == O.Y && Width == O.Width && Height == O.Height;
  }
};

class FeedbackModel {
public:
  // Loads a resource string for the status line.
  std::function<std::string(unsigned)> LoadText = [](unsigned Id) { return std::to_string(Id); };

  int displayState() const { return DisplayState; }
  int selectedRow() const { return SelectedRow; }
  int currentTarget() const { return CurrentTarget; }
  FeedbackTransition transition() const { return Transition; }
  int opacity() const { return Opacity; }
  int expansion() const { return Expansion; }
  int reveal() const { return Reveal; }
  int moveProgress() const { return MoveProgress; }
  int blinkProgress() const { return BlinkProgress; }
  bool wrapping() const { return Wrap; }
  const std::string &statusText() const { return StatusText; }
  bool busy() const { return Transition != FeedbackTransition::None; }

  // True when something changed (the window is redrawn then).
  bool requestDisplay(int State);
  bool moveSelectionUp();
  bool moveSelectionDown();
  bool selectRow();
  bool confirmRowAction();
  bool cancelMenu();
  bool setStatusText(unsigned StringId);
  // The status line's first text, loaded when the window is made.
  void loadFirstStatusText() { StatusText = LoadText(FirstStatusText); }
  bool setCurrentTarget(int Target);
  // The animation timer's step.
  void tick();
  void selectNextRunningTarget();

  bool rowShown(int Row) const;
  int shownTargetRows() const;
  int menuHeight() const;
  // The window's rectangle in its corner of the work area.
  FeedbackRect windowRect(int WorkWidth, int WorkHeight) const;
  // The top of a shown row's selection bar: the k-th shown row takes the
  // k-th row top.
  int rowTop(int Row) const;
  int statusTop() const;
  // The rows a move up or down from a row lands on (rows not shown skipped).
  int rowAbove(int Row) const;
  int rowBelow(int Row) const;

  bool Animate = true;
  bool JukeboxRow = false;
  bool MediaRow = false;
  int Position = 1;
  int FontSize = 0;
  // The latest running flags of the four targets.
  std::array<bool, 4> Running{};

private:
  int step(int Value, int By) const { return Animate ? Value + By : (By > 0 ? 100 : 0); }
  void finishMove(bool Up);

  int DisplayState = 0;
  int SelectedRow = 0;
  int CurrentTarget = 0;
  FeedbackTransition Transition = FeedbackTransition::None;
  int Opacity = 0;
  int Expansion = 0;
  int Reveal = 0;
  int MoveProgress = 0;
  int BlinkProgress = 0;
  bool Wrap = false;
  bool ClosePending = false;
  static constexpr unsigned FirstStatusText = 8068;
  std::string StatusText = "8068";
};

// The main window's fade timer (every 3000 ms while a key is awaited).
class FeedbackFade {
public:
  bool FadeOutMode = true;
  // One tick: false when the timer is to stop.
  bool tick(FeedbackModel *Model);
  void restart() { Ticks = 0; }
  uint16_t ticks() const { return Ticks; }

private:
  uint16_t Ticks = 0;
};

} // namespace irremote
