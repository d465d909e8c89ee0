// CChildView: the client window of the viewer's frame and the place where
// every command of the menus, panels and remote control, every notice of the
// other programs and every timer of the viewer is handled. It registers the
// viewer with the capture component (as its viewer client) and with the
// recordings database, owns the video window that live TV is drawn into,
// and keeps the words that decide what a command may do.
//
// Deck A shows live TV: the view builds the capture component's TV graph
// (taking it over from a window that holds it), starts the preview in the
// video window and tunes channels, inputs and sound. Used on the viewer's
// user-interface thread only.
#pragma once

#include "tvdeck/view/capsule_drop_target.h"
#include "tvdeck/view/osd_wnd.h"
#include "tvdeck/view/sound_quality_rules.h"
#include "tvdeck/view/three_digit_entry.h"
#include "tvdeck/view/video_area_wnd.h"
#include "tvdeck/view/view_layout.h"

#include "platform/mfc/mfc.h"

#include <array>
#include <cstdint>
#include <memory>
#include <string>

namespace tvdeck {

class CRerarApp;
class CMaxScreenDlg;

// The video window's place in the view: its top left corner, and its size
// in the standard and the compact layout before the picture's clipped
// border is added.
inline constexpr int VideoLeft = 14, VideoTop = 5;
inline constexpr int VideoWidth = 612, VideoHeight = 448;
inline constexpr int CompactVideoWidth = 306, CompactVideoHeight = 224;

class CChildView : public CWnd {
public:
  CChildView();
  ~CChildView() override;

  // Made as the frame's view (AFX_IDW_PANE_FIRST).
  BOOL CreateView(CWnd *Frame);

  // Deck A free for the user: no recording word and not deck B.
  bool vwIsTVOperable() const;

  // Live TV.
  HRESULT CreateTVGraph(HWND Owner);
  HRESULT vwStartTV(HWND Video, HWND Owner, RECT Rect);
  HRESULT vwExitTV();
  // Builds and starts TV in the video window; a failure leaves no graph.
  HRESULT vwStandardStartTV();

  // Channels. 1 when tuning was attempted, 0 when refused.
  int vwTuneChannel(DWORD Channel);
  int vwTuneListEntry(int Index);
  void vwShowChannel(bool Update, int Code);
  // One of the capture component's external inputs, by its menu command.
  void vwSelectInput(UINT Command);

  // Sound and recording quality.
  void vwSetAudioMode(DWORD Mode);
  DWORD vwMapTVAudioMode(DWORD Mode) const;
  void vwSaveTVAudioMode(DWORD Mode);
  void vwCreateQUALTABMenu();
  // Before playing a deck B tape: 0 when it cannot be played now (a message
  // has told the user why).
  int vwCheckTapeReady(DWORD TapeID);

  // Recording requests (the timer recording manager records).
  void RecStart();
  void RecStop();
  LRESULT OnRecControl(WPARAM wParam, LPARAM lParam);
  void vwRecStopGUI();
  int vwUpdateRecordableTime();
  // The end time dialog's OK (mode, step, hour 0 to 47 and minute).
  void vwApplyEndTime(int Mode, int Step, int Hour, int Minute);
  void vwStepRecLength();

  // Following a timer recording.
  int vwPrepareRsvRecBefore3Minute();
  int vwRsvRecStart();
  int vwStandByRsvRec();
  int vwLockTV();
  int vwStoppedRsvRec();
  int vwReCreateTapeGraphForReservrRecording();
  void RsvDeck();
  void vwGetRMRecordingQuality();

  // What the deck A strip, the panel and the on-screen display show of a
  // recording; they are drawn by the view until those windows exist.
  struct RecGui {
    bool RecLook = false;
    bool ChannelButtons = true;
    bool RecordEnable = true;
    bool RecButtonEnabled = true;
    int RecButtonMode = 0; // 1 shows the recording image
    bool StopLit = false;
    int OsdMark = 0;       // 5 channel, 7 record request, 8 record stop
    bool Blink = false;    // the lower time blinks (a planned end)
    DWORD LowerTime = 0;   // ms, 0xFFFFFFFF none
    DWORD UpperTime = 0;
  };
  const RecGui &recGui() const { return Gui; }

