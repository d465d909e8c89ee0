/*
 * Runs the volume pop-up from creation to its own deletion. Slider and mute actions go straight to
 * the mixer, and the mixer's change messages bring showMixer back to redraw both controls. Slider
 * positions count downwards from the top, so each conversion between position and volume subtracts
 * from MaxVolume. A polling timer compares the tick count with a deadline that slider movement
 * renews, and closing ends in PostNcDestroy.
 */
#include "tvdeck/view/volume_dlg.h"

#include "platform/comctl/comctl.h"

namespace tvdeck {

namespace {
constexpr UINT CheckMs = 500;
constexpr DWORD OpenMs = 2000, AfterSlideMs = 1000;
constexpr UINT MixerLineChange = 0x3D0, MixerControlChange = 0x3D1;
} // namespace

BEGIN_MESSAGE_MAP(CVolumeDlg, CDialog)
ON_WM_NCHITTEST()
ON_WM_VSCROLL()
ON_WM_TIMER()
ON_BN_CLICKED(CVolumeDlg::IdcMute, &CVolumeDlg::OnMuteClicked)
ON_MESSAGE(MixerControlChange, &CVolumeDlg::OnMixerControlChange)
ON_MESSAGE(MixerLineChange, &CVolumeDlg::OnMixerLineChange)
END_MESSAGE_MAP()

CVolumeDlg::CVolumeDlg(IQvxlMixer *Mixer) : CDialog(TemplateId), Mixer(Mixer) {}

BOOL CVolumeDlg::CreateAt(POINT At) {
  // Stored before Create, because OnInitDialog runs inside that call and places the window from
  // it.
  m_ptPos = At;
  return Create(TemplateId, nullptr);
}

int CVolumeDlg::topFor(int Y, int Height, int Screen) {
  // The left-hand comparison is against the pop-up's bottom edge. On a 768 pixel screen with
  // height 200, Y 300 gives top 225, while Y 700 would end at 825 and gives 528 instead.
  if (Screen < Height / 2 + Y + 25)
    return Screen - Height - 40;
  return Y - Height / 2 + 25;
}

BOOL CVolumeDlg::OnInitDialog() {
  CDialog::OnInitDialog();
  CRect Desktop, Client;
  ::GetClientRect(::GetDesktopWindow(), &Desktop);
  GetClientRect(&Client);
  const int Top = topFor(m_ptPos.y, Client.Height(), Desktop.Height());
  ::SetWindowPos(GetSafeHwnd(), HWND_TOP, m_ptPos.x, Top, 0, 0, SWP_NOSIZE);
  SendDlgItemMessage(IdcVolume, TBM_SETRANGEMIN, FALSE, 0);
  SendDlgItemMessage(IdcVolume, TBM_SETRANGEMAX, FALSE, MaxVolume);
  showMixer();
  m_nTimer = SetTimer(CloseTimer, CheckMs);
  m_dwCloseTick = GetTickCount() + OpenMs;
  return TRUE;
}

void CVolumeDlg::showMixer() {
  SendDlgItemMessage(IdcVolume, TBM_SETPOS, TRUE, MaxVolume - GetVolume());
  CheckDlgButton(IdcMute, GetMute() ? BST_CHECKED : BST_UNCHECKED);
}

LRESULT CVolumeDlg::OnNcHitTest(CPoint Point) {
  const LRESULT Hit = CDialog::OnNcHitTest(Point);
  // Reporting the client area as caption lets the platform do the dragging; the slider and the
  // mute box are windows with hit tests of their own.
  return Hit == HTCLIENT ? HTCAPTION : Hit;
}

void CVolumeDlg::OnVScroll(UINT Code, UINT Pos, CScrollBar *Bar) {
  CWnd *Slider = GetDlgItem(IdcVolume);
  const bool FromSlider = Slider && Bar && Bar->GetSafeHwnd() == Slider->GetSafeHwnd();
  if (!FromSlider) {
    CDialog::OnVScroll(Code, Pos, Bar);
    return;
  }
  switch (Code) {
  case TB_THUMBTRACK:
    SetVolume(MaxVolume - int(Pos));
    TrackedPos = int(Pos);
    break;
  case TB_ENDTRACK:
    // Puts the thumb back where the drag last had it, since a mixer message during the drag may
    // have moved it through showMixer.
    SendDlgItemMessage(IdcVolume, TBM_SETPOS, TRUE, TrackedPos);
    break;
  case TB_LINEUP:
  case TB_LINEDOWN:
  case TB_PAGEUP:
  case TB_PAGEDOWN:
    // Pos carries a position only for the thumb codes, so here the slider itself is asked.
    TrackedPos = int(SendDlgItemMessage(IdcVolume, TBM_GETPOS, 0, 0));
    break;
  default:
    break;
  }
  closeAfter(AfterSlideMs);
  CDialog::OnVScroll(Code, Pos, Bar);
}

BOOL CVolumeDlg::OnNotify(WPARAM wParam, LPARAM lParam, LRESULT *pResult) {
  const NMHDR *Header = reinterpret_cast<const NMHDR *>(lParam);
  // Covers clicks beside the thumb, for which OnVScroll records the position but sets no volume.
  if (Header && Header->idFrom == UINT_PTR(IdcVolume) && Header->code == UINT(NM_RELEASEDCAPTURE))
    SetVolume(MaxVolume - int(SendDlgItemMessage(IdcVolume, TBM_GETPOS, 0, 0)));
  return CDialog::OnNotify(wParam, lParam, pResult);
}

void CVolumeDlg::OnMuteClicked() { putMute(IsDlgButtonChecked(IdcMute) == BST_CHECKED); }

LRESULT CVolumeDlg::OnMixerControlChange(WPARAM, LPARAM) {
  showMixer();
  return 0;
}

LRESULT CVolumeDlg::OnMixerLineChange(WPARAM, LPARAM) { return 0; }

void CVolumeDlg::closeAfter(DWORD Ms) { m_dwCloseTick = GetTickCount() + Ms; }

void CVolumeDlg::OnTimer(UINT_PTR Id) {
  if (Id == m_nTimer && m_nTimer && GetTickCount() > m_dwCloseTick) {
    // The timer is stopped and its id cleared first, so that WM_CLOSE is posted just once.
    KillTimer(m_nTimer);
    m_nTimer = 0;
    PostMessage(WM_CLOSE);
  }
  CDialog::OnTimer(Id);
}

// A modeless dialog must be destroyed: the base class's EndDialog would merely hide it.
void CVolumeDlg::OnOK() { DestroyWindow(); }

void CVolumeDlg::OnCancel() { DestroyWindow(); }

void CVolumeDlg::PostNcDestroy() {
  CDialog::PostNcDestroy();
  // The object must therefore come from new, and nothing may use it after this line.
  delete this;
}

} // namespace tvdeck
