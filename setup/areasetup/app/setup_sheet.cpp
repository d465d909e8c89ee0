/*
 * Shows the scan wizard and connects three parties: the pages pass the user's choices to
 * ScanWizardModel, the model acts through the sheet's host methods, and ScanSession reports back
 * with messages to page 2. After a notification showState redraws buttons, texts and lists from
 * the model, which holds the page number and scan state. Both pages call createExtraButton when
 * they become active, before showState, because that button has to exist to be shown. The wizard
 * ends when the model calls closeWizard, or through Cancel and the close box where the model
 * allows it.
 */
#include "setup/areasetup/app/setup_sheet.h"

#include "setup/areasetup/auto_tune_messages.h"

#include "setup/common/channel_table_writer.h"
#include "setup/common/fine_tune_table.h"
#include "setup/common/table_paths.h"

#include "lookup/qualtab/qualtab.h"
#include "platform/shell/help.h"

#include <vector>

namespace areasetup {

namespace {

constexpr UINT IdsSheetTitle = 4050;
constexpr UINT IdsPage1Title = 4051;
constexpr UINT IdsPage2Title = 4052;
constexpr UINT IdsBandAntenna = 4158;
constexpr UINT IdsBandCable = 4159;
constexpr UINT HelpContext = 5101;
constexpr int IdcHelpButton = 9;
// How long the help viewer gets to close its windows.
constexpr DWORD HelpCloseWaitMs = 5000;
constexpr DWORD HelpClosePollMs = 50;

std::vector<int> selectableRegions() {
  std::vector<int> Regions;
  const int Count = QualtabGetAvailableCountryNum();
  for (int I = 0; I < Count; ++I)
    Regions.push_back(QualtabGetAvailableCountryCode(I));
  return Regions;
}

CString loaded(UINT Id) {
  CString Text;
  Text.LoadString(Id);
  return Text;
}

} // namespace

// ---- Page 1 -------------------------------------------------------------------

BEGIN_MESSAGE_MAP(CAutoScanLocale1, CPropertyPage)
  ON_CBN_SELCHANGE(IdcCountry, &CAutoScanLocale1::OnCountryChange)
  ON_CBN_SELCHANGE(IdcBand, &CAutoScanLocale1::OnBandChange)
  ON_BN_CLICKED(IdcShortcut, &CAutoScanLocale1::OnShortcut)
END_MESSAGE_MAP()

CAutoScanLocale1::CAutoScanLocale1(CTVSetupSheet &Sheet) : CPropertyPage(IddScanPage1, IdsPage1Title), Sheet(Sheet) {
  m_nIDHelp = HelpContext;
}

BOOL CAutoScanLocale1::OnInitDialog() {
  CPropertyPage::OnInitDialog();
  ScanWizardModel &M = Sheet.model();
  // Page 1 lists the countries in the model's order, so a position in the combo box is the index
  // that selectRegion receives.
  for (int Region : M.regions()) {
    char Caption[64] = "";
    QualtabGetCountryName(Caption, Region);
    SendDlgItemMessage(IdcCountry, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(Caption));
  }
  // The order fixes the band numbers: position 0 is antenna and 1 is cable, and selectBand
  // receives that position.
  for (UINT Id : {IdsBandAntenna, IdsBandCable}) {
    CString Band = loaded(Id);
    SendDlgItemMessage(IdcBand, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(Band.GetString()));
  }
  SendDlgItemMessage(IdcCountry, CB_SETCURSEL, static_cast<WPARAM>(M.selectedRegion()));
  SendDlgItemMessage(IdcBand, CB_SETCURSEL, static_cast<WPARAM>(M.selectedBand()));
  return TRUE;
}

BOOL CAutoScanLocale1::OnSetActive() {
  Sheet.createExtraButton();
  Sheet.model().showPage1();
  Sheet.showState();
  return CPropertyPage::OnSetActive();
}

void CAutoScanLocale1::OnCountryChange() {
  Sheet.model().selectRegion(static_cast<int>(SendDlgItemMessage(IdcCountry, CB_GETCURSEL)));
  Sheet.showState();
}

void CAutoScanLocale1::OnBandChange() {
  Sheet.model().selectBand(static_cast<int>(SendDlgItemMessage(IdcBand, CB_GETCURSEL)));
  Sheet.showState();
}

void CAutoScanLocale1::OnShortcut() {
  Sheet.model().tickShortcut(SendDlgItemMessage(IdcShortcut, BM_GETCHECK) == BST_CHECKED);
  Sheet.showState();
}

LRESULT CAutoScanLocale1::OnWizardNext() {
  ScanWizardModel &M = Sheet.model();
  // Reads both lists again so that the model decides on what is on screen. If next() leaves the
  // model on page 1, the -1 keeps the wizard there; 0 lets the sheet move on, so both show the
  // same page.
  M.selectRegion(static_cast<int>(SendDlgItemMessage(IdcCountry, CB_GETCURSEL)));
  M.selectBand(static_cast<int>(SendDlgItemMessage(IdcBand, CB_GETCURSEL)));
  M.next();
  return M.page() == 2 ? 0 : -1;
}

// FALSE refuses the cancel, so Esc cannot get round a Cancel button that the model has disabled.
BOOL CAutoScanLocale1::OnQueryCancel() { return Sheet.model().cancelButton().Enabled; }

// ---- Page 2 -------------------------------------------------------------------

BEGIN_MESSAGE_MAP(CAutoScanLocale2, CPropertyPage)
  ON_MESSAGE(WM_AUTOTUNE_FREQUENCY, &CAutoScanLocale2::OnFrequency)
  ON_MESSAGE(WM_AUTOTUNE_PROGRESS, &CAutoScanLocale2::OnProgress)
  ON_MESSAGE(WM_AUTOTUNE_DONE, &CAutoScanLocale2::OnDone)
  ON_MESSAGE(WM_AUTOTUNE_FAILED, &CAutoScanLocale2::OnFailed)
END_MESSAGE_MAP()

CAutoScanLocale2::CAutoScanLocale2(CTVSetupSheet &Sheet) : CPropertyPage(IddScanPage2, IdsPage2Title), Sheet(Sheet) {
  m_nIDHelp = HelpContext;
}

BOOL CAutoScanLocale2::OnInitDialog() {
  CPropertyPage::OnInitDialog();
  // The model's progress() goes into the bar unscaled, so it has to run from 0 to 100.
  SendDlgItemMessage(IdcProgress, PBM_SETRANGE32, 0, 100);
  SendDlgItemMessage(IdcProgress, PBM_SETPOS, 0);
  return TRUE;
}

BOOL CAutoScanLocale2::OnSetActive() {
  Sheet.createExtraButton();
  Sheet.showState();
  return CPropertyPage::OnSetActive();
}

LRESULT CAutoScanLocale2::OnWizardBack() {
  Sheet.model().back();
  return Sheet.model().page() == 1 ? 0 : -1;
}

// FALSE keeps the sheet open, so Finish never ends the wizard; the model does that through
// closeWizard with its own result.
BOOL CAutoScanLocale2::OnWizardFinish() { return FALSE; }

// Cancel (or Esc) while a scan runs stops it, and after a scan closes the
// wizard, as the extra button does.
BOOL CAutoScanLocale2::OnQueryCancel() {
  ScanWizardModel &M = Sheet.model();
  if (M.scanState() == ScanWizardModel::ScanState::Idle)
    return M.cancelButton().Enabled;
  M.cancel();
  Sheet.showState();
  return FALSE;
}

LRESULT CAutoScanLocale2::OnFrequency(WPARAM W, LPARAM) {
  Sheet.model().onFrequency(W);
  Sheet.showState();
  return 0;
}

LRESULT CAutoScanLocale2::OnProgress(WPARAM W, LPARAM) {
  Sheet.model().onProgress(W);
  Sheet.showState();
  return 0;
}

LRESULT CAutoScanLocale2::OnDone(WPARAM, LPARAM) {
  Sheet.model().onDone();
  Sheet.showState();
  return 0;
}

LRESULT CAutoScanLocale2::OnFailed(WPARAM W, LPARAM) {
  Sheet.model().onFailed(W);
  Sheet.showState();
  return 0;
}

// ---- The sheet ------------------------------------------------------------------

BEGIN_MESSAGE_MAP(CTVSetupSheet, CPropertySheet)
  ON_WM_SYSCOMMAND()
END_MESSAGE_MAP()

CTVSetupSheet::CTVSetupSheet(bool FirstSetup)
    : CPropertySheet(IdsSheetTitle), FirstSetup(FirstSetup), Page1(*this), Page2(*this) {
  // The model comes first because the session asks it for the old region. Pages are added before
  // DoModal creates the sheet, and both hold a reference to this sheet.
  Model = std::make_unique<ScanWizardModel>(FirstSetup, selectableRegions(), *this);
  Session = std::make_unique<ScanSession>(Model->oldRegion(), *this);
  AddPage(&Page1);
  AddPage(&Page2);
  SetWizardMode();
}

CTVSetupSheet::~CTVSetupSheet() {
  // A scan still running when the sheet goes is stopped before its parts.
  Session.reset();
}

INT_PTR CTVSetupSheet::Run() { return DoModal(); }

void CTVSetupSheet::PreSubclassWindow() {
  CPropertySheet::PreSubclassWindow();
  // FALSE returns this window's own copy of the system menu, so only this window loses Close.
  // showState puts it back once the model allows leaving.
  if (FirstSetup)
    if (HMENU System = ::GetSystemMenu(m_hWnd, FALSE))
      ::DeleteMenu(System, SC_CLOSE, MF_BYCOMMAND);
  // Resolving also stores the default when none is registered.
  ChannelTablePath = areatables::ChannelDbPath();
  if (HWND Ok = ::GetDlgItem(m_hWnd, IDOK))
    ::SetFocus(Ok);
  ::SetWindowPos(m_hWnd, FirstSetup ? HWND_TOPMOST : HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
}

// The extra button takes the Next button's place; Back and Next move left
// by the gap between Next and Cancel.
void CTVSetupSheet::createExtraButton() {
  // ButtonPending is cleared only after both buttons are found, so a call that comes too early
  // changes nothing and the next page activation tries again. Later calls return here, or the
  // buttons would shift twice.
  if (!ButtonPending || !m_hWnd)
    return;
  HWND Cancel = ::GetDlgItem(m_hWnd, IDCANCEL);
  HWND Next = ::GetDlgItem(m_hWnd, ID_WIZNEXT);
  if (!Cancel || !Next)
    return;
  ButtonPending = false;
  RECT CancelRect, NextRect;
  ::GetWindowRect(Cancel, &CancelRect);
  ::GetWindowRect(Next, &NextRect);
  // The distance between left edges, not the free space. With Next at 300 and Cancel at 385 it is
  // 85: Back goes from 225 to 140, Next to 215, and the extra button gets 300.
  const int Shift = CancelRect.left - NextRect.left;
  // Copied before the loop moves Next, then turned from screen into client coordinates, which
  // child windows use; the 2 counts the rectangle's two corners.
  RECT Place = NextRect;
  ::MapWindowPoints(nullptr, m_hWnd, reinterpret_cast<POINT *>(&Place), 2);
  for (HWND Button : {::GetDlgItem(m_hWnd, ID_WIZBACK), Next}) {
    if (!Button)
      continue;
    RECT R;
    ::GetWindowRect(Button, &R);
    ::MapWindowPoints(nullptr, m_hWnd, reinterpret_cast<POINT *>(&R), 2);
    ::SetWindowPos(Button, nullptr, R.left - Shift, R.top, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
  }
  CString Text = loaded(TextShortcut);
  HWND Extra = ::CreateWindowEx(0, "Button", Text.GetString(), WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_PUSHBUTTON,
                                Place.left, Place.top, Place.right - Place.left, Place.bottom - Place.top, m_hWnd,
                                reinterpret_cast<HMENU>(static_cast<INT_PTR>(IdcExtraButton)),
                                AfxGetInstanceHandle(), nullptr);
  // A window made with CreateWindowEx starts with the system font, so it takes over the font of
  // Next.
  if (Extra)
    ::SendMessage(Extra, WM_SETFONT, ::SendMessage(Next, WM_GETFONT, 0, 0), FALSE);
}

void CTVSetupSheet::showButton(int Id, const ButtonState &State) {
  HWND Button = ::GetDlgItem(m_hWnd, Id);
  if (!Button)
    return;
  ::EnableWindow(Button, State.Enabled);
  ::ShowWindow(Button, State.Visible ? SW_SHOW : SW_HIDE);
}

void CTVSetupSheet::showState() {
  if (!m_hWnd)
    return;
  const ScanWizardModel &M = *Model;
  // A first set-up that may now be left gets its close box back.
  if (FirstSetup && M.closeCommandAllowed() && !CloseRestored) {
    // TRUE discards the edited menu copy, which brings Close back; the flag keeps later calls from
    // resetting the menu again.
    CloseRestored = true;
    ::GetSystemMenu(m_hWnd, TRUE);
  }
  showButton(ID_WIZBACK, M.backButton());
  showButton(ID_WIZNEXT, M.nextButton());
  showButton(IDCANCEL, M.cancelButton());
  // Help is the sheet's to show (when a page offers help); the model only hides it.
  if (!M.helpButton().Visible)
    if (HWND Help = ::GetDlgItem(m_hWnd, IdcHelpButton))
      ::ShowWindow(Help, SW_HIDE);
  showButton(IdcExtraButton, M.extra());
  ::SetDlgItemText(m_hWnd, IdcExtraButton, loaded(M.extraText()).GetString());

  // A page has no window until it is first shown, so its controls are touched only when the handle
  // exists.
  if (Page1.m_hWnd) {
    Page1.SendDlgItemMessage(IdcCountry, CB_SETCURSEL, static_cast<WPARAM>(M.selectedRegion()));
    Page1.SendDlgItemMessage(IdcBand, CB_SETCURSEL, static_cast<WPARAM>(M.selectedBand()));
    if (CWnd *Box = Page1.GetDlgItem(IdcShortcut))
      Box->EnableWindow(M.shortcutEnabled());
  }
  if (Page2.m_hWnd && M.page() == 2) {
    Page2.SendDlgItemMessage(IdcProgress, PBM_SETPOS, static_cast<WPARAM>(M.progress()));
    CString Status = loaded(M.statusText());
    if (M.statusText() == TextScanning) {
      // The scanning text is a format for the frequency in MHz. It is copied first, since Status
      // cannot be both the format and the target.
      CString Format = Status;
      Status.Format(Format.GetString(), M.statusMHz());
    }
    Page2.SetDlgItemText(IdcStatus, Status.GetString());
  }
}

BOOL CTVSetupSheet::OnCommand(WPARAM wParam, LPARAM lParam) {
  if (LOWORD(wParam) == IdcExtraButton && HIWORD(wParam) == BN_CLICKED) {
    Model->extraButton();
    // The click may have closed the wizard through closeWizard, so the window is checked before
    // anything is shown.
    if (m_hWnd)
      showState();
    return TRUE;
  }
  return CPropertySheet::OnCommand(wParam, lParam);
}

// Windows uses the low four bits of nID itself, so they are masked before comparing. Index 1 is
// page 2, where stopping goes through Cancel or the extra button.
void CTVSetupSheet::OnSysCommand(UINT nID, LPARAM lParam) {
  // No closing from the title bar on the scan page, nor during a first
  // set-up that may not be left yet.
  if ((nID & 0xFFF0) == SC_CLOSE && (!Model->closeCommandAllowed() || GetActiveIndex() == 1))
    return;
  CPropertySheet::OnSysCommand(nID, lParam);
}

void CTVSetupSheet::OnDestroy() {
  CPropertySheet::OnDestroy();
  HWND Viewer = ::HtmlHelp(nullptr, AfxGetApp() ? AfxGetApp()->m_pszHelpFilePath : nullptr, HH_CLOSE_ALL, 0);
  // Waits at most 100 rounds of 50 ms, ending as soon as the viewer's window is gone.
  for (DWORD Waited = 0; Viewer && ::IsWindow(Viewer) && Waited < HelpCloseWaitMs; Waited += HelpClosePollMs)
    Sleep(HelpClosePollMs);
}

HWND CTVSetupSheet::page2Window() const { return Page2.m_hWnd; }

// ---- What the model asks of the sheet ------------------------------------------------

void CTVSetupSheet::startScan() { Session->start(page2Window(), Model->newRegion()); }

void CTVSetupSheet::stopScanThread() { Session->stopThread(); }

void CTVSetupSheet::tuneFirstChannel(uint32_t Channel, int Band) { Session->tuneFirstChannel(Channel, Band); }

void CTVSetupSheet::endCaptureSession() { Session->end(page2Window()); }

void CTVSetupSheet::writeFineTuneTable(int Region, int Band, const areatables::FoundChannels &Found) {
  areatables::WriteFineTuneTable(Region, Band, Found);
}

void CTVSetupSheet::writeChannelTable(int Region, int Band, const areatables::FoundChannels &Found) {
  if (ChannelTablePath.empty())
    ChannelTablePath = areatables::ChannelDbPath();
  areatables::WriteScanChannelTable(Region, Band, Found, ChannelTablePath, areatables::suiteChannelComment());
}

void CTVSetupSheet::copyFineTuneTable(int OldRegion, int NewRegion, int Band) {
  areatables::CopyFineTuneTable(OldRegion, NewRegion, Band);
}

void CTVSetupSheet::closeWizard(int Result) { EndDialog(Result); }

// Touches no control, because it runs on the scan thread and the windows belong to another; the
// display follows from the messages posted to page 2.
HRESULT CTVSetupSheet::addFoundChannel(ULONG Hz, bool NoChannel) { return Model->addFoundChannel(Hz, NoChannel); }

} // namespace areasetup
