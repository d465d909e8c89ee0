/*
 * Pure calculations on plain values, with no window or stored state, from which the disk pane gets
 * its figures, rectangles and pie points.
 */
#include "shelfview/app/disk_info_logic.h"

#include <cmath>
#include <cstdlib>
#include <numbers>

namespace shelfview {

int normalizeDiskMode(int Mode) {
  switch (Mode) {
  case DiskModeLibrary:
  case DiskModeDefaultCabinet:
  case DiskModeChosenCabinet:
    return Mode;
  default:
    return DiskModeDefaultCabinet;
  }
}

// The result is rounded down: 100 used of 300 gives 3333. FullShare is returned just from the
// first test, which also prevents a division by zero.
int usedShareOf(uint64_t Total, uint64_t Used) {
  if (Total == 0 || Used >= Total)
    return FullShare;
  // Used x 10000 overflows 64 bits only past 1.8 PB; the wide product
  // keeps any figure exact.
  return int((unsigned __int128)Used * FullShare / Total);
}

HoursMinutes hoursMinutesOf(uint64_t Milliseconds) {
  // For example, 5,430,000 ms are 5,430 s, which gives 1 hour and 30 minutes.
  const uint64_t Seconds = Milliseconds / 1000;
  return HoursMinutes{uint32_t(Seconds / 3600), uint32_t(Seconds % 3600 / 60)};
}

DiskPaneGeometry diskPaneGeometry(int Country) {
  if (Country == 33 || Country == 49)
    return {70, 69, 14, 65};
  if (Country == 81)
    return {28, 27, 12, 45};
  return {56, 55, 14, 65};
}

DiskPaneLayout layoutDiskPane(int W, int H, int Country) {
  const DiskPaneGeometry G = diskPaneGeometry(Country);
  DiskPaneLayout L;
  L.Title = RECT{0, 0, W, G.TitleHeight};
  for (int Row = 0; Row < 3; ++Row) {
    const int Top = G.FirstRowTop + 15 * Row;
    L.Label[Row] = RECT{0, Top, G.LabelWidth, Top + G.RowHeight};
    L.Value[Row] = RECT{46, Top, W, Top + G.RowHeight};
  }
  // Everything below hangs on the last row: with the default geometry it ends at 85 + 14 = 99, so
  // the usage line takes 111 to 123, and at H = 200 the pie takes 132 to 173.
  const int B = L.Value[2].bottom;
  L.Usage = RECT{0, B + 12, W, B + 24};
  const int CentreY = (B + H + 16) / 2 - 5;
  L.Pie = RECT{0, CentreY - 20, W, CentreY - 20 + 41};
  return L;
}

PieGeometry pieGeometry(const RECT &Box, int UsedShare) {
  PieGeometry P;
  P.Rx = (Box.right - Box.left) / 2;
  P.Ry = (Box.bottom - Box.top) / 2;
  P.Cx = Box.left + P.Rx;
  P.Cy = Box.top + P.Ry;
  P.Left = POINT{P.Cx - P.Rx, P.Cy};
  const double A = UsedShare * 2.0 * std::numbers::pi / FullShare;
  P.End = POINT{int(P.Cx - P.Rx * std::cos(A)), int(P.Cy - P.Ry * std::sin(A))};
  // Near full, rounding can put the end on the start: 9990 in a 120 x 41 box does so, and the flag
  // turns false.
  P.DrawFreeTop = std::abs(P.End.x - P.Left.x) > 1 || std::abs(P.End.y - P.Left.y) > 1 || UsedShare < 5000;
  return P;
}

} // namespace shelfview
