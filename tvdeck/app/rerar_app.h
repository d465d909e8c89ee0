// CRerarApp: the application object of the viewer "tvdeck". Built before the
// framework starts, it binds the process to the capture component and reads
// the viewer's settings; InitInstance loads the resource library, makes sure
// a channel table exists, takes the session ticket, lets one viewer run (a
// second start hands its command line to the running one), refuses to run
// beside certain other programs and makes the main frame. It also carries
// the state the view and the other windows share and the services they call.
#pragma once

#include "tvdeck/app/viewer_filmroll_links.h"
#include "tvdeck/capgraph/capgraph_binding.h"
#include "tvdeck/channels/channel_selector.h"
#include "tvdeck/layout/screen_layout.h"
#include "tvdeck/queries/tape_queries.h"
#include "tvdeck/settings/viewer_settings.h"
#include "tvdeck/trace/trace_writer.h"
#include "tvdeck/view/rec_plan.h"

#include "common/session_ticket.h"
#include "platform/mfc/mfc.h"

#include <cstdarg>
#include <memory>
#include <string>

namespace tvdeck {

class CMainFrame;

// The frame's exit request while the full-screen window runs.
inline constexpr UINT WM_FRAME_EXIT_REQUEST = 0x42C;

class CRerarApp : public CWinApp, private ITapeQueryHost {
public:
  CRerarApp();
  ~CRerarApp() override;

  BOOL InitInstance() override;
  int ExitInstance() override;
  void WinHelp(DWORD_PTR dwData, UINT nCmd = HELP_CONTEXT) override;

  // Shows string Id of the resource library with string 128 as caption.
  int apMessageBox(UINT Id, UINT Type);
  // Shows Text with string 128 as caption.
  int apMessageBoxText(const std::string &Text, UINT Type);
  // String Id of the resource library; empty when it has none.
  std::string apLoadText(UINT Id);
  // Hands this process's command line to the running viewer's frame.
  void apForwardCommandLine(HWND Target);
  DWORD apGetCmdTapeID();
  DWORD apGetCmdStartPos();
  HICON apLoadIcon(UINT Id);
  void apTrace(const char *Format, ...) __attribute__((format(printf, 2, 3)));
  void apCreateTraceViewer();

  // Settings.
  void apReadSettings();
  void apWriteSettings();
  void apWriteLastPlayOffset(DWORD Position) { writeLastPlayOffset(Position); }
  DWORD apReadLastPlayOffset() { return readLastPlayOffset(); }
  DWORD apReadDisplayOffset() { return readDisplayOffset(); }
  bool apIsJapan() const { return Region == 81; }
  bool apIsRegion1() const { return Region == 1; }
  bool apIsOtherRegion() const { return !apIsJapan() && !apIsRegion1(); }

  // The capture component.
  bool apBindCapgraph() { return Capgraph.bind(); }
  void apReleaseCapgraph() { Capgraph.release(); }
  bool apStartSchedmgr();
  HRESULT apCheckOverlay() { return Capgraph.checkOverlay(); }
  bool apCheckOlderStatus();
  DWORD apGetRecordingStatus() { return Capgraph.recordingStatus(); }
  bool apIsRecordingTape() { return Capgraph.isRecordingTape(); }
  bool apIsTapeRecorded(DWORD TapeID) { return Capgraph.isTapeRecorded(TapeID); }
  bool apIsCurrentChAvailable(DWORD Channel) { return Capgraph.isCurrentChAvailable(Channel, flags()); }
  COLORREF GetKeyColor() { return Capgraph.getKeyColor(flags()); }
  bool apIsTVMode() { return CapgraphBinding::isTVMode(flags()); }
  bool apCanPreviewWhenRecording() { return CapgraphBinding::canPreviewWhenRecording(); }
  CapgraphBinding &capgraph() { return Capgraph; }

  // What the exit command does: 0 refuses (a recording this viewer asked
  // for runs and no timer recording has taken over), else the message sent
  // to the main window: WM_CLOSE, or the frame's own exit request while the
  // full-screen window runs.
  static UINT exitAction(bool RecRequested, bool RsvRecording, bool FullScreen);

  HINSTANCE m_hResourceLib = nullptr;
  bool m_bCurrentComponent = true;
  bool m_bForwardCmdLine = true;
  bool m_bRepeat = false;
  std::string m_strLastCommand;
  bool m_bMessageBoxBusy = false;
  bool m_bRecRequested = false;
  bool m_bRsvSoon = false, m_bRsvStarting = false, m_bRsvRecording = false;
  bool m_bCanPreviewWhenRecording = false;
  bool m_bFullScreen = false;
  int m_nDefaultTapeQuality = 0;
  bool m_bJapaneseSystem = false;
  std::string m_strDefaultTapeTitle;
  HWND m_hViewWnd = nullptr;
  bool m_bCanChangeAspect = false;
  bool m_b3DigitRemote = false;
  int m_n3DigitTimer = 0;
  bool m_bNtscUI = false;      // the interface follows 525-line sources
  bool m_bLargeScreen = false; // the desktop is high enough for the large layouts
  // The settings, read by the constructor and written back by the view and the frame.
  ViewerSettings m_Settings;

