/*
 * Shows the speakers' volume and mute in a modeless dialog and writes the user's changes straight
 * to the mixer. The mixer is opened with the dialog's handle, so its change notices come back as
 * messages and refresh the controls through showMixer. User actions also move the closing time,
 * which the timer compares with the clock before it posts WM_CLOSE. Closing ends in PostNcDestroy,
 * which deletes the object, so it must be made with new and not used once its window is gone.
 */
#include "roamview/panel/volume_popup.h"

#include "roamview/panel/speed_popup_logic.h"
#include "roamview/res/resource_ids.h"

#include "platform/comctl/comctl.h"

namespace roamview::panel {

BEGIN_MESSAGE_MAP(CVolumePopup, CDialog)
ON_WM_NCHITTEST()
ON_WM_VSCROLL()
ON_WM_TIMER()
ON_BN_CLICKED(res::VolumeMute, &CVolumePopup::OnMuteClicked)
ON_MESSAGE(MM_MIXM_CONTROL_CHANGE, &CVolumePopup::OnMixerControlChange)
ON_MESSAGE(MM_MIXM_LINE_CHANGE, &CVolumePopup::OnMixerLineChange)
END_MESSAGE_MAP()

CVolumePopup::CVolumePopup() : CDialog(res::VolumePopupDialog) {}

BOOL CVolumePopup::CreateAt(POINT At) {
  // Stored first because Create runs OnInitDialog, which reads it, before returning.
  OpenPoint = At;
  return Create(res::VolumePopupDialog, nullptr);
}

int CVolumePopup::thumb() { return int(SendDlgItemMessage(res::VolumeSlider, TBM_GETPOS, 0, 0)); }

BOOL CVolumePopup::OnInitDialog() {
  CDialog::OnInitDialog();
  CRect Desktop, Client;
  ::GetClientRect(::GetDesktopWindow(), &Desktop);
  GetClientRect(&Client);
  // The same placement rule as the speed pop-up's.
  const int Top = speedPopupTop(OpenPoint.y, Client.Height(), Desktop.Height());
  ::SetWindowPos(GetSafeHwnd(), HWND_TOP, OpenPoint.x, Top, 0, 0, SWP_NOSIZE);
  Mixer = std::make_unique<SpeakerMixer>(GetSafeHwnd());
  SendDlgItemMessage(res::VolumeSlider, TBM_SETRANGEMIN, FALSE, 0);
  SendDlgItemMessage(res::VolumeSlider, TBM_SETRANGEMAX, FALSE, VolumeScale);
  showMixer();
  Timer = SetTimer(VolumeTimerId, VolumeTimerPeriod);
  closeAfter(VolumeOpenClose);
  return TRUE;
}

// The slider's top is 0, so the volume is inverted: 24575 puts the thumb at 8192. Setting the
// position by message sends no scroll message back, so a refresh does not write to the mixer.
void CVolumePopup::showMixer() {
  SendDlgItemMessage(res::VolumeSlider, TBM_SETPOS, TRUE, VolumeScale - Mixer->volume());
  CheckDlgButton(res::VolumeMute, Mixer->muted() ? BST_CHECKED : BST_UNCHECKED);
}

LRESULT CVolumePopup::OnNcHitTest(CPoint Point) {
  const LRESULT Hit = CDialog::OnNcHitTest(Point);
  return Hit == HTCLIENT ? HTCAPTION : Hit;
}

void CVolumePopup::OnVScroll(UINT Code, UINT Pos, CScrollBar *Bar) {
  CWnd *Slider = GetDlgItem(res::VolumeSlider);
  if (!Slider || !Bar || Bar->GetSafeHwnd() != Slider->GetSafeHwnd()) {
    CDialog::OnVScroll(Code, Pos, Bar);
    return;
  }
  switch (Code) {
  case TB_LINEUP:
  case TB_LINEDOWN:
  case TB_PAGEUP:
  case TB_PAGEDOWN:
    // Pos carries no position for these codes, so the slider is asked.
    TrackedPos = thumb();
    Mixer->setVolume(VolumeScale - TrackedPos);
    break;
  case TB_THUMBTRACK:
    TrackedPos = int(Pos);
    Mixer->setVolume(VolumeScale - TrackedPos);
    break;
  case TB_ENDTRACK:
    SendDlgItemMessage(res::VolumeSlider, TBM_SETPOS, TRUE, TrackedPos);
    break;
  default:
    break;
  }
  closeAfter(VolumeSlideClose);
  CDialog::OnVScroll(Code, Pos, Bar);
}

void CVolumePopup::OnMuteClicked() {
  Mixer->setMute(IsDlgButtonChecked(res::VolumeMute) == BST_CHECKED);
  closeAfter(VolumeMuteClose);
}

LRESULT CVolumePopup::OnMixerControlChange(WPARAM, LPARAM) {
  showMixer();
  return 0;
}

LRESULT CVolumePopup::OnMixerLineChange(WPARAM, LPARAM) { return 0; }

void CVolumePopup::OnTimer(UINT_PTR Id) {
  // The signed difference stays right when the tick count wraps. It must exceed 0, so the exact
  // closing time is still too early.
  if (Id == Timer && Timer && int32_t(GetTickCount() - CloseAt) > 0) {
    KillTimer(Timer);
    Timer = 0;
    // Posted, not destroyed at once, because the object is still used below.
    PostMessage(WM_CLOSE);
  }
  CDialog::OnTimer(Id);
}

// The base class would call EndDialog, which does not destroy a modeless dialog.
void CVolumePopup::OnOK() { DestroyWindow(); }

void CVolumePopup::OnCancel() { DestroyWindow(); }

void CVolumePopup::PostNcDestroy() {
  Mixer.reset();
  CDialog::PostNcDestroy();
  delete this;
}

} // namespace roamview::panel
