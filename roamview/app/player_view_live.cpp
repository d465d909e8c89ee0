// The player view's TV deck: switching between the decks, starting,
// pausing and stopping the live stream of a server that lends its tuner,
// playing it in the live graph with its buffer kept short, the channel
// commands and the live session's completion codes.
#include "roamview/app/player_view.h"

#include "roamview/app/live_control.h"
#include "roamview/app/live_quality_dialog.h"
#include "roamview/app/main_frame.h"
#include "roamview/app/player_app.h"
#include "roamview/client/live_session.h"
#include "roamview/res/resource_ids.h"

#include <cstdio>

namespace roamview {
namespace {

constexpr int TvDeck = 1, PlaybackDeck = 2;
constexpr uint32_t LiveTvFunction = 0x20;
// Buffered bytes that startLive takes as proof that data is flowing; with fewer it gives up on a
// picture.
constexpr int64_t EnoughLiveBytes = 2048;
constexpr double LiveLead = 2.0;
constexpr int LiveSourceKind = 4;

// The resource text is itself the printf format, so it may hold at most one %s, which takes the
// server name. A resource that fails to load gives an empty string, and a result over 1023
// characters is cut.
std::string liveText(UINT Id, const std::string &Server = std::string()) {
  char Format[1024] = "";
  LoadString(AfxGetResourceHandle(), Id, Format, sizeof Format);
  char Text[1024] = "";
  std::snprintf(Text, sizeof Text, Format, Server.c_str());
  return Text;
}

} // namespace

// True means the TV deck is chosen, not that a picture runs: the result of startLive is ignored
// because the stream is granted later, through liveCompletion.
bool CPlayerView::SwitchToTvDeck() {
  CPlayerApp &App = thePlayer();
  if (App.State.deck == TvDeck)
    return true;
  if (!App.ServerConnected() || !App.Server().HasFunction(LiveTvFunction)) {
    // The question is put only when a connected server lacks the function, since going on gives up
    // that connection. Cancel is the default button and changes nothing. Without a connection the
    // connect dialog follows at once.
    if (App.ServerConnected() &&
        AfxMessageBox(liveText(res::NoLiveOnServer, ConnectedHost).c_str(), MB_OKCANCEL | MB_DEFBUTTON2) != IDOK)
      return false;
    connectionLost(1);
    connectThroughDialog(false);
    return false;
  }
  App.State.deck = TvDeck;
  if (App.playbackGraph.IsBuilt()) {
    if (Frame)
      Frame->SetBusy(1);
    // The position has to be read before TearDown. ResumeAt and ResumeState are what
    // BackToPlaybackDeck later hands to openAt to restore the recording.
    ResumeAt = App.playbackGraph.Position();
    ResumeState = App.State.playState;
    stopTimer(TimerPosition);
    App.playbackGraph.TearDown();
    if (Frame)
      Frame->SetBusy(0);
  }
  startLive(0);
  Monitor.Invalidate();
  return true;
}

// Reason goes on to leaveLive: 3 stops the stream on the server, 5 pauses it, and 0 leaves the
// live side untouched. The live graph is released before openAt builds the playback graph again.
void CPlayerView::BackToPlaybackDeck(int Reason) {
  CPlayerApp &App = thePlayer();
  if (App.State.deck != TvDeck)
    return;
  App.State.deck = PlaybackDeck;
  leaveLive(Reason);
  if (!App.State.sourceName.empty())
    openAt(ResumeAt, ResumeState);
  Monitor.Invalidate();
}

// Value 0 asks for the stream; a positive value is the granted stream's
// data port, -1 a quality this computer cannot play, -2 no stream.
int CPlayerView::startLive(intptr_t Value) {
  // This runs in two rounds. With 0 it only sends the request and returns, leaving the frame busy;
  // the completion code then brings liveCompletion, which calls it again with the port or a
  // negative value.
  CPlayerApp &App = thePlayer();
  CServerSocket &Server = App.Server();
  if (Frame)
    Frame->SetBusy(1);
  SetFocus();
  if (Value == 0) {
    Programmes.clear();
    if (Server.IsLiveConnected())
      return Server.ResumeLive(GetSafeHwnd());
    Server.SetLiveOwner(GetSafeHwnd());
    return Server.StartLive(GetSafeHwnd(), App.LiveQuality());
  }
  if (Value == -1) {
    // The message box runs its own message loop, so completion codes can arrive while it is open.
    // With LiveNotices off, liveCompletion discards channel notices and does not restart the
    // stream or stack a second message.
    LiveNotices = false;
    if (Frame)
      Frame->SetBusy(0);
    AfxMessageBox(liveText(res::LiveQualityUnplayable).c_str(), MB_OK);
    BackToPlaybackDeck(3);
    LiveNotices = true;
    return 0;
  }
  if (Value < 0) {
    // leaveLive(5) turns the busy state on, so the SetBusy(0) below has to follow it. The deck
    // stays on TV, which lets LiveAvailableAgain ask for the stream again.
    leaveLive(5);
    if (Frame)
      Frame->SetBusy(0);
    CautionText = liveText(res::ServerRecording, ConnectedHost);
    AfxMessageBox(CautionText.c_str(), MB_OK);
    return 0;
  }
  CPlaybackGraph &Graph = App.liveGraph;
  Graph.SetSource(LiveSourceKind, Server.GetLiveQualityCode());
  // The live source is named by host and data port, so port 5000 on host "den" gives "den:5000".
  if (!Graph.Open(ConnectedHost + ":" + std::to_string(Value))) {
    const int Error = Graph.ErrorCode();
    const UINT Text = Error == GraphPartMissing      ? res::GraphPartMissingText
                      : Error == GraphDecoderMissing ? res::GraphDecoderMissingText
                                                     : res::CapsuleDamaged;
    AfxMessageBox(liveText(Text).c_str(), MB_OK);
    Graph.TearDown();
    if (Frame)
      Frame->SetBusy(0);
    return 0;
  }
  Graph.SetAudioChannel(App.State.audioMix);
  Monitor.AttachVideo(Graph);
  // The picture stays hidden until the graph runs. The hold that leaveLive may have set has to be
  // released before the wait below, or no data would come in.
  Graph.Hide(1, 1);
  Graph.Hold(0);
  int64_t Bytes = 0, ClockBytes = 0;
  double Seconds = 0, Clock = 0;
  Graph.LiveBuffered(Bytes, Seconds);
  // Sleeps through the given waits in turn and measures after each one, stopping early once 2048
  // bytes are there. The thread is blocked meanwhile, so the sum of the waits bounds the delay.
  for (unsigned Wait : LiveDataWaits()) {
    if (Bytes >= EnoughLiveBytes)
      break;
    Sleep(Wait);
    Graph.LiveBuffered(Bytes, Seconds);
  }
  if (Bytes < EnoughLiveBytes) {
    // No data: the player stays usable on the TV deck without a picture.
    if (Frame)
      Frame->SetBusy(0);
    return 0;
  }
  Graph.LiveClock(ClockBytes, Clock);
  // Playback starts two seconds past the stream's clock: with a clock of 10.0 it seeks to 12.0.
  Graph.SeekAndRun(Clock + LiveLead, 0);
  if (!timerRunning(TimerLive))
    startTimer(TimerLive);
  Graph.Show(1, 1);
  if (Frame && Frame->IsIconic())
    Frame->ShowWindow(SW_RESTORE);
  SetFocus();
  startTimer(TimerLiveBusy);
  return 1;
}

// Reasons 3 and 5 are requests that tear down the graph and tell the server to stop or pause.
// Reasons 4 and 6 are the server's answers to them and only clear the busy state. Other values do
// nothing at all.
void CPlayerView::leaveLive(int Reason) {
  if (Reason < 3 || Reason > 6)
    return;
  if (Frame)
    Frame->SetBusy(Reason == 3 || Reason == 5 ? 1 : 0);
  if (Reason == 4 || Reason == 6)
    return;
  CPlayerApp &App = thePlayer();
  stopTimer(TimerLive);
  if (App.liveGraph.IsBuilt()) {
    App.liveGraph.Hold(1);
    App.liveGraph.Stop();
    App.liveGraph.TearDown();
  }
  if (Reason == 3)
    App.Server().StopLive(GetSafeHwnd());
  else
    App.Server().PauseLive(GetSafeHwnd());
}

// The live session's completion codes.
LRESULT CPlayerView::liveCompletion(int Code, LPARAM Value) {
  CPlayerApp &App = thePlayer();
  switch (Code) {
  case LiveResumed:
    Programmes.clear();
    [[fallthrough]];
  case LiveStarted:
    App.Server().QueryLiveChannel(GetSafeHwnd(), TRUE);
    startLive(Value);
    return 0;
  case LiveStopped:
    leaveLive(4);
    return 0;
  case LivePaused:
    leaveLive(6);
    return 0;
  case LiveChannelText: {
    // Taking the text makes this function its owner, so it is freed even when LiveNotices is off
    // and the text is ignored. The notice below is handled the same way.
    std::unique_ptr<std::string> Text = TakeLiveText(Value);
    if (LiveNotices && Text)
      ChannelText = *Text;
    return 0;
  }
  case LiveChannelNotice: {
    std::unique_ptr<LiveNotice> Notice = TakeLiveNotice(Value);
    if (!LiveNotices || !Notice)
      return 0;
    const ProgrammeNotice N{Notice->Seconds, Notice->Channel, Notice->Text};
    if (App.State.deck == TvDeck && QueuedNotice(N)) {
      // The picture is hidden only for a text that differs from the current one, so this
      // comparison has to come before ChannelText is overwritten. liveRegulation shows the picture
      // again.
      if (App.liveGraph.IsBuilt() && N.Text != ChannelText)
        App.liveGraph.Hide(1, 0);
      Programmes.push_back(N);
    }
    ChannelText = N.Text;
    return 0;
  }
  case LiveAvailableAgain:
    if (LiveNotices && App.State.deck == TvDeck)
      startLive(0);
    return 0;
  case LiveLostCode:
    if (!LiveNotices)
      return 0;
    CautionText = liveText(res::TimerRecordingSoon, ConnectedHost);
    if (App.State.deck == TvDeck)
      leaveLive(5);
    AfxMessageBox(CautionText.c_str(), MB_OK);
    return 0;
  case LiveErrorCode:
    if (!LiveNotices)
      return 0;
    if (App.State.deck == TvDeck)
      leaveLive(3);
    AfxMessageBox(liveText(res::LiveInternalError, ConnectedHost).c_str(), MB_ICONERROR);
    return 0;
  default:
    // An unhandled code may still carry an allocated value, which has to be released here.
    ReleaseLiveValue(Code, Value);
    return 0;
  }
}

// Timer 5: the buffer stays short; programme notices follow the picture.
void CPlayerView::liveRegulation() {
  CPlaybackGraph &Graph = thePlayer().liveGraph;
  if (!Graph.IsBuilt())
    return;
  int64_t Bytes = 0;
  double Buffered = 0;
  Graph.LiveBuffered(Bytes, Buffered);
  // An empty result means the current rate stands, so the graph is touched only when the rate has
  // to change.
  if (const std::optional<double> Rate = LiveRateFor(Buffered, Graph.Rate()))
    Graph.SetRate(*Rate);
  if (Programmes.empty())
    return;
  const double Position = Graph.Position();
  // Only the oldest notice is looked at, one step per tick. After a seek it stays queued, and a
  // later tick decides about it again.
  switch (NoticeStepAt(Position, Programmes.front().Time)) {
  case NoticeStep::SeekToIt:
    Graph.SeekAndRun(Programmes.front().Time, 0);
    return;
  case NoticeStep::Drop: {
    // The text is copied because erase destroys the element. The picture returns only when no
    // queued notice has another text: after dropping "A", a remaining "A" shows it, while "A" and
    // "B" keep it hidden.
    const std::string Gone = Programmes.front().Text;
    Programmes.erase(Programmes.begin());
    bool Other = false;
    for (const ProgrammeNotice &N : Programmes)
      Other = Other || N.Text != Gone;
    if (!Other)
      Graph.Show(1, 0);
    return;
  }
  case NoticeStep::Wait:
    return;
  }
}

void CPlayerView::OnDeckToggle() {
  if (thePlayer().State.deck == TvDeck)
    OnPlaybackDeck();
  else
    SwitchToTvDeck();
}

void CPlayerView::OnTvDeck() {
  if (thePlayer().State.deck == PlaybackDeck)
    SwitchToTvDeck();
}

void CPlayerView::OnPlaybackDeck() {
  CPlayerApp &App = thePlayer();
  if (App.State.deck != TvDeck)
    return;
  // With no recording to return to, the open sheet is offered and the live stream is left running
  // behind it.
  if (App.State.sourceName.empty()) {
    openCapsuleSheet(517);
    return;
  }
  // Without a built live graph there is nothing to pause, and reason 0 makes leaveLive return
  // without a word to the server.
  BackToPlaybackDeck(App.liveGraph.IsBuilt() ? 5 : 0);
}

void CPlayerView::OnChannelStep(UINT Id) {
  CPlayerApp &App = thePlayer();
  if (App.State.deck != TvDeck)
    return;
  App.Server().SelectLiveChannel(nullptr, Id == 32774 ? App.channelList.NextIndex() : App.channelList.PreviousIndex());
}

void CPlayerView::OnUpdateChannelStep(CCmdUI *pCmdUI) { pCmdUI->Enable(thePlayer().State.deck == TvDeck); }

void CPlayerView::OnUpdateDeckToggle(CCmdUI *pCmdUI) {
  const bool OnTv = thePlayer().State.deck == TvDeck;
  char Text[128] = "";
  // The menu item names the deck the command would switch to, not the current one.
  LoadString(AfxGetResourceHandle(), OnTv ? res::PlaybackDeckItem : res::TvDeckItem, Text, sizeof Text);
  pCmdUI->SetText(Text);
  pCmdUI->Enable(TRUE);
}

void CPlayerView::OnLiveQuality() { CLiveQualityDialog::Run(thePlayer().State.fullQualityPlayback != 0, this); }

LRESULT CPlayerView::OnSelectChannel(WPARAM, LPARAM lParam) {
  thePlayer().Server().SelectLiveChannel(nullptr, int(lParam));
  return 0;
}

LRESULT CPlayerView::OnDeckA(WPARAM, LPARAM) {
  OnTvDeck();
  return 0;
}

// A lock pauses the stream; the unlock asks for it again a second later.
void CPlayerView::liveOnSessionChange(WPARAM Usable) {
  if (Usable == 0) {
    leaveLive(5);
    SessionLocked = true;
    return;
  }
  Sleep(1000);
  startLive(0);
  SessionLocked = false;
}

} // namespace roamview
