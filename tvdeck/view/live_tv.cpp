// Deck A's live TV: building the capture component's TV graph for the view,
// starting the preview in the video window, tearing it down.
#include "tvdeck/view/child_view.h"

#include "tvdeck/app/rerar_app.h"
#include "tvdeck/view/view_ids.h"

namespace tvdeck {

namespace {
constexpr UINT AudioModeCheckMs = 1000;
constexpr UINT FilmRefreshMs = 1000;
} // namespace

HRESULT CChildView::CreateTVGraph(HWND Owner) {
  CRerarApp &App = theDeck();
  App.apTrace("★CChildView::CreateTVGraph()\n");
  for (;;) {
    vwExitTV();
    IQvxlTVTuner *Tuner = App.capgraph().tvTuner();
    if (!Tuner)
      return E_FAIL;
    HWND Holder = nullptr;
    const HRESULT Result = Tuner->InitGraph(Owner, CAPGRAPH_CLIENT_VIEWER, &Holder);
    if (FAILED(Result) && !Holder)
      return Result;
    if (FAILED(Result)) {
      // Another window holds the graph: release its claim and build ours.
      App.m_hGraphOwner = Holder;
      const HRESULT Released = Tuner->ExitGraph(Holder);
      if (FAILED(Released))
        return Released;
      App.m_hGraphOwner = Owner;
      continue;
    }
    App.m_nTVAudioMode = vwMapTVAudioMode(App.m_nTVAudioMode);
    const HRESULT Sound = Tuner->SetTVAudioMode(App.m_nTVAudioMode);
    App.apTrace("TV audio mode 0x%02x\n", unsigned(App.m_nTVAudioMode));
    vwSaveTVAudioMode(App.m_nTVAudioMode);
    armTimer(TimerAudioMode, AudioModeCheckMs, m_nAudioModeTimer);
    return Sound;
  }
}

HRESULT CChildView::vwStartTV(HWND VideoWnd, HWND Owner, RECT Rect) {
  CRerarApp &App = theDeck();
  App.apTrace("★CChildView::vwStartTV()\n");
  IQvxlTVTuner *Tuner = App.capgraph().tvTuner();
  if (!Tuner)
    return E_FAIL;
  App.m_bTVStarted = true;
  // In a window the picture's ragged edges go outside it; full screen
  // brings its own rectangle.
  if (!App.m_bFullScreen)
    Rect = App.apGetVideoRect(Rect, App.m_bCompact);
  DWORD Channel = 0;
  if (!App.m_bRecording) {
    const HRESULT Got = Tuner->GetTVChannel(&Channel);
    if (FAILED(Got))
      return Got;
    if (!App.apIsCurrentChAvailable(Channel)) {
      App.apTrace("apIsCurrentChAvailable(%d) 0\n", int(Channel));
      App.apMessageBox(IdsChannelUnavailable, 0);
      return S_OK;
    }
  }
  App.m_dwChannel = Channel;
  const HRESULT Started = Tuner->StartPreview(VideoWnd, Rect.left, Rect.top, Rect.right, Rect.bottom, DWORD(reinterpret_cast<uintptr_t>(Owner)));
  App.apTrace("StartPreview() 0x%08x\n", unsigned(Started));
  if (FAILED(Started))
    return Started;
  Video.Invalidate();
  if (!App.m_bFullScreen)
    Tuner->SetVideoPosition(VideoWnd, Rect.left, Rect.top, Rect.right, Rect.bottom, DWORD(reinterpret_cast<uintptr_t>(Owner)));
  if (!vwTuneChannel(App.m_dwChannel))
    return E_FAIL;
  vwShowChannel(true, App.m_ChannelSelector.IndexOf(uint16_t(App.m_dwChannel)));
  if (App.m_bRetuneChannel) {
    if (!App.apIsCurrentChAvailable(App.m_dwChannel)) {
      App.apMessageBox(IdsChannelUnavailable, 0);
      return E_FAIL;
    }
    if (!vwTuneChannel(App.m_dwChannel))
      return E_FAIL;
    vwShowChannel(true, App.m_ChannelSelector.IndexOf(uint16_t(App.m_dwChannel)));
    armTimer(TimerFilmRefresh, FilmRefreshMs, m_nFilmTimer);
    App.m_bRetuneChannel = false;
  }
  armTimer(TimerFilmRefresh, FilmRefreshMs, m_nFilmTimer);
  return Started;
}

HRESULT CChildView::vwExitTV() {
  CRerarApp &App = theDeck();
  App.apTrace("★CChildView::vwExitTV()\n");
  IQvxlTVTuner *Tuner = App.capgraph().tvTuner();
  if (!Tuner)
    return S_OK;
  killTimer(m_nAudioModeTimer);
  // A timer recording starts: remember what deck A shows, to come back to
  // it at the end. Deck A locked to the recording shows the recorded
  // channel; the channel shown before is the one the lock kept.
  if (App.m_bRsvStarting && !m_bTVLocked) {
    App.m_dwPrevChannel = App.m_dwChannel;
    DWORD Channel = 0;
    if (SUCCEEDED(Tuner->GetTVChannel(&Channel)))
      App.m_dwChannel = Channel;
    App.m_strLastChannel = App.m_ChannelSelector.GetChannelCaption(App.m_ChannelSelector.IndexOf(uint16_t(Channel)));
  }
  HRESULT Result = Tuner->StopPreview();
  if (FAILED(Result))
    return Result;
  Result = Tuner->ExitGraph(App.m_hGraphOwner);
  if (FAILED(Result))
    return Result;
  App.m_bTVStarted = false;
  return S_OK;
}

HRESULT CChildView::vwStandardStartTV() {
  CRerarApp &App = theDeck();
  HRESULT Result = CreateTVGraph(App.m_hGraphOwner);
  if (SUCCEEDED(Result)) {
    RECT Client{};
    ::GetClientRect(App.m_hVideoParent, &Client);
    Result = vwStartTV(App.m_hVideoParent, App.m_hGraphOwner, Client);
  }
  if (FAILED(Result)) {
    App.m_bPlaying = false;
    vwExitTV();
  }
  return Result;
}

} // namespace tvdeck
