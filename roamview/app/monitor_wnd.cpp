/*
 * Hosts the picture inside a window with black side strips, an inner child window lying between
 * the strips. ClipMarginsFor supplies the border width to creation, layout, painting and video
 * placement alike, so strips and inner window agree as long as they see the same client width,
 * size mode and profile value. AttachVideo then stretches the graph's video past the inner
 * window's edges. Size mode, deck and both graphs are read from the shared application object at
 * each use.
 */
#include "roamview/app/monitor_wnd.h"

#include "roamview/app/frame_layout.h"
#include "roamview/app/player_app.h"

#include "platform/mfc/dc.h"

#include <cstdio>

namespace roamview {
namespace {

constexpr UINT InnerId = 1;
constexpr int StandardMonitorWidth = 640, StandardMonitorHeight = 448;
constexpr int CompactMonitorWidth = 320, CompactMonitorHeight = 224;

bool clipDisabled() { return thePlayer().GetProfileInt(SettingsSection, "DisableClip", 0) != 0; }

} // namespace

// Adding 719 before dividing by 720 rounds up: a width of 640 gives 10959 / 720 = 15, a width of
// 320 gives 5839 / 720 = 8.
ClipMarginsResult ClipMarginsFor(int ClientWidth, int SizeMode, bool ClipDisabled) {
  if (ClipDisabled)
    return {};
  // ceil(width * 16 / 720) in whole numbers.
  const int Horizontal = (ClientWidth * 16 + 719) / 720;
  return ClipMarginsResult{Horizontal, SizeMode == StandardSize ? 16 : 8};
}

std::string StatisticsText(const RendererStatistics &S) {
  char Text[512] = "";
  // AvgFrameRate counts hundredths of a frame, so 2997 prints as 29.97. snprintf cuts the text at
  // the buffer's size.
  std::snprintf(Text, sizeof Text,
                "Frames played             \t\t: %d\n"
                "Frames droppen in Renderer\t\t: %d\n"
                "Average frame rate        \t\t: %2.2f\n"
                "Jitter[std dev frame time][mSec]\t: %d\n"
                "Average sync offset [mSec]\t\t: %d\n"
                "std dev sync offset [mSec]\t\t: %d\n",
                S.FramesDrawn, S.FramesDropped, S.AvgFrameRate * 0.01, S.Jitter, S.AvgSyncOffset, S.DevSyncOffset);
  return Text;
}

BEGIN_MESSAGE_MAP(CMonitorWnd, CWnd)
ON_WM_PAINT()
ON_WM_LBUTTONDBLCLK()
END_MESSAGE_MAP()

BOOL CMonitorWnd::CreateMonitor(CWnd *Parent, const RECT &Rect) {
  // The outer window must exist first, because its client width decides where the inner one goes.
  // A failure of either makes the result FALSE.
  if (!Create(nullptr, nullptr, WS_CHILD | WS_VISIBLE, Rect, Parent, 0))
    return FALSE;
  CRect Client;
  GetClientRect(&Client);
  const int H = ClipMargins(Client.Width()).Horizontal;
  return Inner.Create(nullptr, "Monitor", WS_CHILD | WS_VISIBLE, CRect(H, 0, Client.Width() - H, Client.Height()),
                      this, InnerId);
}

ClipMarginsResult CMonitorWnd::ClipMargins(int ClientWidth) const {
  return ClipMarginsFor(ClientWidth, thePlayer().State.sizeMode, clipDisabled());
}

void CMonitorWnd::AttachVideo(CPlaybackGraph &Graph) {
  Graph.AttachVideo(Inner.GetSafeHwnd());
  CRect Client;
  Inner.GetClientRect(&Client);
  // The margins come from the inner width, not the outer one. In standard size with clipping on,
  // an inner area of 610 x 448 gives 14 and 16, so the video lies at -14, -16 and measures 638 x
  // 480.
  const ClipMarginsResult M = ClipMargins(Client.Width());
  Graph.VideoPosition(-M.Horizontal, -M.Vertical, Client.Width() + 2 * M.Horizontal,
                      Client.Height() + 2 * M.Vertical);
  Invalidate();
}

void CMonitorWnd::ResizeMonitor() {
  const bool Standard = thePlayer().State.sizeMode == StandardSize;
  // SWP_NOMOVE makes the zero position ignored. The new size has to be set before placeInner,
  // which reads it back from the client area.
  SetWindowPos(nullptr, 0, 0, Standard ? StandardMonitorWidth : CompactMonitorWidth,
               Standard ? StandardMonitorHeight : CompactMonitorHeight, SWP_NOMOVE | SWP_NOZORDER);
  placeInner();
}

void CMonitorWnd::placeInner() {
  CRect Client;
  GetClientRect(&Client);
  const int H = ClipMargins(Client.Width()).Horizontal;
  Inner.MoveWindow(H, 0, Client.Width() - 2 * H, Client.Height());
}

// Black strips at the sides; without a picture the whole area is black
// (blue without the outside components).
void CMonitorWnd::OnPaint() {
  CPaintDC Dc(this);
  CRect Client;
  GetClientRect(&Client);
  const int H = ClipMargins(Client.Width()).Horizontal;
  Dc.FillSolidRect(0, 0, H, Client.Height(), RGB(0, 0, 0));
  Dc.FillSolidRect(Client.Width() - H, 0, H, Client.Height(), RGB(0, 0, 0));
  CPlayerApp &App = thePlayer();
  // A built graph of either kind keeps the middle unpainted, so only the strips are drawn over the
  // picture.
  if (App.liveGraph.IsBuilt() || App.playbackGraph.IsBuilt())
    return;
  Dc.FillSolidRect(&Client, ComponentsFlag ? RGB(0, 0, 0) : RGB(0, 0, 255));
}

} // namespace roamview

namespace roamview {

// Only on the side strips (the inner window and the video keep their own
// clicks), and only when the profile asks for it.
void CMonitorWnd::OnLButtonDblClk(UINT, CPoint) {
  CPlayerApp &App = thePlayer();
  if (App.GetProfileInt(SettingsSection, "FramePerSec", 0) == 0)
    return;
  // Deck 1 reports the live graph, any other value the playback graph.
  CPlaybackGraph &Graph = App.State.deck == 1 ? App.liveGraph : App.playbackGraph;
  MessageBox(StatisticsText(Graph.Statistics()).c_str(), nullptr, MB_ICONINFORMATION);
}

} // namespace roamview
