// CPlayerView: the main frame's one child and the controller of the
// player. It places the sub-windows for the size mode, takes the menu
// commands and accelerators, owns the player's timers, connects to a server
// at start-up or on request, answers the server client's completion codes
// and keeps the frame's title.
#pragma once

#include "roamview/app/live_control.h"
#include "roamview/app/monitor_wnd.h"

#include "platform/mfc/mfc.h"

#include <cstdint>
#include <string>
#include <vector>

namespace roamview {

class CMainFrame;

// The view's timers (identifiers as handed to SetTimer) and their periods.
enum ViewTimer : UINT {
  TimerPosition = 1,     // 100 ms, position tick of an open recording
  TimerIndexFetch = 2,   // 1000 ms, more index of a server capsule
  TimerSizeTracking = 3, // 2000 ms, a capsule still being recorded
  TimerKeepAwake = 4,    // 14000 ms, keeps the screen saver away
  TimerLive = 5,         // 100 ms, live buffer regulation
  TimerBrowseEnd = 6,    // 500 ms, end of the server search at start-up
  TimerLiveBusy = 7,     // 1500 ms one-shot, the frame leaves the busy state
  ViewTimerCount = 7,
};
UINT ViewTimerPeriod(UINT Timer);

// The frame's title: connected or not, full-quality playback or MPEG-1 only.
std::string TitleFor(bool FullQuality, bool Connected, const std::string &Server);

// The rectangles of the view's sub-windows for a size mode.
struct ViewLayout {
  RECT Monitor, TvDeck, PlayerDeck, Panel, FilmRoll, Separator;
};
ViewLayout ViewLayoutFor(int SizeMode);

class CPlayerView : public CWnd {
public:
  CPlayerView() = default;

  BOOL CreateView(CMainFrame *Frame);
  // Whether the outside user-interface components are there; without them
  // the view paints a plain grey background.
  void SetComponentsAvailable(int Flag);
  int ComponentsAvailable() const { return Components; }

  void RunStartAction(UINT Action);
  // Plays a capsule of the local database; false when it could not be opened.
  bool PlayLocalCapsule(uint32_t CapsuleId);
  // The answer to a power event while not connected with a source open.
  UINT SuspendOrResume(UINT Event);
  void Wheel(UINT Flags, short Delta, CPoint Point);
  bool CapsuleSheetOpen() const { return SheetOpen; }
  // The title rule, applied to the frame.
  void UpdateTitle();
  // The size commands' common step: the frame and every sub-window take
  // the sizes of the current size mode.
  void ApplySize();

  // ---- Playback of recordings (player_view_playback.cpp) ----
  // A capsule of the connected server whose information the client loaded
  // last (RequestTapeInfo), played through the source filter's server mode.
  bool PlayServerCapsule();
  // A capsule's files kept on this computer: Base + ".SDB", ".MPG", ...
  bool PlayFileCapsule(const std::string &Base);
  // The clip built into the source filter (start actions 44, 45, 69).
  bool PlayBuiltInClip();
  void Play();
  void Pause();
  void Stop();
  void SeekTo(double Seconds);
  double ResumePosition() const { return ResumeAt; }

  // ---- Live TV (player_view_live.cpp) ----
  // Needs a connected server that lends its tuner (function 0x20).
  bool SwitchToTvDeck();
  void BackToPlaybackDeck(int Reason);
  const std::vector<ProgrammeNotice> &programmes() const { return Programmes; }
  const std::string &cautionText() const { return CautionText; }
  const std::string &loadedSource() const { return LoadedSource; }

