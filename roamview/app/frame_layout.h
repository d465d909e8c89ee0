// The main frame's decisions that need no window: the stored placement
// ("WindowPos"), the size mode and film roll it implies, the frame's outer
// size for a size mode, the border correction, the answers to power
// queries, and which console-session changes reach the player view.
#pragma once

#include "platform/user/user.h"

#include <optional>
#include <string>

namespace roamview {

inline constexpr int CompactSize = 1, StandardSize = 2;

// Ten integers "%i:%i:..." in the order flags, show command, minimised x
// and y, maximised x and y, normal left, top, right, bottom. Anything else
// (empty, fewer numbers, a number out of range) is no placement.
std::optional<WINDOWPLACEMENT> ParseWindowPos(const std::string &Text);
std::string FormatWindowPos(const WINDOWPLACEMENT &Placement);

struct SizeChoice {
  int sizeMode = CompactSize;
  int filmRollShown = 0;
};

// Wider than 640 pixels is standard size; the film roll shows when the
// stored rectangle is taller than the frame without it. Without a placement
// the frame starts compact and the film roll flag stays as it was.
SizeChoice SizeChoiceFor(const std::optional<WINDOWPLACEMENT> &Placement, int FilmRollBefore);

// The frame's outer size for a size mode, before the border correction.
SIZE FrameSizeFor(int SizeMode, int FilmRollShown);

// The client area is meant to be 6 pixels narrower and 44 pixels lower
// than the outer size; the amounts to grow the window by when the real
// borders differ (both zero when they match).
SIZE BorderCorrection(SIZE Window, SIZE Client);

// The answer to WM_POWERBROADCAST.
enum class SuspendAnswer {
  DenyAndTell, // refuse and post the notice to the frame
  Allow,       // TRUE
  AskTheView,  // the view's suspend and resume handling answers
};
SuspendAnswer SuspendAnswerFor(bool Connected, bool SourceOpen, UINT Event);

// The console-session changes as the player view hears of them: a lock
// posts 0, a connect or unlock posts 1 unless the other condition still
// holds (locked, or the console disconnected).
class SessionWatch {
public:
  // What to post to the view for the event, if anything.
  std::optional<WPARAM> onChange(UINT Event);
  bool locked() const { return Locked; }

private:
  bool Locked = false, ConsoleDisconnected = false;
};

} // namespace roamview
