#include "roamview/app/main_frame.h"

#include "roamview/app/player_app.h"
#include "roamview/app/player_messages.h"
#include "roamview/app/start_args.h"

#include <string>

namespace roamview {
namespace {

constexpr int LocalCapsule = 3;
constexpr int Mpeg2Stream = 2;
constexpr int FrameWidth = 400;
constexpr int CompactFrameHeight = 1000; // layout key

// The numbers the platform gave the names, known once the frame is made.
UINT CapsuleDroppedMessage = 0;
UINT QueryConnectedServerMessage = 0;

} // namespace

BEGIN_MESSAGE_MAP(CMainFrame, CFrameWnd)
ON_WM_CREATE()
ON_WM_DESTROY()
ON_WM_SIZE()
ON_REGISTERED_MESSAGE(CapsuleDroppedMessage, &CMainFrame::OnCapsuleDropped)
ON_REGISTERED_MESSAGE(QueryConnectedServerMessage, &CMainFrame::OnQueryConnectedServer)
END_MESSAGE_MAP()

int CMainFrame::OnCreate(LPCREATESTRUCT lpCreateStruct) {
  if (CFrameWnd::OnCreate(lpCreateStruct) == -1)
    return -1;
  CapsuleDroppedMessage = PlayerMessageId(MsgCapsuleDropped);
  QueryConnectedServerMessage = PlayerMessageId(MsgQueryConnectedServer);
  SetWindowPos(nullptr, 0, 0, FrameWidth, LayoutMetric(CompactFrameHeight), SWP_NOMOVE | SWP_NOZORDER);
  return 0;
}

void CMainFrame::OnDestroy() {
  CPlayerApp &App = thePlayer();
  App.playbackGraph.TearDown();
  App.liveGraph.TearDown();
  App.State.playerRunning = 0;
  CFrameWnd::OnDestroy();
}

void CMainFrame::OnSize(UINT nType, int cx, int cy) {
  CFrameWnd::OnSize(nType, cx, cy);
  placeVideo();
}

void CMainFrame::placeVideo() {
  CPlaybackGraph &Graph = thePlayer().playbackGraph;
  if (!Graph.IsBuilt())
    return;
  CRect Client;
  GetClientRect(&Client);
  Graph.VideoPosition(0, 0, Client.Width(), Client.Height());
}

bool CMainFrame::PlayLocalCapsule(uint32_t CapsuleId) {
  CPlayerApp &App = thePlayer();
  CPlaybackGraph &Graph = App.playbackGraph;
  App.State.playState = 2;
  App.State.sourceKind = 0;
  App.State.sourceName.clear();
  Graph.SetSource(LocalCapsule, Mpeg2Stream);
  Graph.SetGrowing(0);
  const std::string Name = std::to_string(CapsuleId);
  if (!Graph.Open(Name))
    return false;
  Graph.AttachVideo(GetSafeHwnd());
  placeVideo();
  Graph.Show(1, 1);
  if (!Graph.SeekAndRun(0, 0))
    return false;
  App.State.deck = 2;
  App.State.playState = 0;
  App.State.sourceKind = LocalCapsule;
  App.State.sourceName = Name;
  App.localCapsuleInfo = LocalCapsuleInfo{};
  App.localCapsuleInfo.CapsuleId = CapsuleId;
  SetWindowText((std::string(App.m_pszAppName) + " - " + Name).c_str());
  RedrawWindow(nullptr, nullptr, RDW_FRAME | RDW_INVALIDATE);
  return true;
}

// The start actions (connecting to the last server, opening the capsule
// sheet) belong to the player view, which this frame does not have yet.
void CMainFrame::RunStartAction(UINT) {}

LRESULT CMainFrame::OnCapsuleDropped(WPARAM, LPARAM lParam) {
  PlayLocalCapsule(static_cast<uint32_t>(lParam));
  return 0;
}

// No server client yet: the player is connected to no server.
LRESULT CMainFrame::OnQueryConnectedServer(WPARAM, LPARAM) { return 0; }

} // namespace roamview