  // The viewer's state words, written by the view.
  int m_nDeck = 0;             // 0 deck A (TV), 1 deck B (capsule)
  bool m_bPlaying = false;     // the active deck's graph runs
  bool m_bRecording = false;   // a recording runs or was handed over
  bool m_bTVStarted = false;   // vwStartTV ran and vwExitTV has not
  bool m_bTuned = false;       // the last SetTVChannel succeeded
  bool m_bRetuneChannel = false;
  bool m_bDBOpen = false;      // the view is registered with the database
  bool m_bCompact = false;
  int m_nDisplayMode = 0;      // 0 shows live TV; 1 to 3 hide it behind their colour
  DWORD m_dwChannel = 0;       // database channel ID shown on deck A
  DWORD m_dwPrevChannel = 0;
  DWORD m_dwTapeID = 0;        // the tape of deck B
  DWORD m_dwRecTapeID = 0;
  DWORD m_nTVAudioMode = 0;    // the sound mode of TV
  DWORD m_nVolume = 0;         // the master volume the viewer set last, 0 to 32767
  bool m_bSettingsOpen = false; // a settings dialog of the capture component is open
  bool m_bPaused = false;
  // Deck B's playback words: a capsule plays or is held in the deck, the
  // tape played and where it is (seconds); a play request came as a command.
  bool m_bRecLock = false;
  DWORD m_dwPlayingTapeID = 0;
  double m_dPlaySeconds = 0;
  bool m_bPlayByCommand = false;
  bool m_bSlip = false;        // deck B follows the tape being recorded
  // Recording words: the viewer's request and the recording it follows.
  bool m_bRecRequesting = false; // the request is on its way to the manager
  bool m_bSlipArranged = false;  // the request arranged how the recording is followed
  bool m_bRecIndicator = false;
  bool m_bRecConfirmed = false;  // the tape being recorded has been seen growing
  bool m_bRecNameShown = false;
  int m_nRecQuality = 0;         // the quality asked for the viewer's recordings
  DWORD m_dwRecordableTime = 0;  // ms: the time left, or the planned length while recording
  DWORD m_dwRecElapsed = 0;
  std::string m_strRecTapeName;
  RecPlan m_RecPlan;             // start, planned end and limit of the viewer's recording
  std::string m_strLastChannel;
  HWND m_hGraphOwner = nullptr;  // owns the graphs and receives their notices
  HWND m_hVideoParent = nullptr; // hosts the picture
  int apRegion() const { return Region; }
  // The picture's clipped border of a layout (Compact: the small one), 0
  // with the 525-line interface.
  int apGetClipWidth(bool Compact) const { return clipWidth(m_bNtscUI, Compact, ClipMacroBlock); }
  int apGetClipHeight(bool Compact) const { return clipHeight(m_bNtscUI, Compact, ClipMacroBlock); }
  // Where the video goes in a video window whose client rectangle is Rect:
  // grown by the overscan margins, so the picture's ragged edges stay
  // outside the window.
  RECT apGetVideoRect(const RECT &Rect, bool Compact) const {
    return overscanRect(Rect, Compact, m_bNtscUI, Region, apGetClipWidth(Compact), apGetClipHeight(Compact));
  }

protected:
  afx_msg void OnAppAbout();
  afx_msg void OnQualityStandard();
  afx_msg void OnQualityHigh();
  afx_msg void OnUpdateQualityStandard(CCmdUI *pCmdUI);
  afx_msg void OnUpdateQualityHigh(CCmdUI *pCmdUI);
  afx_msg void OnAppExitCommand();
  afx_msg void OnUpdateAppExit(CCmdUI *pCmdUI);
  afx_msg void OnHelpUsingCommand();
  afx_msg void OnHelpCommand();
  afx_msg void OnHelpIndexCommand();
  DECLARE_MESSAGE_MAP()

private:
  DeckFlags flags() const;
  void setDefaultQuality(int Quality);
  void updateQuality(CCmdUI *pCmdUI, int Quality);
  void apLoadResourceLibrary();
  void ensureChannelTable();
  bool takeInstanceMutexes(bool &AlreadyRunning);
  void forwardToRunningViewer();
  bool refusedByOtherPrograms();
  bool componentReady();
  void apReadHelpPath();
  bool apCreateMainFrame();
  void apRead3DigitRemote();

  // ITapeQueryHost.
  HWND queryMainWindow() override;
  void queryTrace(const std::string &Message) override;
  bool queryIsRecordingTape() override { return Capgraph.isRecordingTape(); }
  int queryDefaultTapeQuality() override { return m_nDefaultTapeQuality; }

  TraceWriter Trace;
  // Taken with the application object and held to the end of the process.
  CSrvTicket Ticket;
  CapgraphBinding Capgraph{Trace};

public:
  // The full-screen layouts, the channel selector and the tape queries the
  // windows share.
  CScreenLayout m_ScreenLayout;
  CChannelSelector m_ChannelSelector;
  CTapeQueries m_TapeQueries{*this};
  // The viewer's film roll, made on first use once the main window exists
  // (its index store talks to the database through that window).
  ViewerFilmroll &apFilmroll();

private:
  int Region = 0;
  DWORD ClipMacroBlock = 1;
  bool ComStarted = false;
  bool OleStarted = false;
  HANDLE EveryoneMutex = nullptr;
  HANDLE ViewerMutex = nullptr;
  std::unique_ptr<CMainFrame> Frame;
  ViewerFilmrollPtr Filmroll;
};

// The one application object.
CRerarApp &theDeck();

} // namespace tvdeck
