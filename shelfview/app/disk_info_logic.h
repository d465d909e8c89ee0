// The disk information pane's arithmetic, apart from its window: the mode
// setting, the used share, the remaining-time figures, the country's
// geometry and the pie's points.
#pragma once

#include "platform/user/user.h"

#include <cstdint>

namespace shelfview {

inline constexpr int DiskModeLibrary = 1000;
inline constexpr int DiskModeDefaultCabinet = 1001;
inline constexpr int DiskModeChosenCabinet = 1002;
inline constexpr int FullShare = 10000;

// A stored mode the pane does not know becomes the default cabinet's.
int normalizeDiskMode(int Mode);

// The used part of the space in 1/10000; a library without space reads as
// full. Used beyond the total (a medium that changed between the two
// questions) is held to full.
int usedShareOf(uint64_t Total, uint64_t Used);

// Whole hours and the minutes left over of a recordable time in
// milliseconds (seconds are dropped).
struct HoursMinutes {
  uint32_t Hours = 0, Minutes = 0;
};
HoursMinutes hoursMinutesOf(uint64_t Milliseconds);

struct DiskPaneGeometry {
  int TitleHeight, FirstRowTop, RowHeight, LabelWidth;
};
DiskPaneGeometry diskPaneGeometry(int Country);

// The pane's rectangles for a client area W x H.
struct DiskPaneLayout {
  RECT Title{};
  RECT Label[3]{}, Value[3]{};
  RECT Usage{};
  RECT Pie{};
};
DiskPaneLayout layoutDiskPane(int W, int H, int Country);

// The pie over Box: centre, radii and the point where the used sector ends
// (it starts at the leftmost point and runs clockwise on screen through
// the top).
struct PieGeometry {
  int Cx = 0, Cy = 0, Rx = 0, Ry = 0;
  POINT Left{};
  POINT End{};
  // Whether the free sector of the top face is drawn: the end lies more
  // than a pixel from the leftmost point, or less than half is used.
  bool DrawFreeTop = true;
};
PieGeometry pieGeometry(const RECT &Box, int UsedShare);

} // namespace shelfview
