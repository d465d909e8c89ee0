/*
 * Turns stored text, sizes and system events into decisions for the frame without touching a
 * window. A parsed placement goes to SizeChoiceFor, whose size mode and film roll flag are what
 * FrameSizeFor takes to give a fixed outer size; BorderCorrection then makes up for the real
 * borders. SessionWatch alone keeps state between calls, so it must see the session events in
 * their order.
 */
#include "roamview/app/frame_layout.h"

#include "roamview/app/start_args.h"

#include "platform/shell/system_events.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>

namespace roamview {
namespace {

constexpr int PlacementNumbers = 10;
constexpr int CompactWidth = 336, StandardWidth = 656;
constexpr int StandardHeight = 554, StandardHeightWithRoll = 684;
constexpr int FilmRollHeight = 100;
constexpr int WidestCompact = 640, TallestStandardWithoutRoll = 574, CompactRollMargin = 34;
constexpr int BorderWidth = 6, BorderHeight = 44;

} // namespace

std::optional<WINDOWPLACEMENT> ParseWindowPos(const std::string &Text) {
  long V[PlacementNumbers] = {};
  const char *At = Text.c_str();
  for (int I = 0; I < PlacementNumbers; ++I) {
    if (I > 0) {
      if (*At != ':')
        return std::nullopt;
      ++At;
    }
    char *End = nullptr;
    // strtol reports overflow through errno and does not reset it on success, so it is cleared
    // before each number.
    errno = 0;
    // Base 0: the numbers are read as "%i" reads them.
    V[I] = std::strtol(At, &End, 0);
    // End still at At means that no number was read. The int limits matter where long is wider
    // than int, since the values are narrowed below.
    if (End == At || errno == ERANGE || V[I] < INT_MIN || V[I] > INT_MAX)
      return std::nullopt;
    At = End;
  }
  WINDOWPLACEMENT P{};
  P.length = sizeof P;
  P.flags = UINT(V[0]);
  P.showCmd = UINT(V[1]);
  P.ptMinPosition = POINT{LONG(V[2]), LONG(V[3])};
  P.ptMaxPosition = POINT{LONG(V[4]), LONG(V[5])};
  P.rcNormalPosition = RECT{LONG(V[6]), LONG(V[7]), LONG(V[8]), LONG(V[9])};
  return P;
}

std::string FormatWindowPos(const WINDOWPLACEMENT &P) {
  // Ten ints of at most 11 characters and nine colons take 119, so the text fits.
  char Text[160] = "";
  std::snprintf(Text, sizeof Text, "%i:%i:%i:%i:%i:%i:%i:%i:%i:%i", int(P.flags), int(P.showCmd),
                int(P.ptMinPosition.x), int(P.ptMinPosition.y), int(P.ptMaxPosition.x), int(P.ptMaxPosition.y),
                int(P.rcNormalPosition.left), int(P.rcNormalPosition.top), int(P.rcNormalPosition.right),
                int(P.rcNormalPosition.bottom));
  return Text;
}

SizeChoice SizeChoiceFor(const std::optional<WINDOWPLACEMENT> &Placement, int FilmRollBefore) {
  if (!Placement)
    return SizeChoice{CompactSize, FilmRollBefore};
  const RECT &R = Placement->rcNormalPosition;
  const long Width = long(R.right) - R.left, Height = long(R.bottom) - R.top;
  // The limits must lie between the sizes FrameSizeFor gives: 656 wide is above 640 and 336 is
  // not, and 684 high is above 574 while 554 is not.
  if (Width > WidestCompact)
    return SizeChoice{StandardSize, Height > TallestStandardWithoutRoll ? 1 : 0};
  // The film roll adds 100 to the compact height, so a limit 34 above the bare height tells the
  // two apart.
  return SizeChoice{CompactSize, Height > LayoutMetric(1000) + CompactRollMargin ? 1 : 0};
}

SIZE FrameSizeFor(int SizeMode, int FilmRollShown) {
  if (SizeMode == StandardSize)
    return SIZE{StandardWidth, FilmRollShown ? StandardHeightWithRoll : StandardHeight};
  return SIZE{CompactWidth, LayoutMetric(1000) + (FilmRollShown ? FilmRollHeight : 0)};
}

SIZE BorderCorrection(SIZE Window, SIZE Client) {
  // A window of 656 by 554 with a client area of 648 by 508 gives 2 by 2; borders thinner than
  // expected give negative amounts.
  return SIZE{Window.cx - Client.cx - BorderWidth, Window.cy - Client.cy - BorderHeight};
}

SuspendAnswer SuspendAnswerFor(bool Connected, bool SourceOpen, UINT Event) {
  // While connected, an open source does not matter, and events other than the query are allowed.
  if (Connected)
    return Event == PBT_APMQUERYSUSPEND ? SuspendAnswer::DenyAndTell : SuspendAnswer::Allow;
  return SourceOpen ? SuspendAnswer::AskTheView : SuspendAnswer::Allow;
}

std::optional<WPARAM> SessionWatch::onChange(UINT Event) {
  std::optional<WPARAM> Post;
  switch (Event) {
  case WTS_CONSOLE_CONNECT:
    // The later of connect and unlock posts the 1: after lock, disconnect, connect and unlock, the
    // view has got 0 and then a single 1.
    if (!Locked)
      Post = 1;
    ConsoleDisconnected = false;
    break;
  case WTS_CONSOLE_DISCONNECT:
    ConsoleDisconnected = true;
    break;
  case WTS_SESSION_LOCK:
    Locked = true;
    Post = 0;
    break;
  case WTS_SESSION_UNLOCK:
    if (!ConsoleDisconnected)
      Post = 1;
    Locked = false;
    break;
  default:
    break;
  }
  return Post;
}

} // namespace roamview
