/*
 * Keeps the feedback window's state as a small state machine. The request methods only choose a
 * transition and are refused while another one runs; tick then advances its progress and commits
 * the new display state or selected row at the end. Layout methods derive heights and positions
 * from the rows shown, so the painter and the selection agree on them. FeedbackFade steers the
 * same model through its public requests.
 */
#include "irremote/feedback_model.h"

#include <algorithm>

namespace irremote {
namespace {

// Row tops lie one row height plus one gap apart: 34 + 4 = 38 in the normal set, hence 20, 58, 96.
const FeedbackLayout Layouts[2] = {
    {307, 34, 29, 221, 6, 15, 4, {20, 58, 96, 134, 172}, 15},
    {370, 44, 43, 272, 6, 15, 4, {20, 68, 116, 164, 213}, 15},
};

using T = FeedbackTransition;

} // namespace

const FeedbackLayout &feedbackLayout(int FontSize) { return Layouts[FontSize == 1 ? 1 : 0]; }

bool FeedbackModel::rowShown(int Row) const {
  switch (Row) {
  case 2: return JukeboxRow;
  case 3: return MediaRow;
  default: return Row >= 0 && Row <= FeedbackLastRow;
  }
}

int FeedbackModel::shownTargetRows() const { return 2 + (JukeboxRow ? 1 : 0) + (MediaRow ? 1 : 0); }

// N target rows and the last row make N + 1 rows with N gaps. With both optional rows hidden in
// the normal font: 29 + 3 * 34 + 2 * 4 + 15 + 15 + 6 = 175.
int FeedbackModel::menuHeight() const {
  const FeedbackLayout &L = feedbackLayout(FontSize);
  const int N = shownTargetRows();
  return L.StatusHeight + (N + 1) * L.RowHeight + N * L.Gap + L.BottomBand + L.TopBand + L.TopMargin;
}

FeedbackRect FeedbackModel::windowRect(int WorkWidth, int WorkHeight) const {
  const FeedbackLayout &L = feedbackLayout(FontSize);
  const int Height = menuHeight();
  const int Right = WorkWidth - L.MenuWidth - 10;
  const int Bottom = WorkHeight - Height - 10;
  switch (Position) {
  case 0: return {10, 10, L.MenuWidth + 8, Height};
  case 2: return {10, Bottom, L.MenuWidth + 8, Height};
  case 3: return {Right, Bottom, L.MenuWidth + 8, Height};
  default: return {Right, 10, L.MenuWidth + 8, Height};
  }
}

// Hidden rows leave no hole: without the jukebox row, row 3 has two shown rows above it and takes
// the third top, 96 in the normal font.
int FeedbackModel::rowTop(int Row) const {
  int K = 0;
  for (int R = 0; R < Row; ++R)
    K += rowShown(R) ? 1 : 0;
  return feedbackLayout(FontSize).RowTop[K];
}

int FeedbackModel::statusTop() const {
  const FeedbackLayout &L = feedbackLayout(FontSize);
  return L.StatusTop - (4 - shownTargetRows()) * (L.RowHeight + L.Gap);
}

// The menu is entered and left only through the indicator, so a request for 2 from 0, or for 0
// from 2, is refused.
bool FeedbackModel::requestDisplay(int State) {
  if (State == DisplayState || busy())
    return false;
  switch (State) {
  case 1:
    Transition = DisplayState == 0 ? T::Appear : T::Collapse;
    return true;
  case 2:
    if (DisplayState != 1)
      return false;
    SelectedRow = CurrentTarget;
    Transition = T::Expand;
    return true;
  case 0:
    if (DisplayState != 1)
      return false;
    Transition = T::Disappear;
    return true;
  default:
    return false;
  }
}

bool FeedbackModel::moveSelectionUp() {
  if (DisplayState != 2 || busy())
    return false;
  // Wrap is settled before the move starts, because SelectedRow keeps the old row until
  // finishMove.
  Wrap = SelectedRow == 0;
  Transition = T::SelectionUp;
  return true;
}

bool FeedbackModel::moveSelectionDown() {
  if (DisplayState != 2 || busy())
    return false;
  Wrap = SelectedRow == FeedbackLastRow;
  Transition = T::SelectionDown;
  return true;
}

bool FeedbackModel::selectRow() {
  if (DisplayState != 2 || busy() || !rowShown(SelectedRow))
    return false;
  // The last row is no target, so choosing it leaves CurrentTarget as it was.
  if (SelectedRow != FeedbackLastRow)
    CurrentTarget = SelectedRow;
  Transition = T::ConfirmBlink;
  return true;
}

bool FeedbackModel::confirmRowAction() {
  if (DisplayState != 2 || busy())
    return false;
  if (SelectedRow != FeedbackLastRow)
    CurrentTarget = SelectedRow;
  ClosePending = true;
  Transition = T::ConfirmBlink;
  return true;
}

bool FeedbackModel::cancelMenu() {
  if (DisplayState != 2 || busy())
    return false;
  SelectedRow = CurrentTarget;
  requestDisplay(1);
  return true;
}

bool FeedbackModel::setStatusText(unsigned StringId) {
  if (DisplayState != 2 || busy())
    return false;
  std::string Text = LoadText(StringId);
  if (Text == StatusText)
    return false;
  StatusText = std::move(Text);
  return true;
}

bool FeedbackModel::setCurrentTarget(int Target) {
  if (busy())
    return false;
  CurrentTarget = Target;
  return true;
}

int FeedbackModel::rowAbove(int Row) const {
  switch (Row) {
  case 0: return FeedbackLastRow;
  case 1: return 0;
  case 2: return 1;
  case 3: return JukeboxRow ? 2 : 1;
  // Asking for the row above 3 reuses its jukebox test: with both optional rows hidden, row 4
  // leads to row 1.
  default: return MediaRow ? 3 : rowAbove(3);
  }
}

int FeedbackModel::rowBelow(int Row) const {
  switch (Row) {
  case 0: return 1;
  case 1: return JukeboxRow ? 2 : rowBelow(2);
  case 2: return MediaRow ? 3 : FeedbackLastRow;
  case 3: return FeedbackLastRow;
  default: return 0;
  }
}

void FeedbackModel::finishMove(bool Up) {
  MoveProgress = 0;
  Transition = T::None;
  SelectedRow = Up ? rowAbove(SelectedRow) : rowBelow(SelectedRow);
  Wrap = false;
}

void FeedbackModel::tick() {
  switch (Transition) {
  case T::Appear:
    Opacity = step(Opacity, 20);
    if (Opacity >= 100) {
      Opacity = 100;
      DisplayState = 1;
      Transition = T::None;
    }
    break;
  case T::Disappear:
    Opacity = step(Opacity, -20);
    if (Opacity <= 0) {
      Opacity = 0;
      DisplayState = 0;
      Transition = T::None;
    }
    break;
  case T::Expand:
    // Animated, five ticks bring the expansion to 100 and four more the reveal, nine in all.
    // Without animation both steps jump to 100 and the menu opens in a single tick.
    if (Expansion < 100) {
      Expansion = std::min(100, step(Expansion, 20));
      if (Animate)
        break;
    }
    Reveal = step(Reveal, 25);
    if (Reveal >= 100) {
      Reveal = 0;
      DisplayState = 2;
      Transition = T::None;
    }
    break;
  case T::Collapse:
    Expansion = step(Expansion, -20);
    if (Expansion <= 0) {
      Expansion = 0;
      DisplayState = 1;
      Transition = T::None;
    }
    break;
  case T::SelectionUp:
  case T::SelectionDown:
    MoveProgress = step(MoveProgress, 25);
    if (MoveProgress >= 100)
      finishMove(Transition == T::SelectionUp);
    break;
  case T::ConfirmBlink:
    BlinkProgress = step(BlinkProgress, 20);
    if (BlinkProgress >= 100) {
      BlinkProgress = 0;
      // The transition must be cleared first, or cancelMenu would refuse as busy and the menu
      // would stay open.
      Transition = T::None;
      cancelMenu();
      if (ClosePending) {
        selectNextRunningTarget();
        ClosePending = false;
      }
    }
    break;
  case T::None:
    break;
  }
}

void FeedbackModel::selectNextRunningTarget() {
  if (SelectedRow == FeedbackLastRow)
    return;
  // Tries the other three targets in circular order, so from row 2 it looks at 3, 0 and 1. If none
  // is both running and shown, the target stays. CurrentTarget is written directly because
  // setCurrentTarget would refuse during the collapse that tick has just begun.
  for (int I = 1; I < 4; ++I) {
    const int Row = (SelectedRow + I) % 4;
    if (Running[Row] && rowShown(Row)) {
      CurrentTarget = Row;
      return;
    }
  }
}

bool FeedbackFade::tick(FeedbackModel *Model) {
  if (!FadeOutMode || !Model || Model->displayState() == 0)
    return false;
  if (Model->displayState() == 1) {
    Model->requestDisplay(0);
    return false;
  }
  // With the menu open, ticks 1 to 15 put up the status text and the 16th closes the menu, about
  // 48 seconds after a restart at 3000 ms a tick. A later tick then finds the indicator and hides
  // it.
  ++Ticks;
  if (Ticks <= 15)
    Model->setStatusText(StatusKeyReceived);
  else
    Model->cancelMenu();
  return true;
}

} // namespace irremote