  HWND videoWindow() const { return Video.GetSafeHwnd(); }
  // Sizes the frame, the video window and the children for the current
  // layout; KeepVideo leaves the video's place in the window alone.
  void ChangeGuiSize(bool KeepVideo);
  void vwChangeVideoWindowSize();
  static GuiLayout currentLayout();
  // The on-screen display over the video window: a notice of request
  // kind 1 to 8 (see COsdWnd), or none.
  void vwPutOsd(int Kind);
  void vwDeleteOsd();
  COsdWnd *osd() { return Osd.get(); }
  // Ends full screen; with CloseAfter the view closes the frame once the
  // full-screen window has gone (the exit command while full screen runs).
  void vwEndMaxScreen(bool CloseAfter);
  bool closeRequested() const { return m_bCloseRequested; }
  // The full-screen patterns: normal, full and zoom.
  static constexpr int MaxPatternNormal = 3, MaxPatternFull = 4, MaxPatternZoom = 5;
  void vwStartMaxScreen(int Pattern);
  CMaxScreenDlg *maxScreen() const { return MaxScreen; }
  // The video window's rectangle in the view, in the current layout.
  static CRect videoWindowRect();
  // The channel caption the deck A strip would show.
  const std::string &channelCaption() const { return ChannelCaption; }

protected:
  BOOL PreCreateWindow(CREATESTRUCT &cs) override;
  int OnCreate(LPCREATESTRUCT lpCreateStruct) override;
  void OnDestroy() override;
  void OnTimer(UINT_PTR nIDEvent) override;
  afx_msg void OnPaint();
  afx_msg BOOL OnEraseBkgnd(CDC *pDC);
  afx_msg void OnSize(UINT nType, int cx, int cy);
  afx_msg BOOL OnMouseWheel(UINT nFlags, short zDelta, CPoint pt);

  afx_msg LRESULT OnIgnored(WPARAM, LPARAM);
  afx_msg LRESULT OnStripTime(WPARAM wParam, LPARAM lParam);
  afx_msg LRESULT OnKavoBroadcast(WPARAM wParam, LPARAM lParam);
  afx_msg LRESULT OnDeckSwitchReady(WPARAM, LPARAM);
  afx_msg LRESULT OnSessionConnectionChanged(WPARAM wParam, LPARAM lParam);
  afx_msg LRESULT OnDisplayMode(WPARAM wParam, LPARAM lParam);

  afx_msg LRESULT OnChannelUpMsg(WPARAM, LPARAM);
  afx_msg LRESULT OnChannelDownMsg(WPARAM, LPARAM);
  afx_msg LRESULT OnTuneKeyMsg(WPARAM wParam, LPARAM);
  afx_msg LRESULT OnTuneListEntryMsg(WPARAM wParam, LPARAM);
  afx_msg LRESULT OnTuneChannel(WPARAM wParam, LPARAM);
  afx_msg LRESULT On3DigitChNum(WPARAM wParam, LPARAM lParam);
  afx_msg LRESULT OnPanelChannel(WPARAM wParam, LPARAM);

  afx_msg void OnChannelUp();
  afx_msg void OnChannelDown();
  afx_msg void OnUpdateChannelStep(CCmdUI *pCmdUI);
  afx_msg void OnChannelKey(UINT nID);
  afx_msg void On3DigitCommitKey();
  afx_msg void On3DigitZeroKey();
  afx_msg void OnPreviousChannel();
  afx_msg void OnInputKey();
  afx_msg void OnSelectInput(UINT nID);
  afx_msg void OnUpdateSelectInput(CCmdUI *pCmdUI);
  afx_msg void OnAudioCycle();
  afx_msg void OnSettingAudioMain();
  afx_msg void OnSettingAudioSub();
  afx_msg void OnSettingAudioMix();
  afx_msg void OnAudioDummy();
  afx_msg void OnUpdateAudioSlot(CCmdUI *pCmdUI);
  afx_msg void OnVolumeUp();
  afx_msg void OnVolDown();
  afx_msg void OnQualitySlot(UINT nID);
  afx_msg void OnUpdateQualitySlot(CCmdUI *pCmdUI);
  afx_msg void OnQualityCycle();
  afx_msg void OnChannelSetting();
  afx_msg void OnSettingQuality();
  afx_msg void OnUpdateSettingDialog(CCmdUI *pCmdUI);
  afx_msg void OnMouseWheelToggle();
  afx_msg void OnUpdateMouseWheelToggle(CCmdUI *pCmdUI);
  afx_msg void OnNotice63503();
  afx_msg void OnStartTV();
  afx_msg void OnMaxscreen();
  afx_msg void OnMaxscreenNormal();
  afx_msg void OnMaxscreenFull();
  afx_msg void OnMaxscreenZoom();
  afx_msg void OnLayoutToggle();
  afx_msg void OnLayoutStandard();
  afx_msg void OnLayoutCompact();
  afx_msg LRESULT OnLayoutMessage(WPARAM wParam, LPARAM lParam);