  bool timerRunning(UINT Timer) const { return Timer >= 1 && Timer <= ViewTimerCount && Timers[Timer - 1]; }
  CMonitorWnd &monitor() { return Monitor; }

protected:
  int OnCreate(LPCREATESTRUCT lpCreateStruct) override;
  void OnDestroy() override;
  BOOL PreCreateWindow(CREATESTRUCT &cs) override;
  afx_msg void OnPaint();
  afx_msg void OnTimer(UINT_PTR nIDEvent);
  afx_msg void OnCompactSize();
  afx_msg void OnCompactKey();
  afx_msg void OnStandardKey();
  afx_msg void OnNothing();
  afx_msg void OnCancelAutoConnect();
  afx_msg void OnConnectCommand();
  afx_msg void OnOpenCapsules();
  afx_msg void OnUpdateCompactSize(CCmdUI *pCmdUI);
  afx_msg void OnUpdateCancelAutoConnect(CCmdUI *pCmdUI);
  afx_msg LRESULT OnSequenceState(WPARAM wParam, LPARAM lParam);
  afx_msg LRESULT OnCapsuleDropped(WPARAM wParam, LPARAM lParam);
  afx_msg LRESULT OnSessionConnection(WPARAM wParam, LPARAM lParam);
  afx_msg LRESULT OnPlaySeek(WPARAM wParam, LPARAM lParam);
  afx_msg void OnStartStop();
  afx_msg void OnPauseCommand();
  afx_msg void OnPanelPlay();
  afx_msg void OnForward();
  afx_msg void OnBack();
  afx_msg void OnRate(UINT Id);
  afx_msg void OnRepeat();
  afx_msg void OnFullScreen();
  afx_msg void OnDeinterlace(UINT Id);
  afx_msg void OnAudioChannel(UINT Id);
  afx_msg void OnAutoSap(UINT Id);
  afx_msg void OnUpdateAudioChannel(CCmdUI *pCmdUI);
  afx_msg void OnUpdateAutoSap(CCmdUI *pCmdUI);
  afx_msg void OnDeckToggle();
  afx_msg void OnTvDeck();
  afx_msg void OnPlaybackDeck();
  afx_msg void OnChannelStep(UINT Id);
  afx_msg void OnUpdateChannelStep(CCmdUI *pCmdUI);
  afx_msg void OnUpdateDeckToggle(CCmdUI *pCmdUI);
  afx_msg void OnLiveQuality();
  afx_msg LRESULT OnSelectChannel(WPARAM wParam, LPARAM lParam);
  afx_msg LRESULT OnDeckA(WPARAM wParam, LPARAM lParam);
  afx_msg void OnUpdateStartStop(CCmdUI *pCmdUI);
  afx_msg void OnUpdatePause(CCmdUI *pCmdUI);
  afx_msg void OnUpdateRate(CCmdUI *pCmdUI);
  afx_msg void OnUpdateRepeat(CCmdUI *pCmdUI);
  DECLARE_MESSAGE_MAP()

private:
  void startTimer(UINT Timer);
  void stopTimer(UINT Timer);
  void startActionTwo();
  // Connects from the connect dialog; WithAutoCheck shows its check box.
  bool connectThroughDialog(bool WithAutoCheck);
  bool connectTo(const std::string &Host, const std::string &Password);
  void openCapsuleSheet(UINT Caption);
  void connectionLost(LPARAM FromView);
  void relayout();
  CPlaybackGraph &deckGraph();
  void attachVideo();
  // Playback (player_view_playback.cpp).
  bool openAndPlay();
  bool continueLoaded(const std::string &Source);
  bool openAt(double Position, int State);
  std::string filterSourceName() const;
  void positionTick();
  void closePlayerWindows();
  void recordStopText();
  void writeHistory(const std::string &Source);
  void dropIndexCopy();
  int checkIndex();
  LRESULT indexRead(LPARAM Count);
  bool waitForPosition(double Target);
  void playbackOnSessionChange(WPARAM Usable);
  void followRecording();
  // Live TV (player_view_live.cpp).
  int startLive(intptr_t Value);
  void leaveLive(int Reason);
  LRESULT liveCompletion(int Code, LPARAM Value);
  void liveRegulation();
  void liveOnSessionChange(WPARAM Usable);

  CMainFrame *Frame = nullptr;
  CMonitorWnd Monitor;
  CStatic Separator;
  int Components = 1;
  bool Timers[ViewTimerCount] = {};
  bool SheetOpen = false;
  UINT SheetCaption = 517;
  std::string LoadedSource;
  std::string ConnectedHost; // the last server asked for, for the message of a lost connection
  double ResumeAt = 0, Duration = 0;
  int ResumeState = 2;
  std::string StopText;
  int32_t ServerCapsuleId = 0;
  bool IndexGrew = false, SuspendArmed = true, SessionLocked = false;
  bool LiveNotices = true; // false only while a live refusal is handled
  std::vector<ProgrammeNotice> Programmes;
  std::string CautionText, ChannelText;
};

} // namespace roamview
