/*
 * Connects the picture dialog's controls to VideoConfigModel, which holds the slider states and
 * does the work behind each action. Opening starts the model and then fills the controls from it;
 * user actions go to the model, and the sliders are redrawn after an input change or a successful
 * reset. Child controls are subclassed so that shortcut keys reach the accelerator table while any
 * of them has the focus.
 */
#include "setup/tunerprefs/video_config_dlg.h"

#include "setup/tunerprefs/help.h"
#include "setup/tunerprefs/resource_ids.h"

#include "platform/comctl/comctl.h"

namespace tunerprefs {

namespace {

// Indexed by VideoConfigModel::Slider, so both orders must agree.
constexpr int SliderIds[] = {IdcBrightness, IdcContrast, IdcHue, IdcSaturation};
// Indexed by command ID minus IdmFocusInput; keep it in step with the IDs in the message map's
// range.
constexpr int FocusTargets[] = {IdcVideoInput, IdcBrightness, IdcContrast, IdcHue, IdcSaturation};
constexpr const char *ChainedProc = "TunerPrefsChainedProc";
constexpr const char *OwnerTable = "TunerPrefsAccelerators";

} // namespace

BEGIN_MESSAGE_MAP(VideoConfigDialog, CDialog)
  ON_CBN_SELCHANGE(IdcVideoInput, &VideoConfigDialog::OnInputChange)
  ON_BN_CLICKED(IdcDefault, &VideoConfigDialog::OnDefault)
  ON_WM_HSCROLL()
  ON_COMMAND_RANGE(IdmFocusInput, IdmFocusSaturation, &VideoConfigDialog::OnFocusCommand)
  ON_WM_HELPINFO()
END_MESSAGE_MAP()

VideoConfigDialog::VideoConfigDialog(TunerPrefsApp &App, CWnd *Parent)
    : CDialog(IddVideoConfig, Parent), Model(App) {
  m_nIDHelp = HelpVideo;
  Accelerators = LoadAccelerators(AfxGetResourceHandle(), MAKEINTRESOURCE(IdrVideoAccelerators));
}

BOOL VideoConfigDialog::OnInitDialog() {
  CDialog::OnInitDialog();
  // Has to precede the filling below, which reads the model's items, selection and sliders.
  Model.start();
  SendDlgItemMessage(IdcVideoInput, CB_RESETCONTENT);
  for (const std::string &Item : Model.inputItems())
    SendDlgItemMessage(IdcVideoInput, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(Item.c_str()));
  SendDlgItemMessage(IdcVideoInput, CB_SETCURSEL, WPARAM(Model.inputSelected()));
  showSliders();
  routeKeysThroughAccelerators();
  if (CWnd *Ok = GetDlgItem(IDOK))
    GotoDlgCtrl(Ok);
  ::SetWindowPos(m_hWnd, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
  // FALSE keeps the focus just given to OK; TRUE would let the dialog manager set its own.
  return FALSE;
}

// The modal loop hands keys to the focused control; each control first
// offers them to the dialog's accelerator table.
void VideoConfigDialog::routeKeysThroughAccelerators() {
  if (!Accelerators)
    return;
  for (HWND Child = ::GetWindow(m_hWnd, GW_CHILD); Child; Child = ::GetWindow(Child, GW_HWNDNEXT)) {
    const LONG_PTR Old = ::SetWindowLongPtr(Child, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&controlProc));
    ::SetProp(Child, ChainedProc, reinterpret_cast<HANDLE>(Old));
    ::SetProp(Child, OwnerTable, reinterpret_cast<HANDLE>(Accelerators));
  }
}

LRESULT CALLBACK VideoConfigDialog::controlProc(HWND Control, UINT Message, WPARAM W, LPARAM L) {
  // Fetched before WM_NCDESTROY removes the property, because the last line still needs it.
  const auto Chained = reinterpret_cast<WNDPROC>(::GetProp(Control, ChainedProc));
  if (Message == WM_KEYDOWN || Message == WM_SYSKEYDOWN) {
    // TranslateAccelerator expects a MSG, so one is rebuilt from the arguments. A match sends the
    // command to the parent dialog, and the control never sees the key.
    MSG M{};
    M.hwnd = Control;
    M.message = Message;
    M.wParam = W;
    M.lParam = L;
    if (::TranslateAccelerator(::GetParent(Control), static_cast<HACCEL>(::GetProp(Control, OwnerTable)), &M))
      return 0;
  }
  if (Message == WM_NCDESTROY) {
    ::SetWindowLongPtr(Control, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(Chained));
    ::RemoveProp(Control, ChainedProc);
    ::RemoveProp(Control, OwnerTable);
  }
  return ::CallWindowProc(Chained, Control, Message, W, L);
}

void VideoConfigDialog::showSliders() {
  for (int I = 0; I < VideoConfigModel::SliderCount; ++I) {
    const SliderState &S = Model.slider(VideoConfigModel::Slider(I));
    // Without a range the control keeps its present limits and just the position is set.
    if (S.Ranged) {
      SendDlgItemMessage(SliderIds[I], TBM_SETRANGEMIN, FALSE, S.Min);
      SendDlgItemMessage(SliderIds[I], TBM_SETRANGEMAX, TRUE, S.Max);
      SendDlgItemMessage(SliderIds[I], TBM_SETPAGESIZE, 0, S.Page);
      SendDlgItemMessage(SliderIds[I], TBM_SETTICFREQ, WPARAM(S.Tick));
    }
    SendDlgItemMessage(SliderIds[I], TBM_SETPOS, TRUE, S.Pos);
  }
}

void VideoConfigDialog::OnInputChange() {
  Model.selectInput(int(SendDlgItemMessage(IdcVideoInput, CB_GETCURSEL)));
  showSliders();
}

void VideoConfigDialog::OnDefault() {
  if (SUCCEEDED(Model.restoreDefaults()))
    showSliders();
}

void VideoConfigDialog::OnHScroll(UINT, UINT, CScrollBar *Bar) {
  if (!Bar)
    return;
  const int Id = ::GetDlgCtrlID(Bar->GetSafeHwnd());
  const VideoConfigModel::Slider Which = VideoConfigModel::sliderOf(Id);
  // SliderCount stands for "not one of the sliders".
  if (Which == VideoConfigModel::SliderCount)
    return;
  // The position is asked of the control, since the scroll message carries it for thumb movements
  // only.
  Model.sliderMoved(Which, int(SendDlgItemMessage(Id, TBM_GETPOS)));
}

void VideoConfigDialog::OnFocusCommand(UINT Id) {
  if (CWnd *Target = GetDlgItem(FocusTargets[Id - IdmFocusInput]))
    GotoDlgCtrl(Target);
}

void VideoConfigDialog::OnOK() {
  Model.ok();
  // IDOK is what RunVideoConfig compares with to tune instead of restoring the earlier channel.
  EndDialog(IDOK);
}

BOOL VideoConfigDialog::OnHelpInfo(HELPINFO *) {
  showHelp(HelpVideo);
  return TRUE;
}

} // namespace tunerprefs
