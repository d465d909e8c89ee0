// The player view's playback deck: opening a recording in the playback
// graph (a server capsule through the source filter's server mode, a local
// capsule through the database access server, a capsule's files, the
// built-in clip), play, pause (which holds the server's stream), stop,
// seeking, the position tick, the index copy of a server capsule, and where
// each source was left ("CapsuleInfo").
#include "roamview/app/player_view.h"

#include "roamview/app/capsule_history.h"
#include "roamview/app/capsule_timing.h"
#include "roamview/app/main_frame.h"
#include "roamview/app/player_app.h"
#include "roamview/app/player_messages.h"
#include "roamview/res/resource_ids.h"
#include "roamview/store/segmented_file.h"
#include "roamview/store/tape_file.h"

#include "platform/shell/system_events.h"

#include <cstdio>
#include <ctime>

namespace roamview {
namespace {

// These values are stored in State.sourceKind and passed on to the graph's SetSource. The value 4
// is left out because the live stream uses it.
constexpr int LocalFiles = 1, ServerTape = 2, LocalCapsule = 3, BuiltInClip = 5;
constexpr int Playing = 0, Paused = 1, Stopped = 2;
constexpr double SeekStep = 30.0;
// Bytes asked for in one index read: the first size while the local copy is missing or empty, the
// second once it holds something.
constexpr DWORD FirstIndexRead = 7548, NextIndexRead = 14440;
// The waits for a graph position end after this long, so a source that
// does not move leaves the player usable.
constexpr ULONGLONG PositionWaitMs = 3000;

std::string resourceText(UINT Id) {
  char Text[1024] = "";
  LoadString(AfxGetResourceHandle(), Id, Text, sizeof Text);
  return Text;
}

// The stream type the graph is given for a quality family: 1 (MPEG-1)
// takes the MPEG-1 splitter.
int streamTypeFor(int Family) {
  // Indexed by family: 0 gives 4, 1 gives 3, 2 gives 1 and 3 gives 0. A family outside 0 to 3 also
  // gives 0.
  static const int Types[] = {4, 3, 1, 0};
  return Family >= 0 && Family <= 3 ? Types[Family] : 0;
}

int familyOf(uint32_t Quality) {
  TapeFileInfo Info;
  Info.Quality = Quality;
  return QualityFamily(Info);
}

// Returns -1 when the file's attributes cannot be read, which checkIndex tells apart from the 0 of
// an empty file. The two halves are joined, so high 1 and low 5 make 4294967301.
int64_t fileSize(const std::string &Path) {
  WIN32_FILE_ATTRIBUTE_DATA Data{};
  if (!GetFileAttributesEx(Path.c_str(), GetFileExInfoStandard, &Data))
    return -1;
  return (int64_t(Data.nFileSizeHigh) << 32) | Data.nFileSizeLow;
}

} // namespace

// ---- Choosing a source ----------------------------------------------------------

bool CPlayerView::PlayServerCapsule() {
  CPlayerApp &App = thePlayer();
  CServerSocket &Server = App.Server();
  const ServerCapsuleInfo &Info = Server.capsuleInfo();
  if (!App.ServerConnected() || Info.Id == 0)
    return false;
  char Temp[MAX_PATH] = "";
  GetTempPath(sizeof Temp, Temp);
  // The name serves as the source's identity in LoadedSource and in the history, and as the stem
  // of the ".SSX" index copy. Capsule 12 on host "den" becomes "den (12)" in the temporary folder.
  const std::string Base = std::string(Temp) + Server.GetHost() + " (" + std::to_string(Info.Id) + ")";
  // This comes before any state is changed, because the loaded source goes on with the state it
  // already has.
  if (continueLoaded(Base))
    return true;
  ServerCapsuleId = Info.Id;
  App.State.savedPosition = 0;
  App.State.sourceKind = ServerTape;
  App.State.sourceName = Base;
  App.State.recordingNow = 0;
  // The whole record is reset first so that nothing of the previous capsule survives. openAt later
  // checks MovieBytes against the graph's length and takes the stream type from Quality.
  App.localCapsuleInfo = LocalCapsuleInfo{};
  App.localCapsuleInfo.CapsuleId = uint32_t(Info.Id);
  App.localCapsuleInfo.Name = Info.Name;
  App.localCapsuleInfo.MovieBytes = uint64_t(Info.MovieSize);
  App.localCapsuleInfo.IndexBytes = uint64_t(Info.IndexSize);
  App.localCapsuleInfo.Length = uint32_t(Info.Length);
  App.localCapsuleInfo.Quality = uint32_t(Info.Quality);
  Server.SetOwner(GetSafeHwnd());
  return openAndPlay();
}

bool CPlayerView::PlayFileCapsule(const std::string &Base) {
  CPlayerApp &App = thePlayer();
  if (continueLoaded(Base))
    return true;
  std::unique_ptr<TapeFileInfo> Info;
  ReadTapeFile(Base + ".SDB", Info);
  App.State.savedPosition = 0;
  App.State.sourceKind = LocalFiles;
  App.State.sourceName = Base;
  App.State.recordingNow = 0;
  App.localCapsuleInfo = LocalCapsuleInfo{};
  // Without a readable ".SDB" file the capsule info keeps its default values, and openAt works
  // with those.
  if (Info) {
    App.localCapsuleInfo.CapsuleId = Info->TapeID;
    App.localCapsuleInfo.Name = Info->TapeName;
    App.localCapsuleInfo.MovieBytes = uint64_t(Info->MovieSize);
    App.localCapsuleInfo.IndexBytes = uint64_t(Info->IndexSize);
    App.localCapsuleInfo.Length = Info->Length;
    App.localCapsuleInfo.Quality = Info->Quality;
  }
  return openAndPlay();
}

bool CPlayerView::PlayLocalCapsule(uint32_t CapsuleId) {
  CPlayerApp &App = thePlayer();
  App.State.savedPosition = 0;
  App.State.sourceKind = LocalCapsule;
  // The decimal ID is both the source's name and what filterSourceName hands to the graph. Unlike
  // the other two capsule sources, this one is opened anew even when it is already loaded.
  App.State.sourceName = std::to_string(CapsuleId);
  App.State.recordingNow = 0;
  App.localCapsuleInfo = LocalCapsuleInfo{};
  App.localCapsuleInfo.CapsuleId = CapsuleId;
  // The capsule's size is the one the source reports: a local capsule is
  // what the database holds, whatever its files measure.
  if (!openAndPlay())
    return false;
  if (Frame) {
    Frame->SetWindowText((std::string(App.m_pszAppName ? App.m_pszAppName : "") + " - " + App.State.sourceName).c_str());
    Frame->RedrawWindow(nullptr, nullptr, RDW_FRAME | RDW_INVALIDATE);
  }
  return true;
}

// The source chosen again is the one loaded: playback goes on from where it
// was, its hold released.
bool CPlayerView::continueLoaded(const std::string &Source) {
  CPlayerApp &App = thePlayer();
  if (LoadedSource.empty() || Source != LoadedSource || !App.playbackGraph.IsBuilt())
    return false;
  // While playing, the graph knows the place; while paused, ResumeAt already holds it from Pause.
  if (App.State.playState == Playing)
    ResumeAt = App.playbackGraph.Position();
  App.State.savedPosition = ResumeAt;
  // Play returns at once in the playing state, so the state is set to paused to make it release
  // the hold and seek to ResumeAt.
  App.State.playState = Paused;
  Play();
  return true;
}

// The clip bypasses openAt: it is opened, run from the start and paused at once, so it ends up
// loaded and waiting for Play.
bool CPlayerView::PlayBuiltInClip() {
  CPlayerApp &App = thePlayer();
  CPlaybackGraph &Graph = App.playbackGraph;
  App.State.sourceName = "SAMPLE";
  App.State.sourceKind = BuiltInClip;
  Graph.SetSource(BuiltInClip, 3);
  if (!Graph.Open("Sample"))
    return false;
  Monitor.AttachVideo(Graph);
  Graph.Show(1, 1);
  Graph.SeekAndRun(0, 0);
  waitForPosition(0);
  Graph.Pause();
  LoadedSource = App.State.sourceName;
  App.State.playState = Paused;
  return true;
}

// The filter's name for the source: the movie files of a capsule kept on
// this computer, "server:capsuleP=token" for a server capsule, the ID of a
// local capsule. Empty when the files cannot be opened.
std::string CPlayerView::filterSourceName() const {
  CPlayerApp &App = thePlayer();
  switch (App.State.sourceKind) {
  case LocalFiles: {
    CSegmentedFile Files;
    SegmentOpenParams Params;
    Params.BasePath = App.State.sourceName;
    Params.ExpectedSize = App.localCapsuleInfo.MovieBytes;
    if (!Files.Open(Params))
      return {};
    std::string List;
    // Each name is followed by a star, the last one too, so two files give "a*b*". An empty name
    // ends the walk.
    for (std::string Name = Files.FirstName(); !Name.empty(); Name = Files.NextName())
      List += Name + "*";
    Files.Close();
    return List;
  }
  case ServerTape: {
    char Name[1024] = "";
    std::snprintf(Name, sizeof Name, "%s:%dP=%s", App.Server().GetHost().c_str(), int(ServerCapsuleId),
                  App.Server().loginToken().c_str());
    return Name;
  }
  case LocalCapsule:
    return App.State.sourceName;
  case BuiltInClip:
    return "Sample";
  default:
    return {};
  }
}

bool CPlayerView::openAndPlay() {
  CPlayerApp &App = thePlayer();
  stopTimer(TimerPosition);
  stopTimer(TimerSizeTracking);
  // The old source is closed in a fixed order: the stop text needs the graph's position, the
  // history needs the stop text, and the index copy is found through LoadedSource, which is
  // therefore cleared last. Stop records its own text, so only a paused source needs it here.
  if (!LoadedSource.empty()) {
    if (App.State.playState == Paused)
      recordStopText();
    writeHistory(LoadedSource);
    dropIndexCopy();
    App.playbackGraph.TearDown();
    LoadedSource.clear();
  }
  ResumeAt = App.State.savedPosition;
  const bool Opened = openAt(ResumeAt, Playing);
  if (Frame && Frame->IsIconic())
    Frame->ShowWindow(SW_RESTORE);
  SetFocus();
  return Opened;
}

// Builds the graph for the current source and brings it to the given state at Position.
// LoadedSource is set only after the graph has opened and its size has been accepted, so Play,
// Pause and Stop can rely on it.
bool CPlayerView::openAt(double Position, int State) {
  CPlayerApp &App = thePlayer();
  CPlaybackGraph &Graph = App.playbackGraph;
  stopTimer(TimerPosition);
  if (App.State.sourceName.empty())
    return false;
  const std::string Name = filterSourceName();
  if (Name.empty()) {
    AfxMessageBox(resourceText(res::CannotOpenCapsule).c_str(), MB_OK);
    return false;
  }
  // PlayLocalCapsule fills in no quality, so a local capsule is given family 1, which becomes
  // stream type 3.
  const int Family = App.State.sourceKind == LocalCapsule ? 1 : familyOf(App.localCapsuleInfo.Quality);
  Graph.SetSource(App.State.sourceKind, streamTypeFor(Family));
  Graph.SetGrowing(App.State.recordingNow);
  if (!Graph.Open(Name)) {
    const int Error = Graph.ErrorCode();
    const UINT Text = Error == GraphPartMissing      ? res::GraphPartMissingText
                      : Error == GraphDecoderMissing ? res::GraphDecoderMissingText
                      : Error == GraphSourceFailed   ? res::CapsuleDamaged
                                                     : 0;
    AfxMessageBox(Text ? resourceText(Text).c_str() : "", MB_OK);
    closePlayerWindows();
    return false;
  }
  int64_t Bytes = 0;
  double Seconds = 0;
  Graph.Length(Bytes, Seconds);
  // The graph must report exactly the movie size the capsule info states. A capsule still being
  // recorded is exempt because its size changes, and a local one because its info holds no size.
  if (App.State.sourceKind != LocalCapsule && !App.State.recordingNow &&
      uint64_t(Bytes) != App.localCapsuleInfo.MovieBytes) {
    AfxMessageBox(resourceText(res::CannotPlayCapsule).c_str(), MB_OK);
    closePlayerWindows();
    App.State.sourceName.clear();
    App.State.sourceKind = 0;
    return false;
  }
  Monitor.AttachVideo(Graph);
  Graph.Hide(1, 1);
  LoadedSource = App.State.sourceName;
  // A running fetch timer means the index is already being fetched, and a second checkIndex would
  // ask for the same part again. The hold is released first so that the source can deliver.
  if (App.State.sourceKind == ServerTape && !timerRunning(TimerIndexFetch)) {
    Graph.Hold(0);
    checkIndex();
  }
  if (App.State.recordingNow)
    startTimer(TimerSizeTracking);
  Duration = Graph.Duration();
  if (App.State.sourceKind != ServerTape && Family != 2) {
    // The first picture is on screen before playback goes on.
    Graph.SeekAndRun(0, 0);
    waitForPosition(0.1);
    Graph.Stop();
  }
  Graph.SetAudioChannel(App.State.audioMix);
  startTimer(TimerPosition);
  Graph.Show(1, 1);
  App.State.deck = 2;
  // Play returns at once when the state is already playing, so the state has to be something else
  // before the branches below.
  App.State.playState = Stopped;
  if (State == Playing) {
    ResumeAt = Position;
    Play();
  } else if (State == Paused) {
    // The graph runs from a second earlier so that a picture is decoded before it is paused. For
    // position 20 it starts at 19 and waits for 20.8; for 0.5 it starts at 0 and waits for 1.3.
    Graph.SeekAndRun(Position > 1 ? Position - 1 : 0, 0);
    // Pause acts only in the playing state on the playback deck, so both have to be set before it
    // is called.
    App.State.playState = Playing;
    waitForPosition(Position + 0.8);
    Pause();
  } else {
    Stop();
  }
  return true;
}

// A bounded wait: the position may never get there (a stalled source).
bool CPlayerView::waitForPosition(double Target) {
  // The thread sleeps in steps of 10 ms and handles no messages meanwhile, for three seconds at
  // the longest. False means the target was not reached, and the callers here carry on regardless.
  CPlaybackGraph &Graph = thePlayer().playbackGraph;
  const ULONGLONG Until = GetTickCount64() + PositionWaitMs;
  while (Graph.Position() < Target) {
    if (GetTickCount64() >= Until)
      return false;
    Sleep(10);
  }
  return true;
}

// ---- Play, pause, stop, seek ------------------------------------------------------

void CPlayerView::Play() {
  // Playback starts at ResumeAt whether it was paused or stopped: Pause leaves the place there and
  // Stop leaves 0. The hold goes first so that the source can ask for data when the graph runs.
  CPlayerApp &App = thePlayer();
  if (LoadedSource.empty() || App.State.playState == Playing)
    return;
  CPlaybackGraph &Graph = App.playbackGraph;
  Graph.Hold(0);
  Graph.SeekAndRun(ResumeAt, 0);
  App.State.playState = Playing;
}

// Pausing holds the server's stream: the source stops asking for data.
void CPlayerView::Pause() {
  CPlayerApp &App = thePlayer();
  if (LoadedSource.empty() || App.State.deck != 2 || App.State.playState != Playing)
    return;
  CPlaybackGraph &Graph = App.playbackGraph;
  Graph.Pause();
  // Read after the graph has paused. The small step forward makes a pause at 12.30 resume at
  // 12.35.
  ResumeAt = Graph.Position() + 0.05;
  App.State.playState = Paused;
  Graph.Hold(1);
}

void CPlayerView::Stop() {
  CPlayerApp &App = thePlayer();
  if (LoadedSource.empty())
    return;
  // The stop text is taken while the graph still stands at the place being left; after the stop
  // that position could be lost.
  recordStopText();
  CPlaybackGraph &Graph = App.playbackGraph;
  Graph.Hold(0);
  Graph.Stop();
  Graph.SetRate(1.0);
  ResumeAt = 0;
  App.State.savedPosition = 0;
  App.State.playState = Stopped;
}

// Seeking also starts playback, whatever the state was before: a paused or stopped source plays on
// from the new place.
void CPlayerView::SeekTo(double Seconds) {
  CPlayerApp &App = thePlayer();
  if (LoadedSource.empty())
    return;
  ResumeAt = Seconds;
  App.playbackGraph.Hold(0);
  App.playbackGraph.SeekAndRun(Seconds, 0);
  App.State.playState = Playing;
}

// On the playback deck with an unlocked session the graph's position decides when the end is
// reached. Otherwise the graph is left alone and ResumeAt is moved on by calculation.
void CPlayerView::positionTick() {
  CPlayerApp &App = thePlayer();
  CPlaybackGraph &Graph = App.playbackGraph;
  if (App.State.deck == 2 && !SessionLocked) {
    const double Position = Graph.Position();
    const double Left = Duration - Position;
    // A recording in progress ends a little earlier than a finished one. With 60.0 seconds in all
    // and a position of 59.95, the 0.05 left ends the first but not the second.
    if (App.State.playState == Playing && Left < (App.State.recordingNow ? 0.1 : 0.001)) {
      Stop();
      if (App.State.repeatPlayback) {
        ResumeAt = 0;
        Play();
      }
    }
    return;
  }
  if (App.State.playState != Playing)
    return;
  // Each tick counts as a tenth of a second of playback, so a session locked at 30.0 stands at
  // 90.0 after 600 ticks. At the end it starts over from 0, and without repeat it becomes stopped.
  ResumeAt += 0.1;
  if (Duration - ResumeAt < 0.001) {
    ResumeAt = 0;
    if (!App.State.repeatPlayback)
      App.State.playState = Stopped;
  }
}

// LoadedSource and the play state are left as they are. continueLoaded therefore also asks whether
// the graph is built before it trusts the name.
void CPlayerView::closePlayerWindows() {
  stopTimer(TimerPosition);
  stopTimer(TimerSizeTracking);
  thePlayer().playbackGraph.TearDown();
  Monitor.Invalidate();
  Invalidate();
}

// ---- Where playback was left --------------------------------------------------------

void CPlayerView::recordStopText() {
  CPlaybackGraph &Graph = thePlayer().playbackGraph;
  const double Position = Graph.IsBuilt() ? Graph.Position() : ResumeAt;
  // The suite's clock, which tests can move.
  SYSTEMTIME Now{};
  GetLocalTime(&Now);
  std::tm Local{};
  // std::tm counts years from 1900 and months from 0, so March 2024 becomes 124 and 2.
  Local.tm_year = Now.wYear - 1900;
  Local.tm_mon = Now.wMonth - 1;
  Local.tm_mday = Now.wDay;
  Local.tm_hour = Now.wHour;
  Local.tm_min = Now.wMinute;
  Local.tm_sec = Now.wSecond;
  Local.tm_wday = Now.wDayOfWeek;
  StopText = StopPositionText(Local, Position, resourceText(res::StopDateFormat), resourceText(res::PositionFormat));
}

// Every source but a local capsule (whose place the database keeps).
void CPlayerView::writeHistory(const std::string &Source) {
  CPlayerApp &App = thePlayer();
  // An empty StopText means no place has been recorded yet, so the stored history is left
  // untouched.
  if (Source.empty() || App.State.sourceKind == LocalCapsule || StopText.empty())
    return;
  const std::string Stored(App.GetProfileString(SettingsSection, CapsuleHistoryEntry, ""));
  App.WriteProfileString(SettingsSection, CapsuleHistoryEntry, CapsuleHistoryAfter(Stored, Source, StopText).c_str());
}

void CPlayerView::dropIndexCopy() {
  CPlayerApp &App = thePlayer();
  if (App.State.sourceKind != ServerTape || LoadedSource.empty())
    return;
  // The fetch timer is stopped before the file is deleted, so that no further fetch is prompted
  // for a copy that is gone.
  stopTimer(TimerIndexFetch);
  DeleteFile((LoadedSource + ".SSX").c_str());
}

// The local copy of a server capsule's index grows by reads of the client;
// 1 while more is asked for.
int CPlayerView::checkIndex() {
  CPlayerApp &App = thePlayer();
  IndexGrew = false;
  const std::string Copy = App.State.sourceName + ".SSX";
  const int64_t Have = fileSize(Copy);
  bool Asked = false;
  // The sign is tested first because -1 cast to unsigned would exceed any index size. For a
  // complete copy the result is nonzero only while the capsule is still being recorded.
  if (Have >= 0 && uint64_t(Have) >= App.localCapsuleInfo.IndexBytes) {
    IndexGrew = App.State.recordingNow != 0;
    return App.State.recordingNow;
  }
  // With an index of 21988 bytes and no copy, an empty file is created and 7548 bytes are asked
  // for. Once they are stored, the next call asks for 14440, and if those arrive in full the copy
  // is complete.
  if (Have > 0) {
    Asked = App.Server().ReadIndex(NextIndexRead) != FALSE;
  } else {
    if (Have < 0) {
      // The file has to exist before the reply comes, because indexRead opens only an existing
      // copy.
      HANDLE Created = CreateFile(Copy.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                  CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
      if (Created != INVALID_HANDLE_VALUE)
        CloseHandle(Created);
    }
    Asked = App.Server().ReadIndex(FirstIndexRead) != FALSE;
    IndexGrew = Asked ? App.State.recordingNow != 0 : true;
  }
  if (!timerRunning(TimerIndexFetch))
    startTimer(TimerIndexFetch);
  return 1;
}

// Appends the bytes just received to the copy and returns 0. Since only an existing file is
// opened, a reply arriving after dropIndexCopy has deleted it does not bring it back but returns
// 1.
LRESULT CPlayerView::indexRead(LPARAM Count) {
  CPlayerApp &App = thePlayer();
  HANDLE Copy = CreateFile((App.State.sourceName + ".SSX").c_str(), GENERIC_READ | GENERIC_WRITE,
                           FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (Copy == INVALID_HANDLE_VALUE)
    return 1;
  SetFilePointer(Copy, 0, nullptr, FILE_END);
  // A negative count becomes 0, and the count never goes beyond what the client holds, so the
  // write stays inside its buffer.
  const size_t Bytes = std::min<size_t>(size_t(Count > 0 ? Count : 0), App.Server().indexBytesReceived());
  DWORD Written = 0;
  WriteFile(Copy, App.Server().indexBytes(), DWORD(Bytes), &Written, nullptr);
  CloseHandle(Copy);
  IndexGrew = true;
  return 0;
}

// Timer 3: a capsule still being recorded grows; its duration follows its
// movie size at its quality's mux rate (none for a quality without one).
void CPlayerView::followRecording() {
  CPlayerApp &App = thePlayer();
  // The flag is cleared as it is used, so each growth of the index leads to one request for the
  // current sizes.
  if (App.State.sourceKind == ServerTape && IndexGrew) {
    IndexGrew = false;
    App.Server().RequestSizes(0);
  }
  const uint64_t Movie = App.localCapsuleInfo.MovieBytes;
  // Without a mux rate the graph's own duration stands: 0 would end
  // playback at once.
  if (const int64_t Ms = CapsuleDurationMs(Movie, int(App.localCapsuleInfo.Quality)); Ms > 0)
    Duration = double(Ms) / 1000.0;
  if (App.playbackGraph.IsBuilt())
    App.playbackGraph.SetLength(int64_t(Movie));
}

// ---- Session lock, suspend -----------------------------------------------------------

void CPlayerView::playbackOnSessionChange(WPARAM Usable) {
  CPlayerApp &App = thePlayer();
  if (App.State.deck != 2 || LoadedSource.empty())
    return;
  CPlaybackGraph &Graph = App.playbackGraph;
  if (Usable == 0) {
    // The play state stays as it was during the lock. This lets positionTick go on counting
    // ResumeAt, and tells the unlock whether to run the graph again from there.
    ResumeAt = Graph.Position();
    if (App.State.playState == Playing)
      Graph.Stop();
    SessionLocked = true;
    return;
  }
  if (App.State.playState == Playing)
    Graph.SeekAndRun(ResumeAt, 0);
  SessionLocked = false;
}

UINT CPlayerView::SuspendOrResume(UINT Event) {
  CPlayerApp &App = thePlayer();
  // SuspendArmed pairs one suspend with one resume. The position and state are saved before the
  // graph is torn down and the state becomes stopped, since both would be lost afterwards.
  if (Event == PBT_APMQUERYSUSPEND && SuspendArmed) {
    SuspendArmed = false;
    ResumeAt = App.playbackGraph.IsBuilt() ? App.playbackGraph.Position() : ResumeAt;
    ResumeState = App.State.playState;
    closePlayerWindows();
    App.State.playState = Stopped;
    return TRUE;
  }
  if (Event == PBT_APMRESUMESUSPEND || Event == PBT_APMRESUMEAUTOMATIC) {
    // One wake can bring both resume events. The first reopens the source and arms the flag again,
    // so the second finds it set and does not open the source twice.
    if (!SuspendArmed)
      openAt(ResumeAt, ResumeState);
    SuspendArmed = true;
  }
  return TRUE;
}

} // namespace roamview
