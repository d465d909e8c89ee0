/*
 * Receives the player's commands, timers and posted messages in one window and turns them into
 * changes of shared application state and calls on two video graphs. That state steers nearly
 * every handler: deck is 1 for live TV and 2 for recordings, and playState is 0 while playing, 1
 * while paused and 2 when stopped. CreateView has to run first, because it registers the messages
 * that the message map listens for. A connection is made in two steps: connectTo sends the
 * request, and OnSequenceState later gets the result and picks the TV deck or the capsule sheet.
 * Size commands store the new mode and then let ApplySize move the frame, the monitor and the
 * video to it.
 */
#include "roamview/app/player_view.h"

#include "roamview/app/connect_dialog.h"
#include "roamview/app/frame_layout.h"
#include "roamview/app/full_screen_dialog.h"
#include "roamview/app/main_frame.h"
#include "roamview/app/player_app.h"
#include "roamview/app/player_messages.h"
#include "roamview/app/start_args.h"
#include "roamview/res/resource_ids.h"

#include "common/netline/net_settings.h"

#include "platform/mfc/dc.h"
#include "platform/shell/system_events.h"

#include <cstdio>

namespace roamview {
namespace {

constexpr UINT SeparatorId = 1062;
constexpr UINT MonitorId = 1;
// The standard size is refused on desktops of this height or less: 768 lines pass, 600 do not.
constexpr int TallestShortDesktop = 683;
constexpr COLORREF PlainGrey = RGB(192, 192, 192);

constexpr UINT CmdConnectServer = 32796, CmdOpenCapsules = 32776, CmdTimerList = 32791, CmdNewTimer = 32794;
constexpr UINT CmdCompactSize = 32783, CmdCompactKey = 32828, CmdStandardKey = 32830;
constexpr UINT CmdNothing4 = 32814, CmdNothing5 = 32816, CmdCancelAutoConnect = 32812;
constexpr UINT CaptionOpen = 517, CaptionTimerList = 518, CaptionConnect = 519, CaptionNewTimer = 522;

// The completion codes the view answers here.
constexpr int DoneConnect = 1001, ConnectionLost = 2001;

// These stay 0 until CreateView fills them. The message map holds their addresses, not their
// values, so it sees the registered numbers as soon as they are stored.
UINT SequenceStateMessage = 0, CapsuleDroppedMessage = 0, SessionConnectionMessage = 0, PlaySeekMessage = 0;
UINT SelectChannelMessage = 0, DeckAMessage = 0;
// CmdNextChannel and CmdPreviousChannel must stay neighbours with the lower number first, because
// the message map handles them as one range.
constexpr UINT CmdDeckToggle = 32784, CmdTvDeck = 33000, CmdPlaybackDeck = 33001, CmdNextChannel = 32774,
               CmdPreviousChannel = 32775, CmdLiveQuality = 1087;

constexpr UINT CmdStartPlayback = 32772, CmdPause = 32773, CmdStartKey = 33002, CmdStopKey = 32832;
constexpr UINT CmdPanelPlay = 1023, CmdPanelStop = 1025, CmdForward = 32823, CmdBack = 32824;
constexpr UINT CmdRateHalf = 32799, CmdRateOne = 32803, CmdRateOneHalf = 32806, CmdRateTwo = 32807;
constexpr UINT CmdRepeat = 32804, CmdFullScreen = 32815;
constexpr UINT CmdDeinterlaceOff = 32786, CmdDeinterlaceOn = 32781;
constexpr UINT CmdChannelTwo = 32800, CmdChannelZero = 32801, CmdChannelOne = 32805;
constexpr UINT CmdStereoMono = 32811, CmdAutoSap = 32810;

// An id other than the two tested gives channel 0, so CmdChannelZero needs no case of its own.
int channelOf(UINT Id) { return Id == CmdChannelTwo ? 2 : Id == CmdChannelOne ? 1 : 0; }
constexpr int DoneIndexReadCode = 1003, DoneSizesCode = 1005;
constexpr int ServerTapeKind = 2;

// CmdRateOne has no case and gets its 1.0 from the default, as an unknown id would.
double rateOf(UINT Id) {
  switch (Id) {
  case CmdRateHalf:
    return 0.5;
  case CmdRateOneHalf:
    return 1.5;
  case CmdRateTwo:
    return 2.0;
  default:
    return 1.0;
  }
}

// Text starts out empty, so an id without a string yields an empty result. Strings longer than
// 1023 characters are cut to fit the buffer.
std::string loadText(UINT Id) {
  char Text[1024] = "";
  LoadString(AfxGetResourceHandle(), Id, Text, sizeof Text);
  return Text;
}

// The argument is passed twice so that a resource string may name it once or twice; printf ignores
// a surplus argument. A string must not hold more than two %s or any other conversion. The result
// is cut at 1023 characters.
std::string formatted(UINT Id, const std::string &Argument) {
  const std::string Format = loadText(Id);
  char Text[1024] = "";
  std::snprintf(Text, sizeof Text, Format.c_str(), Argument.c_str(), Argument.c_str());
  return Text;
}

// The desktop window covers the whole primary screen, task bar included, so this is the screen
// height and not the free work area.
int desktopClientHeight() {
  RECT Desktop{};
  ::GetClientRect(GetDesktopWindow(), &Desktop);
  return Desktop.bottom - Desktop.top;
}

} // namespace

// Timer numbers start at 1 and the table at 0, so timer 4 reads Periods[3], 14000 ms. Numbers
// outside 1 to 7 give 0. The table order has to match the ViewTimer enumeration.
UINT ViewTimerPeriod(UINT Timer) {
  static const UINT Periods[ViewTimerCount] = {100, 1000, 2000, 14000, 100, 500, 1500};
  return Timer >= 1 && Timer <= ViewTimerCount ? Periods[Timer - 1] : 0;
}

// Only the connected titles go through formatted, since they alone take the server name; Server is
// ignored while disconnected.
std::string TitleFor(bool FullQuality, bool Connected, const std::string &Server) {
  const UINT Id = Connected ? (FullQuality ? res::TitleConnected : res::TitleConnectedMpeg1)
                            : (FullQuality ? res::TitleDisconnected : res::TitleDisconnectedMpeg1);
  return Connected ? formatted(Id, Server) : loadText(Id);
}

// Sizes that are not StandardSize get the compact layout. The lower rectangles are stacked from a
// metric: in compact mode, with metric 1002 at 300, the player deck spans 300 to 333, the panel
// 333 to 363 and the separator 363 to 365. The monitor is 640 by 448 in standard size and 320 by
// 224 in compact size.
ViewLayout ViewLayoutFor(int SizeMode) {
  const int L1000 = LayoutMetric(1000), L1001 = LayoutMetric(1001), L1002 = LayoutMetric(1002);
  if (SizeMode == StandardSize) {
    const int L1003 = LayoutMetric(1003), L1004 = LayoutMetric(1004), L1005 = LayoutMetric(1005),
              L1006 = LayoutMetric(1006);
    return ViewLayout{{5, 1, 645, 449},
                      {5, 449, 325, 482},
                      {L1003, 449, L1003 + L1004, 482},
                      {L1005, L1006, L1005 + 642, L1006 + 30},
                      {4, 514, 646, 636},
                      {0, L1006 + 30, 656, L1006 + 32}};
  }
  return ViewLayout{{5, 1, 325, 225},
                    {5, 225, 325, 258},
                    {L1001, L1002, L1001 + 320, L1002 + 33},
                    {L1001, L1002 + 33, L1001 + 322, L1002 + 63},
                    {4, L1000 - 40, 326, L1000 + 52},
                    {0, L1002 + 63, 336, L1002 + 65}};
}

// Several entries are ranges of a single id. The range form hands the id to the handler, which
// lets one function such as OnRate serve ids that are not adjacent; a plain ON_COMMAND handler
// gets no id.
BEGIN_MESSAGE_MAP(CPlayerView, CWnd)
ON_WM_CREATE()
ON_WM_DESTROY()
ON_WM_PAINT()
ON_WM_TIMER()
ON_COMMAND(CmdCompactSize, &CPlayerView::OnCompactSize)
ON_COMMAND(CmdCompactKey, &CPlayerView::OnCompactKey)
ON_COMMAND(CmdStandardKey, &CPlayerView::OnStandardKey)
ON_COMMAND(CmdNothing4, &CPlayerView::OnNothing)
ON_COMMAND(CmdNothing5, &CPlayerView::OnNothing)
ON_COMMAND(CmdCancelAutoConnect, &CPlayerView::OnCancelAutoConnect)
ON_COMMAND(CmdConnectServer, &CPlayerView::OnConnectCommand)
ON_COMMAND(CmdOpenCapsules, &CPlayerView::OnOpenCapsules)
ON_UPDATE_COMMAND_UI(CmdCompactSize, &CPlayerView::OnUpdateCompactSize)
ON_UPDATE_COMMAND_UI(CmdCancelAutoConnect, &CPlayerView::OnUpdateCancelAutoConnect)
ON_REGISTERED_MESSAGE(SequenceStateMessage, &CPlayerView::OnSequenceState)
ON_REGISTERED_MESSAGE(CapsuleDroppedMessage, &CPlayerView::OnCapsuleDropped)
ON_REGISTERED_MESSAGE(SessionConnectionMessage, &CPlayerView::OnSessionConnection)
ON_REGISTERED_MESSAGE(PlaySeekMessage, &CPlayerView::OnPlaySeek)
ON_REGISTERED_MESSAGE(SelectChannelMessage, &CPlayerView::OnSelectChannel)
ON_REGISTERED_MESSAGE(DeckAMessage, &CPlayerView::OnDeckA)
ON_COMMAND(CmdDeckToggle, &CPlayerView::OnDeckToggle)
ON_COMMAND(CmdTvDeck, &CPlayerView::OnTvDeck)
ON_COMMAND(CmdPlaybackDeck, &CPlayerView::OnPlaybackDeck)
ON_COMMAND_RANGE(CmdNextChannel, CmdPreviousChannel, &CPlayerView::OnChannelStep)
ON_UPDATE_COMMAND_UI_RANGE(CmdNextChannel, CmdPreviousChannel, &CPlayerView::OnUpdateChannelStep)
ON_UPDATE_COMMAND_UI(CmdDeckToggle, &CPlayerView::OnUpdateDeckToggle)
ON_COMMAND(CmdLiveQuality, &CPlayerView::OnLiveQuality)
ON_COMMAND(CmdStartPlayback, &CPlayerView::OnStartStop)
ON_COMMAND(CmdStartKey, &CPlayerView::OnStartStop)
ON_COMMAND(CmdStopKey, &CPlayerView::OnStartStop)
ON_COMMAND(CmdPause, &CPlayerView::OnPauseCommand)
ON_COMMAND(CmdPanelPlay, &CPlayerView::OnPanelPlay)
ON_COMMAND(CmdPanelStop, &CPlayerView::Stop)
ON_COMMAND(CmdForward, &CPlayerView::OnForward)
ON_COMMAND(CmdBack, &CPlayerView::OnBack)
ON_COMMAND_RANGE(CmdRateHalf, CmdRateHalf, &CPlayerView::OnRate)
ON_COMMAND_RANGE(CmdRateOne, CmdRateOne, &CPlayerView::OnRate)
ON_COMMAND_RANGE(CmdRateOneHalf, CmdRateOneHalf, &CPlayerView::OnRate)
ON_COMMAND_RANGE(CmdRateTwo, CmdRateTwo, &CPlayerView::OnRate)
ON_COMMAND(CmdRepeat, &CPlayerView::OnRepeat)
ON_COMMAND(CmdFullScreen, &CPlayerView::OnFullScreen)
ON_COMMAND_RANGE(CmdDeinterlaceOff, CmdDeinterlaceOff, &CPlayerView::OnDeinterlace)
ON_COMMAND_RANGE(CmdDeinterlaceOn, CmdDeinterlaceOn, &CPlayerView::OnDeinterlace)
ON_COMMAND_RANGE(CmdChannelTwo, CmdChannelTwo, &CPlayerView::OnAudioChannel)
ON_COMMAND_RANGE(CmdChannelZero, CmdChannelZero, &CPlayerView::OnAudioChannel)
ON_COMMAND_RANGE(CmdChannelOne, CmdChannelOne, &CPlayerView::OnAudioChannel)
ON_COMMAND_RANGE(CmdStereoMono, CmdStereoMono, &CPlayerView::OnAutoSap)
ON_COMMAND_RANGE(CmdAutoSap, CmdAutoSap, &CPlayerView::OnAutoSap)
ON_UPDATE_COMMAND_UI_RANGE(CmdChannelTwo, CmdChannelTwo, &CPlayerView::OnUpdateAudioChannel)
ON_UPDATE_COMMAND_UI_RANGE(CmdChannelZero, CmdChannelZero, &CPlayerView::OnUpdateAudioChannel)
ON_UPDATE_COMMAND_UI_RANGE(CmdChannelOne, CmdChannelOne, &CPlayerView::OnUpdateAudioChannel)
ON_UPDATE_COMMAND_UI_RANGE(CmdStereoMono, CmdStereoMono, &CPlayerView::OnUpdateAutoSap)
ON_UPDATE_COMMAND_UI_RANGE(CmdAutoSap, CmdAutoSap, &CPlayerView::OnUpdateAutoSap)
ON_UPDATE_COMMAND_UI(CmdStartPlayback, &CPlayerView::OnUpdateStartStop)
ON_UPDATE_COMMAND_UI(CmdPause, &CPlayerView::OnUpdatePause)
ON_UPDATE_COMMAND_UI_RANGE(CmdRateHalf, CmdRateHalf, &CPlayerView::OnUpdateRate)
ON_UPDATE_COMMAND_UI_RANGE(CmdRateOne, CmdRateOne, &CPlayerView::OnUpdateRate)
ON_UPDATE_COMMAND_UI_RANGE(CmdRateOneHalf, CmdRateOneHalf, &CPlayerView::OnUpdateRate)
ON_UPDATE_COMMAND_UI_RANGE(CmdRateTwo, CmdRateTwo, &CPlayerView::OnUpdateRate)
ON_UPDATE_COMMAND_UI(CmdRepeat, &CPlayerView::OnUpdateRepeat)
END_MESSAGE_MAP()

BOOL CPlayerView::CreateView(CMainFrame *Owner) {
  // Set before Create, because OnCreate runs inside that call and its UpdateTitle needs the frame.
  Frame = Owner;
  RegisterPlayerMessages();
  SequenceStateMessage = PlayerMessageId(MsgSequenceStateChange);
  CapsuleDroppedMessage = PlayerMessageId(MsgCapsuleDropped);
  SessionConnectionMessage = PlayerMessageId(MsgSessionConnectionChanged);
  PlaySeekMessage = PlayerMessageId(MsgPlaySeek);
  SelectChannelMessage = PlayerMessageId(MsgSelectChannel);
  DeckAMessage = PlayerMessageId(MsgDeckA);
  // The empty rectangle is enough here: the pane id marks the view as the one the frame fits into
  // its client area when it lays itself out.
  return Create(nullptr, nullptr, WS_CHILD | WS_VISIBLE | WS_BORDER, CRect(0, 0, 0, 0), Owner, AFX_IDW_PANE_FIRST);
}

// Takes off the border that CreateView asks for, so that the client area begins at the window's
// edge.
BOOL CPlayerView::PreCreateWindow(CREATESTRUCT &cs) {
  cs.style &= ~static_cast<LONG>(WS_BORDER);
  return CWnd::PreCreateWindow(cs);
}

// May be called before the window exists: the flag is kept in Components, and OnCreate hands it to
// the monitor again once that has been created.
void CPlayerView::SetComponentsAvailable(int Flag) {
  Components = Flag;
  Monitor.SetComponentsFlag(Flag);
}

// Returning -1 makes the window creation fail, and with it CreateView. The monitor is required for
// that reason, while the result of creating the separator is not checked.
int CPlayerView::OnCreate(LPCREATESTRUCT lpCreateStruct) {
  if (CWnd::OnCreate(lpCreateStruct) == -1)
    return -1;
  UpdateTitle();
  const ViewLayout Layout = ViewLayoutFor(thePlayer().State.sizeMode);
  if (!Monitor.CreateMonitor(this, Layout.Monitor))
    return -1;
  Monitor.SetComponentsFlag(Components);
  Separator.Create("", WS_CHILD | WS_VISIBLE | SS_ETCHEDHORZ, Layout.Separator, this, SeparatorId);
  startTimer(TimerKeepAwake);
  return 0;
}

// The recording is left where it was; the connection ends with the view.
void CPlayerView::OnDestroy() {
  CPlayerApp &App = thePlayer();
  App.State.playerRunning = 0;
  // Timers go first, so that no further tick is set off for the graphs torn down below.
  for (UINT Timer = 1; Timer <= ViewTimerCount; ++Timer)
    stopTimer(Timer);
  // A stop text is recorded only for a source that is loaded and still playing or paused;
  // playState 2 means it has already stopped.
  if (App.State.playState != 2 && !LoadedSource.empty())
    recordStopText();
  writeHistory(App.State.sourceName);
  App.playbackGraph.TearDown();
  App.liveGraph.TearDown();
  // Only a server capsule has its .SSX file removed here; files that belong to a local capsule are
  // left alone.
  if (App.State.sourceKind == ServerTapeKind && !LoadedSource.empty())
    DeleteFile((LoadedSource + ".SSX").c_str());
  if (App.ServerConnected())
    App.Server().Disconnect();
  if (Separator.GetSafeHwnd())
    Separator.DestroyWindow();
  if (Monitor.GetSafeHwnd())
    Monitor.DestroyWindow();
  CWnd::OnDestroy();
}

// Timer must be 1 to 7, since it also indexes the flags. Starting a timer that already runs is
// harmless: SetTimer with the same id replaces it and begins its period anew.
void CPlayerView::startTimer(UINT Timer) {
  SetTimer(Timer, ViewTimerPeriod(Timer), nullptr);
  Timers[Timer - 1] = true;
}

// The flag makes this a no-op for a timer that is not running, so callers such as OnDestroy can
// stop timers without asking first.
void CPlayerView::stopTimer(UINT Timer) {
  if (!Timers[Timer - 1])
    return;
  KillTimer(Timer);
  Timers[Timer - 1] = false;
}

void CPlayerView::OnTimer(UINT_PTR nIDEvent) {
  switch (nIDEvent) {
  case TimerPosition:
    positionTick();
    break;
  case TimerIndexFetch:
    // Waits until a sizes completion has set IndexGrew, then calls checkIndex on each tick until
    // it returns 0, which ends the fetching.
    if (IndexGrew && checkIndex() == 0)
      stopTimer(TimerIndexFetch);
    break;
  case TimerSizeTracking:
    followRecording();
    break;
  case TimerLive:
    liveRegulation();
    break;
  case TimerKeepAwake:
    // A key release that changes nothing still counts as input, so the
    // screen saver does not start while the player runs.
    keybd_event(VK_SHIFT, 0, KEYEVENTF_KEYUP, 0);
    break;
  case TimerBrowseEnd:
    thePlayer().Server().EndBrowse();
    // Stopped before the start action goes on, because that may open a modal dialog. The dialog's
    // message loop still delivers timer messages, and a running timer would enter this case again
    // every 500 ms.
    stopTimer(TimerBrowseEnd);
    startActionTwo();
    UpdateTitle();
    break;
  case TimerLiveBusy:
    // Timers repeat by nature, so the one-shot has to stop itself on its first tick.
    stopTimer(TimerLiveBusy);
    if (Frame)
      Frame->SetBusy(0);
    break;
  default:
    break;
  }
}

// Without the outside painter the background is plain grey.
void CPlayerView::OnPaint() {
  CPaintDC Dc(this);
  CRect Client;
  GetClientRect(&Client);
  // The fill covers the whole client area, the monitor's place included, which is why the monitor
  // is told to paint again afterwards.
  Dc.FillSolidRect(&Client, PlainGrey);
  if (Monitor.GetSafeHwnd())
    Monitor.Invalidate();
}

// Works from the current state alone, so it can be called after any change and more than once.
// Without a frame window it does nothing. The host is asked for only while connected.
void CPlayerView::UpdateTitle() {
  if (!Frame || !Frame->GetSafeHwnd())
    return;
  CPlayerApp &App = thePlayer();
  const bool Connected = App.ServerConnected();
  Frame->SetWindowText(
      TitleFor(App.State.fullQualityPlayback != 0, Connected, Connected ? App.Server().GetHost() : "").c_str());
  // The caption is part of the frame: it is drawn again with the new title.
  Frame->RedrawWindow(nullptr, nullptr, RDW_FRAME | RDW_INVALIDATE);
}

// ---- Sizes --------------------------------------------------------------------

void CPlayerView::OnCompactSize() {
  if (thePlayer().State.sizeMode == CompactSize) {
    OnStandardKey();
    return;
  }
  thePlayer().State.sizeMode = CompactSize;
  ApplySize();
}

void CPlayerView::OnCompactKey() {
  if (thePlayer().State.sizeMode == CompactSize)
    return;
  thePlayer().State.sizeMode = CompactSize;
  ApplySize();
}

void CPlayerView::OnStandardKey() {
  if (thePlayer().State.sizeMode == StandardSize || desktopClientHeight() <= TallestShortDesktop)
    return;
  thePlayer().State.sizeMode = StandardSize;
  ApplySize();
}

void CPlayerView::OnNothing() {}

// Expects the new mode to be in State.sizeMode already. The frame is sized first, then the
// monitor, and the video last, because it has to be attached to a monitor that has its final size.
void CPlayerView::ApplySize() {
  const int Mode = thePlayer().State.sizeMode;
  const ViewLayout Layout = ViewLayoutFor(Mode);
  if (Separator.GetSafeHwnd())
    Separator.MoveWindow(&Layout.Separator);
  if (Frame)
    Frame->SizeFrame();
  relayout();
  attachVideo();
  UpdateTitle();
  SetFocus();
}

void CPlayerView::relayout() {
  if (!Monitor.GetSafeHwnd())
    return;
  Monitor.ResizeMonitor();
}

// The video of the deck on screen goes back into the monitor at its new size.
void CPlayerView::attachVideo() {
  CPlayerApp &App = thePlayer();
  // The live graph is taken only when the TV deck is on screen and the graph is built. Otherwise a
  // loaded recording with a built graph is used, and with neither there is no video to move.
  CPlaybackGraph *Graph = App.State.deck == 1 && App.liveGraph.IsBuilt() ? &App.liveGraph
                          : !LoadedSource.empty() && App.playbackGraph.IsBuilt() ? &App.playbackGraph
                                                                                  : nullptr;
  if (!Graph)
    return;
  Graph->Hide(1, 1);
  Monitor.AttachVideo(*Graph);
  Graph->Show(1, 1);
}

// The text names the size the command would switch to. The item is greyed only in compact size on
// a screen too low for the standard one, where the command would have no effect.
void CPlayerView::OnUpdateCompactSize(CCmdUI *pCmdUI) {
  const bool Compact = thePlayer().State.sizeMode == CompactSize;
  pCmdUI->SetText(loadText(Compact ? res::StandardSizeItem : res::CompactSizeItem).c_str());
  pCmdUI->Enable(!Compact || desktopClientHeight() > TallestShortDesktop);
}

// An empty server name is how the settings say that there is no automatic connection;
// startActionTwo and the menu update below both test for it.
void CPlayerView::OnCancelAutoConnect() {
  CPlayerApp &App = thePlayer();
  App.WriteProfileString(SettingsSection, "AutoConnectSrv", "");
  App.WriteProfileString(SettingsSection, "AutoConnectPsw", "");
}

void CPlayerView::OnUpdateCancelAutoConnect(CCmdUI *pCmdUI) {
  pCmdUI->Enable(!thePlayer().GetProfileString(SettingsSection, "AutoConnectSrv", "").IsEmpty());
}

// ---- Start action and connection ------------------------------------------------

void CPlayerView::RunStartAction(UINT Action) {
  CPlayerApp &App = thePlayer();
  switch (Action) {
  case 1:
    // The search only starts here. Its answers are used when TimerBrowseEnd fires 500 ms later,
    // ends the search and carries on with startActionTwo.
    App.Server().StartBrowse(netServerPort());
    startTimer(TimerBrowseEnd);
    break;
  case 2:
    startActionTwo();
    break;
  case 44:
  case 45:
  case 69:
    PlayBuiltInClip();
    break;
  default:
    break;
  }
  UpdateTitle();
}

// With automatic connection off, this is the same as the connect command. Otherwise a stored
// server is tried first, and if that fails the dialog opens without its automatic check box. With
// no stored server, the dialog appears only if the search brought answers; if there were none, or
// the user cancels, the request for the capsule sheet follows.
void CPlayerView::startActionTwo() {
  CPlayerApp &App = thePlayer();
  if (!App.State.autoConnectAtStart) {
    OnConnectCommand();
    return;
  }
  const std::string Server(App.GetProfileString(SettingsSection, "AutoConnectSrv", ""));
  const std::string Password(App.GetProfileString(SettingsSection, "AutoConnectPsw", ""));
  if (!Server.empty()) {
    if (connectTo(Server, ReadStoredPassword(Password)))
      return;
    App.Server().Disconnect();
    AfxMessageBox(formatted(res::AutoConnectFailed, Server).c_str(), MB_OK);
    connectThroughDialog(false);
    return;
  }
  if (App.Server().BrowseAnswers().empty()) {
    openCapsuleSheet(CaptionOpen);
    return;
  }
  if (!connectThroughDialog(true))
    openCapsuleSheet(CaptionOpen);
}

// The owner is set before connecting so that it is in place when completion messages arrive. The
// host is remembered even if the attempt fails. True does not yet mean a granted login: that comes
// later as DoneConnect in OnSequenceState.
bool CPlayerView::connectTo(const std::string &Host, const std::string &Password) {
  CServerSocket &Server = thePlayer().Server();
  Server.SetOwner(GetSafeHwnd());
  ConnectedHost = Host;
  return Server.Connect(Host, Password, TRUE, netServerPort()) != FALSE;
}

// False when the user cancelled the dialog.
bool CPlayerView::connectThroughDialog(bool WithAutoCheck) {
  CPlayerApp &App = thePlayer();
  CConnectDialog Dialog(this, App.Server().BrowseAnswers());
  if (!WithAutoCheck)
    Dialog.HideAutoConnectCheck();
  if (Dialog.DoModal() != IDOK)
    return false;
  if (connectTo(Dialog.ComputerName(), Dialog.Password())) {
    Dialog.SaveHistory();
  } else {
    App.Server().Disconnect();
    AfxMessageBox(formatted(res::ConnectFailed, Dialog.ComputerName()).c_str(), MB_OK);
  }
  UpdateTitle();
  return true;
}

void CPlayerView::OnConnectCommand() {
  if (!thePlayer().State.componentsReady)
    return;
  openCapsuleSheet(CaptionConnect);
}

void CPlayerView::OnOpenCapsules() { openCapsuleSheet(CaptionOpen); }

// The capsule sheet is a window of its own; until it is there, a request to
// open it only records the caption asked for. Connecting is then what the
// server page would do first: the connect dialog.
void CPlayerView::openCapsuleSheet(UINT Caption) {
  // CaptionOpen never leads to the dialog, so startActionTwo can call this after a cancelled
  // dialog without showing it a second time. CaptionConnect skips the dialog when a server is
  // already connected.
  SheetCaption = Caption;
  if (Caption == CaptionConnect && !thePlayer().ServerConnected())
    connectThroughDialog(true);
  UpdateTitle();
  thePlayer().Server().SetOwner(GetSafeHwnd());
}

// wParam holds the completion code and lParam its value. The index, sizes and live codes return
// directly, without the title refresh that the other codes reach at the end.
LRESULT CPlayerView::OnSequenceState(WPARAM wParam, LPARAM lParam) {
  CPlayerApp &App = thePlayer();
  switch (int(wParam)) {
  case DoneConnect:
    if (lParam != 1) {
      // A refused login leaves no connection behind: the title and the
      // power policy must not take the player for connected.
      App.Server().Disconnect();
      AfxMessageBox(loadText(res::LoginRefused).c_str(), MB_OK);
      break;
    }
    ConnectedHost = App.Server().GetHost();
    // A server that offers live TV takes the player straight to the TV deck; for other servers the
    // capsule sheet is requested.
    if (App.Server().HasFunction(FunctionLiveTv))
      SwitchToTvDeck();
    else
      openCapsuleSheet(CaptionOpen);
    break;
  case ConnectionLost:
    connectionLost(lParam);
    break;
  case DoneIndexReadCode:
    return indexRead(lParam);
  case DoneSizesCode:
    // Only leaves a note for the next TimerIndexFetch tick, which does the actual checking.
    IndexGrew = true;
    return 0;
  default:
    // Both ends belong to the live range: 1800 and 1901 go to liveCompletion, while 1902 only
    // refreshes the title.
    if (int(wParam) >= 1800 && int(wParam) <= 1901)
      return liveCompletion(int(wParam), lParam);
    break;
  }
  UpdateTitle();
  return 0;
}

// The server's capsule closes with the connection; a local capsule plays on.
void CPlayerView::connectionLost(LPARAM FromView) {
  CPlayerApp &App = thePlayer();
  // The client has forgotten the host by now; the view remembers it.
  const std::string Host = App.Server().GetHost().empty() ? ConnectedHost : App.Server().GetHost();
  if (Frame)
    Frame->SetBusy(1);
  stopTimer(TimerIndexFetch);
  stopTimer(TimerSizeTracking);
  stopTimer(TimerLive);
  if (App.State.deck == 1) {
    App.State.deck = 2;
    stopTimer(TimerLive);
  }
  App.liveGraph.TearDown();
  // Only a server capsule is closed. Its stop text, history entry and .SSX file are dealt with
  // first, because they need the source name that is cleared afterwards. For another source kind,
  // the position timer and the playback graph stay as they are.
  if (App.State.sourceKind == ServerTapeKind) {
    stopTimer(TimerPosition);
    recordStopText();
    writeHistory(App.State.sourceName);
    DeleteFile((App.State.sourceName + ".SSX").c_str());
    App.State.sourceName.clear();
    App.State.sourceKind = 0;
    LoadedSource.clear();
    App.playbackGraph.TearDown();
    App.State.playState = 2;
    Invalidate();
  }
  App.Server().Disconnect();
  // FromView 0 shows the message, another value keeps quiet. The box runs its own message loop, so
  // timers, graphs and connection are settled before it opens.
  if (FromView == 0)
    AfxMessageBox(formatted(res::ConnectionLostText, Host).c_str(), MB_OK);
  if (Frame)
    Frame->SetBusy(0);
  UpdateTitle();
}

// Ids start at 1, so zero or a negative value is turned down with 0. The answer 1 means the drop
// was accepted, whether or not the capsule could be opened.
LRESULT CPlayerView::OnCapsuleDropped(WPARAM, LPARAM lParam) {
  if (lParam <= 0)
    return 0;
  PlayLocalCapsule(static_cast<uint32_t>(lParam));
  return 1;
}

// A lock stops playback where it is; the unlock goes on from there.
LRESULT CPlayerView::OnSessionConnection(WPARAM wParam, LPARAM) {
  if (thePlayer().State.deck == 1)
    liveOnSessionChange(wParam);
  else
    playbackOnSessionChange(wParam);
  return 0;
}

void CPlayerView::Wheel(UINT, short, CPoint) {}

// ---- Playback commands ------------------------------------------------------------

LRESULT CPlayerView::OnPlaySeek(WPARAM, LPARAM lParam) {
  // lParam carries whole seconds from the start of the recording.
  SeekTo(double(lParam));
  return 1;
}

// Serves the menu item and both the start and the stop key, so each of them toggles: playing
// stops, paused or stopped plays. It has no effect on the TV deck or without a loaded source.
void CPlayerView::OnStartStop() {
  const PlayerState &S = thePlayer().State;
  if (LoadedSource.empty() || S.deck != 2)
    return;
  if (S.playState == 0)
    Stop();
  else
    Play();
}

void CPlayerView::OnPauseCommand() {
  PlayerState &S = thePlayer().State;
  if (LoadedSource.empty())
    return;
  // On the TV deck the command only marks the state as paused and calls neither graph.
  if (S.deck == 1) {
    S.playState = 1;
    return;
  }
  // Pausing and resuming share the command; a stopped recording is left stopped.
  if (S.playState == 0)
    Pause();
  else if (S.playState == 1)
    Play();
}

// The panel's play button: playing already, it would offer the speeds.
void CPlayerView::OnPanelPlay() {
  if (thePlayer().State.playState != 0)
    Play();
}

void CPlayerView::OnForward() {
  CPlayerApp &App = thePlayer();
  if (App.State.deck != 2 || App.State.playState != 0)
    return;
  // A jump past the end is dropped, not shortened: with a Duration of 100, position 65 goes to 95,
  // but from 75 the target 105 is ignored.
  const double To = App.playbackGraph.Position() + 30.0;
  if (To <= Duration)
    SeekTo(To);
}

void CPlayerView::OnBack() {
  CPlayerApp &App = thePlayer();
  if (App.State.deck != 2 || App.State.playState != 0)
    return;
  // Unlike the forward jump, this one is clamped: from position 20 the target is -10, so playback
  // goes to 0.
  const double To = App.playbackGraph.Position() - 30.0;
  SeekTo(To > 0 ? To : 0);
}

void CPlayerView::OnRate(UINT Id) {
  CPlayerApp &App = thePlayer();
  if (App.State.deck == 2 && App.playbackGraph.IsBuilt())
    App.playbackGraph.SetRate(rateOf(Id));
}

// The video comes back into the monitor afterwards.
void CPlayerView::OnFullScreen() {
  CFullScreenDialog FullScreen;
  FullScreen.DoModal();
  // DoModal returns once full screen has ended. The graph is then hidden, detached from its old
  // window, attached to the monitor and shown again, in that order. With no active graph, only the
  // focus is set.
  if (CPlaybackGraph *Graph = CFullScreenDialog::ActiveGraph()) {
    Graph->Hide(1, 1);
    Graph->DetachVideo();
    Monitor.AttachVideo(*Graph);
    Graph->Show(1, 1);
  }
  SetFocus();
}

// The result depends on the deck alone, and the graph may not be built. OnUpdateAudioChannel
// therefore asks IsBuilt before it reads the channel.
CPlaybackGraph &CPlayerView::deckGraph() {
  CPlayerApp &App = thePlayer();
  return App.State.deck == 1 ? App.liveGraph : App.playbackGraph;
}

void CPlayerView::OnDeinterlace(UINT Id) { deckGraph().Deinterlace(Id == CmdDeinterlaceOff ? 1 : 0); }

// The channel goes to the graph of the current deck and also into the shared state, which outlasts
// that graph.
void CPlayerView::OnAudioChannel(UINT Id) {
  deckGraph().SetAudioChannel(channelOf(Id));
  thePlayer().State.audioMix = channelOf(Id);
}

// The choice of the second sound channel for bilingual programmes.
void CPlayerView::OnAutoSap(UINT Id) { thePlayer().WriteProfileInt(SettingsSection, "AutoSAP", Id == CmdAutoSap ? 1 : 0); }

void CPlayerView::OnUpdateAudioChannel(CCmdUI *pCmdUI) {
  CPlaybackGraph &Graph = deckGraph();
  pCmdUI->SetRadio(Graph.IsBuilt() && Graph.AudioChannel() == channelOf(pCmdUI->m_nID));
}

// A missing setting counts as 0, so the CmdStereoMono item is marked until CmdAutoSap has been
// chosen once.
void CPlayerView::OnUpdateAutoSap(CCmdUI *pCmdUI) {
  const bool On = thePlayer().GetProfileInt(SettingsSection, "AutoSAP", 0) == 1;
  pCmdUI->SetRadio(pCmdUI->m_nID == CmdAutoSap ? On : !On);
}

void CPlayerView::OnRepeat() {
  int &Repeat = thePlayer().State.repeatPlayback;
  Repeat = Repeat ? 0 : 1;
}

// The text follows playState, so a paused recording offers to start, in line with what OnStartStop
// would do.
void CPlayerView::OnUpdateStartStop(CCmdUI *pCmdUI) {
  const PlayerState &S = thePlayer().State;
  pCmdUI->SetText(loadText(S.playState == 0 ? res::StopPlaybackItem : res::StartPlaybackItem).c_str());
  pCmdUI->Enable(!LoadedSource.empty() && S.deck == 2);
}

// Reads as cancelling the pause while paused. It is enabled only for a loaded recording on the
// playback deck that is not stopped.
void CPlayerView::OnUpdatePause(CCmdUI *pCmdUI) {
  const PlayerState &S = thePlayer().State;
  pCmdUI->SetText(loadText(S.playState == 1 ? res::CancelPauseItem : res::PausePlaybackItem).c_str());
  pCmdUI->Enable(!LoadedSource.empty() && S.deck == 2 && S.playState != 2);
}

void CPlayerView::OnUpdateRate(CCmdUI *pCmdUI) {
  CPlayerApp &App = thePlayer();
  const bool Built = App.playbackGraph.IsBuilt() && App.State.deck == 2;
  pCmdUI->Enable(Built);
  // Comparing doubles for equality works for these rates, since 0.5, 1.0, 1.5 and 2.0 are all
  // exact in binary. A graph running at another rate leaves all four items unchecked.
  pCmdUI->SetCheck(Built && App.playbackGraph.Rate() == rateOf(pCmdUI->m_nID) ? 1 : 0);
}

void CPlayerView::OnUpdateRepeat(CCmdUI *pCmdUI) { pCmdUI->SetCheck(thePlayer().State.repeatPlayback ? 1 : 0); }

} // namespace roamview
