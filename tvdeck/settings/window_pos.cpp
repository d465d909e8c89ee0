/*
 * Converts between the "Window Pos" text and a WINDOWPLACEMENT. Both readers split the text with
 * numbers, which also checks the range, and then require ten values. parseWindowPos goes on to
 * check the show command and rectangle, while frameWindowPos takes those from its caller.
 * formatWindowPos writes the fields in the order the readers expect.
 */
#include "tvdeck/settings/window_pos.h"

#include "tvdeck/settings/viewer_settings.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace tvdeck {

namespace {

// Coordinates beyond this are no screen's.
constexpr long Farthest = 32767;
// The show commands run from 0 (hide) to 11 (force minimise).
constexpr long LastShowCommand = 11;

// Fails as a whole on the first bad field. An empty text, "1::2" and "1:" all fail because strtol
// finds no digits where a field should start.
std::optional<std::vector<long>> numbers(const std::string &Text) {
  std::vector<long> Values;
  const char *At = Text.c_str();
  while (true) {
    char *End = nullptr;
    // strtol sets errno on overflow but never clears it, so an older ERANGE would reject a good
    // number.
    errno = 0;
    const long Value = std::strtol(At, &End, 10);
    if (End == At || errno == ERANGE || Value < -Farthest || Value > Farthest)
      return std::nullopt;
    Values.push_back(Value);
    if (*End == '\0')
      break;
    if (*End != ':')
      return std::nullopt;
    At = End + 1;
  }
  return Values;
}

} // namespace

std::optional<WINDOWPLACEMENT> parseWindowPos(const std::string &Text) {
  const std::optional<std::vector<long>> Values = numbers(Text);
  if (!Values || Values->size() != 10)
    return std::nullopt;
  const std::vector<long> &V = *Values;
  // The default's rectangle 149:166:795:747 passes as 646 by 581; equal edges do not. The
  // minimised and maximised positions may be negative, as its -1 values are.
  if (V[0] < 0 || V[1] < 0 || V[1] > LastShowCommand || V[8] <= V[6] || V[9] <= V[7])
    return std::nullopt;
  WINDOWPLACEMENT P{};
  P.length = sizeof P;
  P.flags = UINT(V[0]);
  P.showCmd = UINT(V[1]);
  P.ptMinPosition = POINT{LONG(V[2]), LONG(V[3])};
  P.ptMaxPosition = POINT{LONG(V[4]), LONG(V[5])};
  P.rcNormalPosition = RECT{LONG(V[6]), LONG(V[7]), LONG(V[8]), LONG(V[9])};
  return P;
}

WINDOWPLACEMENT windowPosOrDefault(const std::string &Text) {
  if (std::optional<WINDOWPLACEMENT> Parsed = parseWindowPos(Text))
    return *Parsed;
  // Dereferenced without a check, so DefaultWindowPos must itself keep passing parseWindowPos.
  return *parseWindowPos(DefaultWindowPos);
}

std::optional<WINDOWPLACEMENT> frameWindowPos(const std::string &Text, UINT ShowCmd, int Width, int Height) {
  const std::optional<std::vector<long>> Values = numbers(Text);
  if (!Values || Values->size() != 10 || (*Values)[0] < 0)
    return std::nullopt;
  const std::vector<long> &V = *Values;
  WINDOWPLACEMENT P{};
  P.length = sizeof P;
  P.flags = UINT(V[0]);
  P.showCmd = ShowCmd;
  P.ptMinPosition = POINT{LONG(V[2]), LONG(V[3])};
  P.ptMaxPosition = POINT{LONG(V[4]), LONG(V[5])};
  // The stored corner with the caller's size: left 149 and Width 640 give right 789.
  P.rcNormalPosition = RECT{LONG(V[6]), LONG(V[7]), LONG(V[6] + Width), LONG(V[7] + Height)};
  return P;
}

std::string formatWindowPos(const WINDOWPLACEMENT &P) {
  // With 32-bit fields the longest text is 117 characters, two of 10, eight of 11 and nine colons,
  // so 128 is enough.
  char Text[128];
  std::snprintf(Text, sizeof Text, "%u:%u:%ld:%ld:%ld:%ld:%ld:%ld:%ld:%ld", P.flags, P.showCmd,
                long(P.ptMinPosition.x), long(P.ptMinPosition.y), long(P.ptMaxPosition.x), long(P.ptMaxPosition.y),
                long(P.rcNormalPosition.left), long(P.rcNormalPosition.top), long(P.rcNormalPosition.right),
                long(P.rcNormalPosition.bottom));
  return Text;
}

} // namespace tvdeck
