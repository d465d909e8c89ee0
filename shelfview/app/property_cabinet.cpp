/*
 * Shows and edits a list capsule or a cabinet on property pages. Whoever opens the sheet sets the
 * page's id before its window is made, because OnInitDialog fills the controls from CTapeApi by
 * that id. An edit marks the page modified, and OnApply then compares the controls with the known
 * values and writes the differences. Returning FALSE from OnApply keeps the sheet open, with a
 * refused text put back; a successful change ends in sendUpdateView. A page without a CTapeApi
 * stays empty and applies nothing.
 */
#include "shelfview/app/property_cabinet.h"

#include "shelfview/app/property_common.h"
#include "shelfview/lib/tape_api.h"
#include "shelfview/res/resource_ids.h"

#include "lookup/qualtab/qualtab.h"

#include <cstdlib>
#include <string>

namespace shelfview {

// ---- CPropertyL1: a list capsule's facts and name ----------------------------

BEGIN_MESSAGE_MAP(CPropertyL1, CPropertyPage)
ON_EN_CHANGE(ids::PropName, &CPropertyL1::OnNameChanged)
END_MESSAGE_MAP()

CPropertyL1::CPropertyL1(CTapeApi *Api) : CPropertyPage(ids::ListGeneralPage), m_pApi(Api) {}
CPropertyL1::~CPropertyL1() = default;

void CPropertyL1::DoDataExchange(CDataExchange *pDX) {
  CPropertyPage::DoDataExchange(pDX);
  DDX_Control(pDX, ids::PropName, m_Name);
}

// The base call runs DoDataExchange, which attaches m_Name to its control; the member cannot be
// used before it.
BOOL CPropertyL1::OnInitDialog() {
  CPropertyPage::OnInitDialog();
  ::SetWindowContextHelpId(m_hWnd, ids::PropertyHelp);
  if (!m_pApi)
    return TRUE;
  const DWORD Id = m_dwTapeID;
  m_Name.SetWindowText(m_pApi->GetCapsuleName(Id).c_str());
  SetDlgItemText(ids::PropRecorded, m_pApi->GetRecordDateText(Id).c_str());
  SetDlgItemText(ids::PropModified, m_pApi->GetLastModifiedText(Id).c_str());
  SetDlgItemText(ids::PropCabinet, m_pApi->GetCabinetNameOfCapsule(Id).c_str());
  SetDlgItemText(ids::ListPlayed, m_pApi->GetLastPlayedText(Id).c_str());
  SetDlgItemText(ids::PropLength, m_pApi->GetLengthText(Id, nullptr, true).c_str());
  SetDlgItemText(ids::PropSize, m_pApi->GetSizeText(Id, true).c_str());
  const int Cabinet = m_pApi->GetCabinetOfCapsule(Id);
  // A negative cabinet means that none was found, and it must not reach the DWORD cast.
  if (Cabinet >= 0 && m_pApi->IsReadOnlyCabinet(DWORD(Cabinet)))
    m_Name.SetReadOnly(TRUE);
  // Filling the edit can itself raise EN_CHANGE and mark the page modified, so the mark is cleared
  // last.
  SetModified(FALSE);
  return TRUE;
}

void CPropertyL1::OnNameChanged() { SetModified(TRUE); }

// Relies on the caller having tested m_pApi. The focus goes to the edit so that the user can
// correct the name at once.
void CPropertyL1::restoreName() {
  m_Name.SetWindowText(m_pApi->GetCapsuleName(m_dwTapeID).c_str());
  m_Name.SetFocus();
}

BOOL CPropertyL1::OnApply() {
  // The capsule may have gone while the sheet was open; TRUE lets the sheet close, as there is
  // nothing left to write.
  if (!m_pApi || !m_pApi->HasCapsule(m_dwTapeID))
    return TRUE;
  const std::string Name = windowTextOf(m_Name);
  if (Name.empty()) {
    restoreName();
    return FALSE;
  }
  // An unchanged name is neither written nor announced to the main window.
  if (Name == m_pApi->GetCapsuleName(m_dwTapeID))
    return TRUE;
  if (!m_pApi->SetTapeName(m_dwTapeID, Name)) {
    restoreName();
    return FALSE;
  }
  sendUpdateView();
  return TRUE;
}

// ---- CPropertyL2: a list capsule's Markvis code, protection and memo ------------

BEGIN_MESSAGE_MAP(CPropertyL2, CPropertyPage)
ON_EN_CHANGE(ids::PropMemo, &CPropertyL2::OnChanged)
ON_BN_CLICKED(ids::PropProtect, &CPropertyL2::OnChanged)
END_MESSAGE_MAP()

CPropertyL2::CPropertyL2(CTapeApi *Api) : CPropertyPage(ids::ListMemoPage), m_pApi(Api) {}
CPropertyL2::~CPropertyL2() = default;

void CPropertyL2::DoDataExchange(CDataExchange *pDX) {
  CPropertyPage::DoDataExchange(pDX);
  DDX_Control(pDX, ids::PropProtect, m_Protect);
  DDX_Control(pDX, ids::PropMemo, m_Memo);
}

BOOL CPropertyL2::OnInitDialog() {
  CPropertyPage::OnInitDialog();
  ::SetWindowContextHelpId(m_hWnd, ids::PropertyHelp);
  if (!m_pApi)
    return TRUE;
  SetDlgItemText(ids::ListMarkvis, m_pApi->GetMarkvisText(m_dwTapeID).c_str());
  m_Protect.SetCheck(m_pApi->IsProtected(m_dwTapeID) ? BST_CHECKED : BST_UNCHECKED);
  m_Memo.SetWindowText(m_pApi->GetTapeMemo(m_dwTapeID).c_str());
  SetModified(FALSE);
  return TRUE;
}

void CPropertyL2::OnChanged() { SetModified(TRUE); }

// The memo goes first. When it is refused, the stored text comes back into the edit and the
// protection is not touched.
BOOL CPropertyL2::OnApply() {
  if (!m_pApi || !m_pApi->HasCapsule(m_dwTapeID))
    return TRUE;
  const std::string Stored = m_pApi->GetTapeMemo(m_dwTapeID);
  const std::string Memo = windowTextOf(m_Memo);
  if (Memo != Stored && !m_pApi->SetTapeMemo(m_dwTapeID, Memo)) {
    m_Memo.SetWindowText(Stored.c_str());
    return FALSE;
  }
  m_pApi->SetTapeProtect(m_dwTapeID, m_Protect.GetCheck() == BST_CHECKED);
  sendUpdateView();
  return TRUE;
}

// ---- CPropertyL3: the capsules a list capsule plays ----------------------------

CPropertyL3::CPropertyL3(CTapeApi *Api) : CPropertyPage(ids::ListMembersPage), m_pApi(Api) {}
CPropertyL3::~CPropertyL3() = default;

BOOL CPropertyL3::OnInitDialog() {
  CPropertyPage::OnInitDialog();
  ::SetWindowContextHelpId(m_hWnd, ids::PropertyHelp);
  if (!m_pApi)
    return TRUE;
  uint32_t *Ids = nullptr;
  // The call hands over an array that this page owns and must release with free.
  const int Count = m_pApi->GetLinkedCapsules(m_dwTapeID, &Ids);
  // The test of Ids covers a count that comes without an array. Each name is a temporary that
  // lives until SendDlgItemMessage has returned.
  for (int I = 0; I < Count && Ids; ++I)
    SendDlgItemMessage(ids::PropLinks, LB_ADDSTRING, 0,
                       reinterpret_cast<LPARAM>(m_pApi->GetCapsuleName(Ids[I]).c_str()));
  std::free(Ids);
  return TRUE;
}

// ---- CPropertyLib: a cabinet ---------------------------------------------------

BEGIN_MESSAGE_MAP(CPropertyLib, CPropertyPage)
ON_EN_CHANGE(ids::PropName, &CPropertyLib::OnNameChanged)
END_MESSAGE_MAP()

CPropertyLib::CPropertyLib(CTapeApi *Api) : CPropertyPage(ids::CabinetPage), m_pApi(Api) {}
CPropertyLib::~CPropertyLib() = default;

void CPropertyLib::DoDataExchange(CDataExchange *pDX) {
  CPropertyPage::DoDataExchange(pDX);
  DDX_Control(pDX, ids::PropName, m_Name);
}

BOOL CPropertyLib::OnInitDialog() {
  CPropertyPage::OnInitDialog();
  ::SetWindowContextHelpId(m_hWnd, ids::CabinetPropertyHelp);
  if (!m_pApi)
    return TRUE;
  const DWORD Id = m_dwCabinetID;
  const bool Network = m_pApi->IsNetworkCabinet(Id);
  const bool Removable = m_pApi->IsOnMountedRemovableLibrary(Id);
  // The two calls can give different texts for one cabinet, so the text chosen here is also the
  // one kept in m_Shown for later comparison.
  const std::string Name = m_pApi->IsLocalCabinet(Id, false) ? m_pApi->GetCabinetDbName(Id)
                                                             : m_pApi->GetCabinetName(Id, false);
  m_Name.SetWindowText(Name.c_str());
  m_Shown = Name;
  if (Network || m_pApi->IsReadOnlyCabinet(Id))
    m_Name.SetReadOnly(TRUE);
  SetDlgItemText(ids::PropRecorded, m_pApi->GetCabinetCreatedText(Id).c_str());
  // For network cabinets and mounted removable libraries the modification date is hidden together
  // with its label, so no caption stands without a value.
  if (Network || Removable) {
    GetDlgItem(ids::PropModified)->ShowWindow(SW_HIDE);
    GetDlgItem(ids::CabinetModifiedLabel)->ShowWindow(SW_HIDE);
  } else {
    SetDlgItemText(ids::PropModified, m_pApi->GetCabinetModifiedText(Id).c_str());
  }
  showTotals();
  showRecordingTimes();
  SetDlgItemText(ids::CabinetFolderLabel, m_pApi->GetFolderLabelOfCabinet(Id).c_str());
  SetDlgItemText(ids::CabinetFolderPath, m_pApi->GetFolderPathOfCabinet(Id, false).c_str());
  SetModified(FALSE);
  return TRUE;
}

// Adds up size and length capsule by capsule. The sums are 64 bits wide because a cabinet's total
// can pass what a DWORD holds.
void CPropertyLib::showTotals() {
  const DWORD Id = m_dwCabinetID;
  const int Count = m_pApi->CountCapsulesInCabinet(Id);
  uint64_t Size = 0, Seconds = 0;
  for (int I = 0; I < Count; ++I) {
    const int Tape = m_pApi->GetCapsuleInCabinet(Id, I);
    // A position without a capsule adds nothing to the sums, though it is still part of the count
    // shown.
    if (Tape < 0)
      continue;
    Size += m_pApi->GetTapeSize(DWORD(Tape));
    // Set to zero in each round, so a length that is not filled in cannot repeat the previous
    // capsule's.
    DWORD Length = 0;
    m_pApi->GetLengthText(DWORD(Tape), &Length, false);
    Seconds += Length;
  }
  SetDlgItemText(ids::CabinetCount, std::to_string(Count).c_str());
  // FormatLength takes milliseconds: three capsules of 1800 seconds make 5400, passed on as
  // 5400000.
  SetDlgItemText(ids::PropLength, CTapeApi::FormatLength(Seconds * 1000, true).c_str());
  SetDlgItemText(ids::PropSize, CTapeApi::FormatSize(Size, true).c_str());
}

void CPropertyLib::showRecordingTimes() {
  struct Row {
    int Caption, Time;
  };
  static constexpr Row Rows[3] = {{ids::CabinetQuality1, ids::CabinetTime1},
                                  {ids::CabinetQuality2, ids::CabinetTime2},
                                  {ids::CabinetQuality3, ids::CabinetTime3}};
  const bool Network = m_pApi->IsNetworkCabinet(m_dwCabinetID);
  for (int I = 0; I < 3; ++I) {
    const int Quality = m_pApi->m_anQuality[I];
    // The first row is hidden only for a network cabinet; the others also when their quality is
    // negative. Rows do not move up, so a negative second quality leaves the first and third
    // standing.
    if (Network || (I > 0 && Quality < 0)) {
      GetDlgItem(Rows[I].Caption)->ShowWindow(SW_HIDE);
      GetDlgItem(Rows[I].Time)->ShowWindow(SW_HIDE);
      continue;
    }
    // A medium that cannot be measured shows no time left.
    uint64_t Milliseconds = 0;
    m_pApi->GetCabinetSpace(Milliseconds, m_dwCabinetID, Quality);
    char Caption[1024] = "";
    QualtabGetCaptionFromTQ(Caption, Quality);
    SetDlgItemText(Rows[I].Caption, Caption);
    // GetCabinetSpace reports milliseconds, while hoursMinutesText takes seconds.
    SetDlgItemText(Rows[I].Time, hoursMinutesText(Milliseconds / 1000).c_str());
  }
}

void CPropertyLib::OnNameChanged() { SetModified(TRUE); }

// Goes back to the page's own copy, not to a name read again from the library, so that the text
// matches what OnApply compares with.
void CPropertyLib::restoreName() {
  m_Name.SetWindowText(m_Shown.c_str());
  m_Name.SetFocus();
}

BOOL CPropertyLib::OnApply() {
  if (!m_pApi)
    return TRUE;
  const std::string Name = windowTextOf(m_Name);
  if (Name.empty()) {
    restoreName();
    return FALSE;
  }
  if (Name == m_Shown)
    return TRUE;
  if (!m_pApi->SetCabinetName(m_dwCabinetID, Name)) {
    restoreName();
    return FALSE;
  }
  // From here on the new name is the reference: a second Apply writes nothing, and a later refusal
  // returns to this name.
  m_Shown = Name;
  sendUpdateView();
  return TRUE;
}

} // namespace shelfview
