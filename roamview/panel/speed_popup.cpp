/*
 * Connects the dialog's slider, wheel, button and timer to the pop-up logic. Handlers pass the
 * input and the current tick count to the logic, which holds the slider value and closing time;
 * wheel and button then copy that value back to the slider. The timer asks the logic whether to
 * close, and the closing window deletes the object, so it must be created with new.
 */
#include "roamview/panel/speed_popup.h"

#include "roamview/res/resource_ids.h"

#include "platform/comctl/comctl.h"

namespace roamview::panel {

BEGIN_MESSAGE_MAP(CSpeedPopup, CDialog)
ON_WM_VSCROLL()
ON_WM_MOUSEWHEEL()
ON_WM_TIMER()
ON_BN_CLICKED(res::SpeedNormal, &CSpeedPopup::OnNormalSpeed)
END_MESSAGE_MAP()

CSpeedPopup::CSpeedPopup(IPlaybackRate &Graph) : CDialog(res::SpeedPopupDialog), Logic(Graph) {}

BOOL CSpeedPopup::CreateAt(POINT At) {
  // Must be set before Create, which runs OnInitDialog and its placing of the window.
  OpenPoint = At;
  return Create(res::SpeedPopupDialog, nullptr);
}

int CSpeedPopup::thumb() { return int(SendDlgItemMessage(res::SpeedSlider, TBM_GETPOS, 0, 0)); }

BOOL CSpeedPopup::OnInitDialog() {
  CDialog::OnInitDialog();
  CRect Desktop, Client;
  ::GetClientRect(::GetDesktopWindow(), &Desktop);
  GetClientRect(&Client);
  const int Top = speedPopupTop(OpenPoint.y, Client.Height(), Desktop.Height());
  ::SetWindowPos(GetSafeHwnd(), HWND_TOP, OpenPoint.x, Top, 0, 0, SWP_NOSIZE);
  // Must precede the slider setup below, which shows the value taken from the graph's rate.
  Logic.open(GetTickCount());
  if (CWnd *Slider = GetDlgItem(res::SpeedSlider)) {
    // The range comes before the position, because a trackbar limits a position to its current
    // range.
    Slider->SendMessage(TBM_SETRANGEMIN, FALSE, SpeedSliderMin);
    Slider->SendMessage(TBM_SETRANGEMAX, FALSE, SpeedSliderMax);
    Slider->SendMessage(TBM_SETPOS, TRUE, Logic.sliderValue());
    // Slider values are the rate times -100, so these marks stand for 2.0, 1.5, 1.0, 0.5 and 0.2.
    for (int Tick : {-200, -150, -100, -50, -20})
      Slider->SendMessage(TBM_SETTIC, 0, Tick);
    Slider->MoveWindow(5, 5, 30, 115);
  }
  if (Tips.Create(this)) {
    Tips.Activate(FALSE);
    CRect Button;
    if (CWnd *Normal = GetDlgItem(res::SpeedNormal)) {
      Normal->GetClientRect(&Button);
      char Tip[128] = {};
      ::LoadString(AfxGetResourceHandle(), res::SpeedNormalTip, Tip, sizeof Tip);
      Tips.AddRectTool(Normal, Tip, &Button, res::SpeedNormal);
    }
    Tips.Activate(TRUE);
  }
  Timer = SetTimer(SpeedTimerId, SpeedTimerPeriod);
  return TRUE;
}

void CSpeedPopup::OnVScroll(UINT Code, UINT Pos, CScrollBar *Bar) {
  CWnd *Slider = GetDlgItem(res::SpeedSlider);
  // Scroll messages that do not come from the speed slider go to the base class untouched.
  if (!Slider || !Bar || Bar->GetSafeHwnd() != Slider->GetSafeHwnd()) {
    CDialog::OnVScroll(Code, Pos, Bar);
    return;
  }
  Logic.scroll(int(Code), thumb(), GetTickCount());
  if (Code == TB_ENDTRACK)
    Slider->Invalidate();
  SetFocus();
  CDialog::OnVScroll(Code, Pos, Bar);
}

BOOL CSpeedPopup::OnMouseWheel(UINT, short Delta, CPoint) {
  CWnd *Slider = GetDlgItem(res::SpeedSlider);
  if (!Slider || !Slider->IsWindowEnabled())
    return TRUE;
  Logic.wheel(Delta, GetTickCount());
  Slider->SendMessage(TBM_SETPOS, TRUE, Logic.sliderValue());
  Slider->Invalidate();
  return TRUE;
}

void CSpeedPopup::OnNormalSpeed() {
  Logic.normalSpeed(GetTickCount());
  SendDlgItemMessage(res::SpeedSlider, TBM_SETPOS, TRUE, Logic.sliderValue());
  Invalidate();
}

void CSpeedPopup::OnTimer(UINT_PTR Id) {
  if (Id == Timer && Timer && Logic.closesAt(GetTickCount())) {
    // The timer stops first so that no later tick posts a second close. Posting instead of closing
    // here keeps the object alive for the base call below.
    KillTimer(Timer);
    Timer = 0;
    PostMessage(WM_CLOSE);
  }
  CDialog::OnTimer(Id);
}

void CSpeedPopup::OnOK() { DestroyWindow(); }

// WM_CLOSE also arrives here. The base version would call EndDialog, which only hides a modeless
// dialog and would leave the object undeleted.
void CSpeedPopup::OnCancel() { DestroyWindow(); }

void CSpeedPopup::PostNcDestroy() {
  CDialog::PostNcDestroy();
  delete this;
}

} // namespace roamview::panel