  afx_msg void OnRec();
  afx_msg void OnUpdateRec(CCmdUI *pCmdUI);
  afx_msg void OnRecStart();
  afx_msg void OnRecStop();
  afx_msg void OnStop();
  afx_msg void OnStopRec();
  afx_msg void OnRecStopNow();
  afx_msg void OnQuickTimer();
  afx_msg void OnRecLengthStep();
  afx_msg LRESULT OnRecControlMsg(WPARAM wParam, LPARAM lParam);
  afx_msg LRESULT OnRecEnd(WPARAM, LPARAM);
  afx_msg LRESULT OnRecElapsed(WPARAM, LPARAM lParam);
  afx_msg LRESULT OnDefTapeChange(WPARAM wParam, LPARAM lParam);
  afx_msg LRESULT OnDeckToggleMsg(WPARAM, LPARAM);
  afx_msg BOOL OnQueryEndSession();
  DECLARE_MESSAGE_MAP()

private:
  void vwRegisterDBClient();
  void vwCloseDBClient();
  void vwAfterCreate();
  void vwStartInitialDeck();
  void vwShowInitialChannel();
  void vwShowRefusal();
  void vwSetDisplayMode(int Mode);
  BOOL vwCreateOsd();
  void vwRefreshOsdFacts();
  static std::shared_ptr<CFont> makeOsdFont(bool Max);
  bool vwCanShowVideo() const;
  bool vwPatternOffered(int Pattern) const;
  void vwEnterPattern(int Pattern);
  void onDisplayModeTimer();
  void vwSelectChannelKey(int Key);
  void stepChannel(bool Up);
  void vwCheckTVAudioMode();
  bool vwIsValidAudioMode(DWORD Mode) const;
  void vwCreateSoundMenu();
  void vwAudioSlot(int Slot);
  void vwStepVolume(bool Up, double Rate);
  void vwShowCurrentChannel();
  HMENU frameMenu() const;
  void armTimer(UINT_PTR Id, UINT Period, UINT_PTR &Member);
  void killTimer(UINT_PTR &Member);
  void placeVideoWindow();

  // Recording steps run from the view's timers.
  void onRecRequestTimer();
  void onWaitManagerTimer();
  void onRecEndWatch();
  void onRecStopWatch();
  void vwRefreshRecLength();
  void vwPlaySlip(UINT DelayMs);
  HRESULT vwReleaseVCGraph();
  HWND managerWindow();
  void postPlannedEnd();
  void showRecEndCode(DWORD Code);
  void vwShowRecRequestMark();
  void vwShowRecStopMark();
  void vwHideOsdMark();
  void setRecLook(bool On);
  void vwDeckASwitch();
  CVideoAreaWnd Video;
  OsdFacts OsdState;
  std::unique_ptr<COsdWnd> Osd;
  std::shared_ptr<CFont> OsdFont;
  // Capsules dropped on the picture, on models that show TV while they
  // record.
  std::unique_ptr<CCapsuleDropTarget> CapsuleDrop;
  // The full-screen window while it runs, and its display's facts.
  CMaxScreenDlg *MaxScreen = nullptr;
  OsdFacts MaxOsdState;
  int m_nMaxPattern = 0;
  int m_nMaxCycle = 0;
  UINT_PTR m_nDisplayModeTimer = 0;
  ThreeDigitEntry Digits;
  std::string ChannelCaption;
  std::string StripTitle;
  int DisplayMode = 0;

  // The view's own words.
  bool m_bStartDone = false;
  bool m_bTVLocked = false;
  bool m_bSuspended = false;
  bool m_bDeckSwitchReady = true;
  bool m_bInputSelected = false;
  bool m_bSettingsOpen = false;
  bool m_bCloseRequested = false;
  bool m_bVideoSizing = false;
  DWORD m_dwLastLayoutTick = 0;
  DWORD m_nAppliedAudioMode = 0;

  // Timer ids, 0 while not armed.
  UINT_PTR m_nAudioModeTimer = 0;
  UINT_PTR m_n3DigitTimer = 0;
  UINT_PTR m_nKeepAwakeTimer = 0;
  UINT_PTR m_nRecordableTimer = 0;
  UINT_PTR m_nFilmTimer = 0;
  UINT_PTR m_nRecEndTimer = 0;
  UINT_PTR m_nRecStopTimer = 0;
  UINT_PTR m_nRecReqTimer = 0;
  UINT_PTR m_nWaitRMTimer = 0;
  UINT_PTR m_nFullScreenChannelTimer = 0;
  UINT_PTR m_nPosTimer = 0;
  UINT_PTR m_nRecLenTimer = 0;
  UINT_PTR m_nSlipTimer = 0;
  int m_nRMReady = 0;

  RecGui Gui;

  // The sound menu's slots and their captions, the quality menu's slots.
  SoundSlots AudioSlots;
  std::array<std::string, 4> AudioCaptions;
  std::array<QualitySlot, 3> QualitySlots;
};

} // namespace tvdeck
