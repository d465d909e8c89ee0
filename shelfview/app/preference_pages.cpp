/*
 * Lets the user pick one of three standard recording qualities and move drive letters between an
 * available and a used list. Each page fills its controls from CTapeApi in OnInitDialog, and the
 * click handlers change only the controls and the sheet's modified mark. OnApply then reads the
 * controls back and passes the result to the API. Without an API the pages still open, but
 * applying stores nothing.
 */
#include "shelfview/app/preference_pages.h"

#include "shelfview/lib/tape_api.h"
#include "shelfview/res/resource_ids.h"

#include "lookup/qualtab/qualtab.h"

#include <cstdio>

namespace shelfview {
namespace {

// The drive the system lives on is never offered for recordings.
constexpr char kSystemDrive = 'C';
// Bits of the UsingDrive profile value: 0x30 offers both kinds, 0x10 network drives without
// removable ones, and 0 neither.
constexpr int kOfferRemovable = 0x20;
constexpr int kOfferNetwork = 0x10;

int usingDrive() {
  CWinApp *App = AfxGetApp();
  return App ? int(App->GetProfileInt("Settings", "UsingDrive", 0)) : 0;
}

} // namespace

// ---- CStanderdTape ---------------------------------------------------------

BEGIN_MESSAGE_MAP(CStanderdTape, CPropertyPage)
ON_BN_CLICKED(ids::Quality1Radio, &CStanderdTape::OnQuality1)
ON_BN_CLICKED(ids::Quality2Radio, &CStanderdTape::OnQuality2)
ON_BN_CLICKED(ids::Quality3Radio, &CStanderdTape::OnQuality3)
END_MESSAGE_MAP()

CStanderdTape::CStanderdTape(CTapeApi *Api) : CPropertyPage(ids::StanderdTapePage), m_pApi(Api) {}
CStanderdTape::~CStanderdTape() = default;

void CStanderdTape::DoDataExchange(CDataExchange *pDX) {
  CPropertyPage::DoDataExchange(pDX);
  DDX_Control(pDX, ids::Quality1Radio, m_Quality1);
  DDX_Control(pDX, ids::Quality2Radio, m_Quality2);
  DDX_Control(pDX, ids::Quality3Radio, m_Quality3);
}

BOOL CStanderdTape::OnInitDialog() {
  CPropertyPage::OnInitDialog();
  ::SetWindowContextHelpId(m_hWnd, ids::PreferencesHelp);
  CButton *Buttons[3] = {&m_Quality1, &m_Quality2, &m_Quality3};
  for (int I = 0; I < 3; ++I) {
    // A null API gives -1 for each slot, which hides the second and third buttons.
    const int Quality = m_pApi ? m_pApi->m_anQuality[I] : -1;
    // The first button always shows; the others only for a quality there is.
    if (I > 0 && Quality < 0) {
      Buttons[I]->ShowWindow(SW_HIDE);
      continue;
    }
    char Caption[256] = "";
    QualtabGetQualityCaptionFromTQ(Caption, Quality);
    Buttons[I]->SetWindowText(Caption);
  }
  const int Current = m_pApi ? m_pApi->GetStandardQualityIndex() : -1;
  // The standard quality counts from 1 and the array from 0, so quality 2 checks Buttons[1]. A
  // value outside 1 to 3 checks none.
  if (Current >= 1 && Current <= 3)
    Buttons[Current - 1]->SetCheck(BST_CHECKED);
  return TRUE;
}

// Number is 1 to 3. The page is marked as changed when the button is checked and differs from the
// stored quality; going back to the stored one does not clear the mark.
void CStanderdTape::clicked(int Number) {
  CButton *Buttons[3] = {&m_Quality1, &m_Quality2, &m_Quality3};
  if (Buttons[Number - 1]->GetCheck() != BST_CHECKED)
    return;
  if (!m_pApi || m_pApi->GetStandardQualityIndex() != Number)
    SetModified(TRUE);
}

void CStanderdTape::OnQuality1() { clicked(1); }
void CStanderdTape::OnQuality2() { clicked(2); }
void CStanderdTape::OnQuality3() { clicked(3); }

BOOL CStanderdTape::OnApply() {
  CButton *Buttons[3] = {&m_Quality1, &m_Quality2, &m_Quality3};
  // With no button checked nothing is stored, and the sheet may still close.
  for (int I = 0; I < 3; ++I)
    if (Buttons[I]->GetCheck() == BST_CHECKED) {
      if (m_pApi)
        m_pApi->SetStandardQuality(I + 1);
      break;
    }
  return TRUE;
}

// ---- CTapeDrive ------------------------------------------------------------

BEGIN_MESSAGE_MAP(CTapeDrive, CPropertyPage)
ON_LBN_SELCHANGE(ids::AvailableDrives, &CTapeDrive::OnAvailableChanged)
ON_LBN_SELCHANGE(ids::UsedDrives, &CTapeDrive::OnUsedChanged)
ON_BN_CLICKED(ids::AddDrive, &CTapeDrive::OnAdd)
ON_BN_CLICKED(ids::RemoveDrive, &CTapeDrive::OnRemove)
END_MESSAGE_MAP()

CTapeDrive::CTapeDrive(CTapeApi *Api) : CPropertyPage(ids::TapeDrivePage), m_pApi(Api) {}
CTapeDrive::~CTapeDrive() = default;

void CTapeDrive::DoDataExchange(CDataExchange *pDX) {
  CPropertyPage::DoDataExchange(pDX);
  DDX_Control(pDX, ids::RemoveDrive, m_Remove);
  DDX_Control(pDX, ids::AddDrive, m_Add);
  DDX_Control(pDX, ids::AvailableDrives, m_Available);
  DDX_Control(pDX, ids::UsedDrives, m_Used);
}

// The letter is kept as item data, and the other methods read it from there; the text is for
// display. The cast through uint8_t keeps a signed char from being sign-extended.
void CTapeDrive::addItem(CListBox &List, char Letter) {
  char Text[16];
  std::snprintf(Text, sizeof Text, " -- %c --", Letter);
  const int At = List.AddString(Text);
  // AddString answers with a negative value on failure, and then there is no item to attach the
  // letter to.
  if (At >= 0)
    List.SetItemData(At, DWORD_PTR(uint8_t(Letter)));
}

BOOL CTapeDrive::OnInitDialog() {
  CPropertyPage::OnInitDialog();
  ::SetWindowContextHelpId(m_hWnd, ids::PreferencesHelp);
  const int Offer = usingDrive();
  for (char Letter = 'A'; Letter <= 'Z'; ++Letter) {
    if (Letter == kSystemDrive)
      continue;
    // This test comes before the drive type is asked for, so a drive in use is listed even if it
    // is unplugged or of a kind no longer offered.
    if (m_pApi && m_pApi->IsInMediaList(Letter)) {
      addItem(m_Used, Letter);
      continue;
    }
    // GetDriveType expects a root path with its trailing backslash.
    const char Root[] = {Letter, ':', '\\', '\0'};
    const UINT Type = ::GetDriveType(Root);
    const bool Offered = Type == DRIVE_FIXED || (Type == DRIVE_REMOVABLE && (Offer & kOfferRemovable)) ||
                         (Type == DRIVE_REMOTE && (Offer & kOfferNetwork));
    if (Offered)
      addItem(m_Available, Letter);
  }
  m_Add.EnableWindow(FALSE);
  m_Remove.EnableWindow(FALSE);
  return TRUE;
}

void CTapeDrive::OnAvailableChanged() { m_Add.EnableWindow(m_Available.GetCurSel() >= 0); }

void CTapeDrive::OnUsedChanged() {
  const int At = m_Used.GetCurSel();
  if (At < 0) {
    m_Remove.EnableWindow(FALSE);
    return;
  }
  // A drive already in use stays: only one added during this visit goes back.
  const char Letter = char(m_Used.GetItemData(At));
  m_Remove.EnableWindow(!(m_pApi && m_pApi->IsInMediaList(Letter)));
}

void CTapeDrive::moveSelected(CListBox &From, CListBox &To) {
  const int At = From.GetCurSel();
  if (At < 0)
    return;
  // Read before DeleteString, which discards the item data along with the item.
  const char Letter = char(From.GetItemData(At));
  From.DeleteString(UINT(At));
  addItem(To, Letter);
}

// SetCurSel sends no selection notice, so the buttons have to be disabled here directly.
void CTapeDrive::settle() {
  m_Add.EnableWindow(FALSE);
  m_Remove.EnableWindow(FALSE);
  m_Available.SetCurSel(-1);
  m_Used.SetCurSel(-1);
}

void CTapeDrive::OnAdd() {
  // Checked here as well as in moveSelected, so that a call without a selection does not mark the
  // page as changed.
  if (m_Available.GetCurSel() < 0)
    return;
  moveSelected(m_Available, m_Used);
  settle();
  SetModified(TRUE);
}

void CTapeDrive::OnRemove() {
  moveSelected(m_Used, m_Available);
  settle();
}

BOOL CTapeDrive::OnApply() {
  if (!m_pApi)
    return TRUE;
  // A refused drive has been reported; the others still go in.
  for (int I = 0; I < m_Used.GetCount(); ++I) {
    const char Letter = char(m_Used.GetItemData(I));
    // Skips drives already registered, so a second Apply leaves alone those accepted by the first.
    if (!m_pApi->IsInMediaList(Letter))
      m_pApi->AddToMediaList(Letter);
  }
  return TRUE;
}

} // namespace shelfview
