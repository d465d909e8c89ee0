// CMonitorWnd: the player view's video area. An inner child window named
// "Monitor" holds the playing graph's video window, placed a little larger
// than the inner window so that a thin ragged border of the picture is cut
// off; the margins left and right are painted black.
#pragma once

#include "roamview/graph/playback_graph.h"

#include "platform/mfc/mfc.h"

#include <string>

namespace roamview {

struct ClipMarginsResult {
  int Horizontal = 0, Vertical = 0;
};

// The cut border for a client width: none when the profile's "DisableClip"
// is set; else ceil(width * 16 / 720) across and 16 (standard size) or 8
// (compact size) down.
ClipMarginsResult ClipMarginsFor(int ClientWidth, int SizeMode, bool ClipDisabled);

// The renderer's playback statistics as the monitor shows them.
std::string StatisticsText(const RendererStatistics &S);

class CMonitorWnd : public CWnd {
public:
  BOOL CreateMonitor(CWnd *Parent, const RECT &Rect);
  ClipMarginsResult ClipMargins(int ClientWidth) const;
  // Makes the graph's video window a child of the inner window, cut as above.
  void AttachVideo(CPlaybackGraph &Graph);
  // 640 x 448 in standard size, 320 x 224 in compact size; the inner
  // window follows.
  void ResizeMonitor();
  void SetComponentsFlag(int Flag) { ComponentsFlag = Flag; }
  HWND inner() const { return Inner.GetSafeHwnd(); }

protected:
  afx_msg void OnPaint();
  afx_msg void OnLButtonDblClk(UINT nFlags, CPoint point);
  DECLARE_MESSAGE_MAP()

private:
  void placeInner();
  CWnd Inner;
  int ComponentsFlag = 0;
};

} // namespace roamview
