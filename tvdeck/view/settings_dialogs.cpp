// The capture component's settings dialogs opened from the viewer: the
// channel settings (after which the channel list is read again and TV is
// rebuilt on the channel it showed) and the picture settings.
#include "tvdeck/view/child_view.h"

#include "tvdeck/app/rerar_app.h"
#include "tvdeck/view/view_ids.h"

namespace tvdeck {

// The deck A strip names the channel deck A shows.
void CChildView::vwShowCurrentChannel() {
  CRerarApp &App = theDeck();
  const int Index = App.m_ChannelSelector.IndexOf(uint16_t(App.m_dwChannel));
  App.m_strLastChannel = App.m_ChannelSelector.GetChannelCaption(Index);
  ChannelCaption = App.m_strLastChannel;
  StripTitle.clear();
  Invalidate();
}

void CChildView::OnUpdateSettingDialog(CCmdUI *pCmdUI) { pCmdUI->Enable(vwIsTVOperable()); }

void CChildView::OnChannelSetting() {
  CRerarApp &App = theDeck();
  if (App.m_nDeck == 0)
    vwShowChannel(false, -1);
  m_bSettingsOpen = true;
  if (IQvxlTVTuner *Tuner = App.capgraph().tvTuner()) {
    App.m_bSettingsOpen = true;
    const HRESULT Result = Tuner->ChannelConfig(App.m_hGraphOwner);
    App.m_bSettingsOpen = false;
    App.apTrace("ChannelConfig() 0x%08x\n", unsigned(Result));
    Video.Invalidate();
  }
  m_bSettingsOpen = false;
  App.m_ChannelSelector.Reload();
  App.m_ChannelSelector.SetCurrentKey(uint16_t(App.m_dwChannel));
  if (App.m_bRecording || App.m_bRsvSoon || App.m_bRsvStarting || App.m_bRsvRecording)
    return;
  // The dialog may have changed the component's tuning: TV is built again
  // and brought back to what it showed.
  const DWORD Channel = App.m_dwChannel;
  const bool Input = m_bInputSelected;
  if (App.m_nDeck == 0) {
    vwExitTV();
    vwStandardStartTV();
  }
  vwTuneChannel(Channel);
  m_bInputSelected = Input;
  vwShowCurrentChannel();
}

void CChildView::OnSettingQuality() {
  CRerarApp &App = theDeck();
  App.apTrace("★CChildView::OnSettingQuality()\n");
  IQvxlTVTuner *Tuner = App.capgraph().tvTuner();
  if (!Tuner)
    return;
  const bool TimerRecording = App.m_bRsvSoon || App.m_bRsvStarting || App.m_bRsvRecording;
  if (App.m_nDeck == 0 && !TimerRecording)
    vwShowChannel(false, -1);
  m_bSettingsOpen = true;
  App.m_bSettingsOpen = true;
  const HRESULT Result = Tuner->VideoProcAmpConfig(App.m_hGraphOwner);
  App.m_bSettingsOpen = false;
  App.apTrace("VideoProcAmpConfig() 0x%08x\n", unsigned(Result));
  Video.Invalidate();
  m_bSettingsOpen = false;
  if (!TimerRecording)
    vwShowCurrentChannel();
}

} // namespace tvdeck
