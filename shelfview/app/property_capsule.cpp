/*
 * Shows and edits one capsule, or several at once, on property pages; the capsule ids must be set
 * before a page's window is made. Protection and a deletion date exclude each other, so the
 * protect box and the keep-until list lock one another as the user changes them. When a date is
 * stored, the list gets an extra first entry for it, which shifts the regular choices by one; each
 * step from a selection to KeepDayTable has to allow for that. OnApply writes through CTapeApi,
 * and CProperty2 then reads everything back with refresh.
 */
#include "shelfview/app/property_capsule.h"

#include "shelfview/app/property_common.h"
#include "shelfview/lib/explorer_text.h"
#include "shelfview/lib/tape_api.h"
#include "shelfview/res/resource_ids.h"

#include <cstdlib>

namespace shelfview {

// ---- CProperty1: general facts and the name --------------------------------

BEGIN_MESSAGE_MAP(CProperty1, CPropertyPage)
ON_EN_CHANGE(ids::PropName, &CProperty1::OnNameChanged)
END_MESSAGE_MAP()

CProperty1::CProperty1(CTapeApi *Api) : CPropertyPage(ids::CapsuleGeneralPage), m_pApi(Api) {}
CProperty1::~CProperty1() = default;

void CProperty1::DoDataExchange(CDataExchange *pDX) {
  CPropertyPage::DoDataExchange(pDX);
  DDX_Control(pDX, ids::PropName, m_Name);
}

BOOL CProperty1::OnInitDialog() {
  CPropertyPage::OnInitDialog();
  ::SetWindowContextHelpId(m_hWnd, ids::PropertyHelp);
  if (!m_pApi)
    return TRUE;
  const DWORD Id = m_dwTapeID;
  m_Name.SetWindowText(m_pApi->GetCapsuleName(Id).c_str());
  SetDlgItemText(ids::PropRecorded, m_pApi->GetRecordDateText(Id).c_str());
  SetDlgItemText(ids::PropModified, m_pApi->GetLastModifiedText(Id).c_str());
  SetDlgItemText(ids::PropCabinet, m_pApi->GetCabinetNameOfCapsule(Id).c_str());
  SetDlgItemText(ids::PropKind, m_pApi->GetKindText(Id).c_str());
  SetDlgItemText(ids::PropLength, m_pApi->GetLengthText(Id, nullptr, true).c_str());
  SetDlgItemText(ids::PropSize, m_pApi->GetSizeText(Id, true).c_str());
  SetDlgItemText(ids::PropSource, m_pApi->GetSourceText(Id).c_str());
  SetDlgItemText(ids::PropPlayed, m_pApi->GetLastPlayedText(Id).c_str());
  SetDlgItemText(ids::PropQuality, m_pApi->GetQualityCaption(Id).c_str());
  const int Cabinet = m_pApi->GetCabinetOfCapsule(Id);
  // A capsule without a cabinet gives a negative number here; the folder label then stays as the
  // template has it.
  if (Cabinet >= 0)
    SetDlgItemText(ids::PropFolderLabel, m_pApi->GetFolderLabelOfCabinet(DWORD(Cabinet)).c_str());
  if (!m_pApi->IsModelQuality(Id))
    SetDlgItemText(ids::PropQualityNote, resText(ids::NotUserGradeMemo).c_str());
  if (Cabinet >= 0 && m_pApi->IsReadOnlyCabinet(DWORD(Cabinet)))
    m_Name.SetReadOnly(TRUE);
  // Filling the edit may have set both its own modified flag and the page's, so both are cleared
  // once the page is complete.
  m_Name.SetModify(FALSE);
  SetModified(FALSE);
  return TRUE;
}

void CProperty1::OnNameChanged() { SetModified(TRUE); }

void CProperty1::restoreName() {
  m_Name.SetWindowText(m_pApi->GetCapsuleName(m_dwTapeID).c_str());
  m_Name.SetFocus();
}

BOOL CProperty1::OnApply() {
  if (!m_pApi || !m_pApi->HasCapsule(m_dwTapeID))
    return TRUE;
  const std::string Name = windowTextOf(m_Name);
  if (Name.empty()) {
    restoreName();
    return FALSE;
  }
  // An unchanged name skips the write but still goes on to the view update below.
  if (Name != m_pApi->GetCapsuleName(m_dwTapeID) && !m_pApi->SetTapeName(m_dwTapeID, Name)) {
    restoreName();
    return FALSE;
  }
  sendUpdateView();
  return TRUE;
}

// ---- CProperty2: protection, keep-until date and memo ------------------------

BEGIN_MESSAGE_MAP(CProperty2, CPropertyPage)
ON_EN_CHANGE(ids::PropMemo, &CProperty2::OnMemoChanged)
ON_BN_CLICKED(ids::PropProtect, &CProperty2::OnProtectClicked)
ON_CBN_SELCHANGE(ids::PropKeepUntil, &CProperty2::OnKeepChanged)
END_MESSAGE_MAP()

CProperty2::CProperty2(CTapeApi *Api) : CPropertyPage(ids::CapsuleMemoPage), m_pApi(Api) {}
CProperty2::~CProperty2() = default;

void CProperty2::DoDataExchange(CDataExchange *pDX) {
  CPropertyPage::DoDataExchange(pDX);
  DDX_Control(pDX, ids::PropMoviePath, m_Path);
  DDX_Control(pDX, ids::PropMarkvis, m_Markvis);
  DDX_Control(pDX, ids::PropProtect, m_Protect);
  DDX_Control(pDX, ids::PropMemo, m_Memo);
  DDX_Control(pDX, ids::PropKeepUntil, m_Keep);
}

BOOL CProperty2::OnInitDialog() {
  CPropertyPage::OnInitDialog();
  ::SetWindowContextHelpId(m_hWnd, ids::PropertyHelp);
  // The regular choices go in first, because refresh inserts a stored date above them and selects
  // entry 0.
  fillKeepUntilList(m_Keep);
  if (!m_pApi)
    return TRUE;
  const DWORD Id = m_dwTapeID;
  const int Cabinet = m_pApi->GetCabinetOfCapsule(Id);
  const bool ReadOnly = Cabinet >= 0 && m_pApi->IsReadOnlyCabinet(DWORD(Cabinet));
  // Locked covers removable, network and read-only cabinets. OnApply then skips applyDates
  // altogether, and OnKeepChanged does not enable the protect box again.
  m_bLocked = Cabinet >= 0 && (m_pApi->IsOnMountedRemovableLibrary(DWORD(Cabinet)) ||
                               m_pApi->IsNetworkCabinet(DWORD(Cabinet)) || ReadOnly);
  if (m_bLocked) {
    m_Markvis.EnableWindow(FALSE);
    m_Keep.EnableWindow(FALSE);
    m_Protect.EnableWindow(FALSE);
  }
  m_bReserved = m_pApi->IsReservedCapsule(Id);
  // Without an array to fill, only the count is of interest here, and nothing has to be freed.
  m_bLinked = m_pApi->GetLinkedCapsules(Id, nullptr) > 0;
  // The two states differ on purpose: OnApply takes a disabled edit as the sign to leave the memo
  // alone, while a read-only one can still be scrolled and copied from.
  if (m_pApi->HasPassword(Id))
    m_Memo.EnableWindow(FALSE);
  else if (ReadOnly)
    m_Memo.SetReadOnly(TRUE);
  refresh();
  std::string Path;
  // The id passed to IsLocalCabinet with true is a capsule's; the cabinet page passes a cabinet's
  // id with false.
  if (m_pApi->IsLocalCabinet(Id, true) && m_pApi->GetMovieFilePath(Id, Path))
    m_Path.SetWindowText(Path.c_str());
  else
    m_Path.EnableWindow(FALSE);
  SetModified(FALSE);
  return TRUE;
}

// Brings the controls in line with the library, at the start and after an apply. It only ever
// disables controls, so the locks set in OnInitDialog hold.
void CProperty2::refresh() {
  // A date entry still standing from an earlier refresh goes first, so the
  // list never holds two.
  if (m_bHasDate)
    m_Keep.DeleteString(0);
  m_bHasDate = false;
  const DWORD Id = m_dwTapeID;
  m_Markvis.SetWindowText(m_pApi->GetMarkvisText(Id).c_str());
  const bool Protected = m_pApi->IsProtected(Id) != 0;
  m_Protect.SetCheck(Protected ? BST_CHECKED : BST_UNCHECKED);
  // Protection comes first: the date of a protected capsule is not even asked for, and the list is
  // closed.
  if (Protected) {
    m_Keep.EnableWindow(FALSE);
  } else if (m_pApi->GetDeleteDate(Id) != 0) {
    // From now on selection 0 is the stored date, 1 is keeping for ever, and selection n stands
    // for KeepDayTable[n - 1].
    m_Keep.InsertString(0, m_pApi->GetDeleteDateText(Id).c_str());
    m_bHasDate = true;
  }
  // A capsule with a deletion date can be protected only after the user picks keeping for ever,
  // which lets OnKeepChanged open the box.
  if (m_bHasDate || m_bReserved)
    m_Protect.EnableWindow(FALSE);
  m_Keep.SetCurSel(0);
  m_Memo.SetWindowText(m_pApi->GetTapeMemo(Id).c_str());
  if (m_bLinked)
    m_Keep.EnableWindow(FALSE);
}

void CProperty2::OnMemoChanged() { SetModified(TRUE); }

// The list opens only for an unprotected capsule that is neither reserved nor linked to a list
// capsule.
void CProperty2::OnProtectClicked() {
  m_Keep.EnableWindow(m_Protect.GetCheck() == BST_UNCHECKED && !m_bReserved && !m_bLinked);
  SetModified(TRUE);
}

void CProperty2::OnKeepChanged() {
  const int Selected = m_Keep.GetCurSel();
  // Keeping for ever is the first regular choice, so a stored date above it moves it from 0 to 1.
  const bool KeepForEver = m_bHasDate ? Selected == 1 : Selected == 0;
  m_Protect.EnableWindow(KeepForEver && !m_bReserved && !m_bLocked);
  SetModified(TRUE);
}

// The keep-until choice and protection; false when the apply must stop at
// once (the sheet stays open). Failed tells of a failure the apply went on
// after.
bool CProperty2::applyDates(bool &Failed) {
  const DWORD Id = m_dwTapeID;
  const int Selected = m_Keep.GetCurSel();
  const bool Checked = m_Protect.GetCheck() == BST_CHECKED;
  if (m_bHasDate) {
    // The date entry shifts the table: selection 3 writes KeepDayTable[2]. Selection 0 is the date
    // itself and writes nothing.
    if (Selected >= 1 && Selected <= KeepDayEntries && !m_pApi->SetTapeKeepDays(Id, KeepDayTable[Selected - 1]))
      return false;
    // The box counts only while the date stands or keeping for ever is chosen; another choice has
    // just set a new date. The date is dealt with before the protection is written.
    if ((Selected == 0 || Selected == 1) && Checked && !m_pApi->SetTapeProtect(Id, true))
      return false;
    // Entry and flag go together, so refresh does not delete a second entry. On the early returns
    // above both stay, and the list still matches the flag.
    m_Keep.DeleteString(0);
    m_bHasDate = false;
    return true;
  }
  if (Selected == 0) {
    // Written only when it changes: the database refuses any protection
    // write for a capsule that holds no recording yet, and a memo change
    // must not fail on that.
    if (Checked != (m_pApi->IsProtected(Id) != 0) && !m_pApi->SetTapeProtect(Id, Checked))
      Failed = true;
    return true;
  }
  // Without a date entry the selection is the table index itself. An existing protection is lifted
  // before the date is written, and if that fails no date is set.
  if (Selected >= 1 && Selected < KeepDayEntries) {
    if (m_pApi->IsProtected(Id) && !m_pApi->SetTapeProtect(Id, false))
      return false;
    if (!m_pApi->SetTapeKeepDays(Id, KeepDayTable[Selected]))
      return false;
  }
  // With nothing selected, GetCurSel gives -1, which matches no case above, and nothing is
  // written.
  return true;
}

BOOL CProperty2::OnApply() {
  if (!m_pApi || !m_pApi->HasCapsule(m_dwTapeID))
    return TRUE;
  const DWORD Id = m_dwTapeID;
  bool Failed = false;
  const std::string Stored = m_pApi->GetTapeMemo(Id);
  // A capsule with a password shows no memo: an empty edit is no change.
  if (m_Memo.IsWindowEnabled()) {
    const std::string Memo = windowTextOf(m_Memo);
    // A refused memo is put back but does not stop the dates from being applied; Failed keeps the
    // sheet open at the end.
    if (Memo != Stored && !m_pApi->SetTapeMemo(Id, Memo)) {
      m_Memo.SetWindowText(Stored.c_str());
      Failed = true;
    }
  }
  // A hard stop leaves before refresh, so the user's choices stay on the page for another try.
  if (!m_bLocked && !applyDates(Failed))
    return FALSE;
  // Runs after a partial failure too, so that the controls show what the library really holds.
  refresh();
  if (Failed)
    return FALSE;
  sendUpdateView();
  return TRUE;
}

// ---- CProperty3: the list capsules that play the capsule ---------------------

CProperty3::CProperty3(CTapeApi *Api) : CPropertyPage(ids::CapsuleLinksPage), m_pApi(Api) {}
CProperty3::~CProperty3() = default;

BOOL CProperty3::OnInitDialog() {
  CPropertyPage::OnInitDialog();
  ::SetWindowContextHelpId(m_hWnd, ids::PropertyHelp);
  if (!m_pApi)
    return TRUE;
  // The array becomes this page's to free; a null pointer skips the loop, and free accepts it.
  uint32_t *Ids = nullptr;
  const int Count = m_pApi->GetLinkedCapsules(m_dwTapeID, &Ids);
  for (int I = 0; I < Count && Ids; ++I)
    SendDlgItemMessage(ids::PropLinks, LB_ADDSTRING, 0,
                       reinterpret_cast<LPARAM>(m_pApi->GetCapsuleName(Ids[I]).c_str()));
  std::free(Ids);
  return TRUE;
}

// ---- CPropertyMultiTape: several capsules at once ----------------------------

BEGIN_MESSAGE_MAP(CPropertyMultiTape, CPropertyPage)
ON_BN_CLICKED(ids::MultiProtect, &CPropertyMultiTape::OnProtectClicked)
ON_CBN_SELCHANGE(ids::MultiKeepUntil, &CPropertyMultiTape::OnKeepChanged)
END_MESSAGE_MAP()

CPropertyMultiTape::CPropertyMultiTape(CTapeApi *Api) : CPropertyPage(ids::CapsuleMultiPage), m_pApi(Api) {}
CPropertyMultiTape::~CPropertyMultiTape() = default;

// Copies the ids, so the caller's array need not outlive the call. An empty or null selection
// leaves the earlier one in place.
void CPropertyMultiTape::SetTapes(int Count, const uint32_t *Ids) {
  if (Count < 1 || !Ids)
    return;
  m_Tapes.assign(Ids, Ids + Count);
}

void CPropertyMultiTape::DoDataExchange(CDataExchange *pDX) {
  CPropertyPage::DoDataExchange(pDX);
  DDX_Control(pDX, ids::MultiProtect, m_Protect);
  DDX_Control(pDX, ids::MultiKeepUntil, m_Keep);
}

BOOL CPropertyMultiTape::OnInitDialog() {
  CPropertyPage::OnInitDialog();
  ::SetWindowContextHelpId(m_hWnd, ids::PropertyHelp);
  fillKeepUntilList(m_Keep);
  if (!m_pApi || m_Tapes.empty())
    return TRUE;
  uint64_t Size = 0, Seconds = 0;
  // Both counters are compared with the number of capsules afterwards: equal means all share the
  // state, anything less means a mixture.
  size_t Protected = 0, SameDate = 0;
  const int64_t FirstDate = m_pApi->GetDeleteDate(m_Tapes[0]);
  const int FirstCabinet = m_pApi->GetCabinetOfCapsule(m_Tapes[0]);
  bool MixedCabinets = false, AllLists = true, AnyNotLocal = false;
  for (const uint32_t Id : m_Tapes) {
    Size += m_pApi->GetTapeSize(Id);
    DWORD Length = 0;
    m_pApi->GetLengthText(Id, &Length, false);
    Seconds += Length;
    Protected += m_pApi->IsProtected(Id) != 0;
    // The first capsule is compared with itself as well, so a single capsule always counts as
    // sharing its date.
    SameDate += m_pApi->GetDeleteDate(Id) == FirstDate;
    MixedCabinets |= m_pApi->GetCabinetOfCapsule(Id) != FirstCabinet;
    AllLists &= m_pApi->IsListCapsule(Id);
    AnyNotLocal |= !m_pApi->IsLocalCabinet(Id, true);
  }
  SetDlgItemText(ids::MultiSize, CTapeApi::FormatSize(Size, true).c_str());
  SetDlgItemText(ids::MultiLength, hoursMinutesText(Seconds).c_str());
  SetDlgItemText(ids::MultiCount, std::to_string(m_Tapes.size()).c_str());
  SetDlgItemText(ids::MultiCabinet,
                 MixedCabinets ? resText(ids::MultiSeveralCabinets).c_str()
                               : resFormat(ids::MultiOneCabinet, {m_pApi->GetCabinetNameOfCapsule(m_Tapes[0])}).c_str());
  // With three capsules, none protected clears the box, three check it, and one or two give the
  // mixed state, which OnApply reads as no change.
  m_Protect.SetCheck(Protected == 0                 ? BST_UNCHECKED
                     : Protected == m_Tapes.size() ? BST_CHECKED
                                                   : BST_INDETERMINATE);
  m_bAllLists = AllLists;
  if (AllLists)
    m_Keep.EnableWindow(FALSE);
  if (SameDate == m_Tapes.size()) {
    // A date of zero means no deletion date: if that is what they all share, no entry is added and
    // entry 0 is the regular first choice.
    if (FirstDate != 0) {
      m_Keep.InsertString(0, m_pApi->GetDeleteDateText(m_Tapes[0]).c_str());
      m_bSharedDate = true;
    }
    m_Keep.SetCurSel(0);
  } else {
    // Differing dates select nothing, so OnApply leaves each capsule's date alone unless the user
    // picks an entry.
    m_Keep.SetCurSel(-1);
  }
  if (AnyNotLocal) {
    m_Protect.EnableWindow(FALSE);
    m_Keep.EnableWindow(FALSE);
  }
  SetModified(FALSE);
  return TRUE;
}

void CPropertyMultiTape::OnProtectClicked() {
  // A three-state box can step from checked to mixed on a click, so a mixed result is turned into
  // unchecked before the box becomes a plain two-state one.
  if (m_bFirstClick) {
    // The mixed state is what the capsules were; once clicked, the box
    // only says protected or not.
    if (m_Protect.GetCheck() == BST_INDETERMINATE)
      m_Protect.SetCheck(BST_UNCHECKED);
    m_Protect.SetButtonStyle(BS_AUTOCHECKBOX);
    m_bFirstClick = false;
  }
  if (m_Protect.GetCheck() == BST_CHECKED) {
    m_Keep.EnableWindow(FALSE);
    // Protecting implies keeping for ever. SetCurSel sends no CBN_SELCHANGE, so OnKeepChanged does
    // not run in return.
    m_Keep.SetCurSel(keepForEverPosition());
  } else {
    m_Keep.EnableWindow(!m_bAllLists);
  }
  SetModified(TRUE);
}

void CPropertyMultiTape::OnKeepChanged() {
  // Entries after keeping for ever set a deletion date, so the box is cleared and closed. Clearing
  // also ends a mixed state, and OnApply will then lift the protection of the capsules that have
  // it.
  if (m_Keep.GetCurSel() > keepForEverPosition()) {
    m_Protect.EnableWindow(FALSE);
    m_Protect.SetCheck(BST_UNCHECKED);
  } else {
    m_Protect.EnableWindow(TRUE);
  }
  SetModified(TRUE);
}

BOOL CPropertyMultiTape::OnApply() {
  if (!m_pApi)
    return TRUE;
  // -1: the choice stays as each capsule has it.
  int Days = -1;
  const int Selected = m_Keep.GetCurSel();
  // A shared date at the top means no change and shifts the rest: selection 3 is then
  // KeepDayTable[2], without it KeepDayTable[3].
  if (Selected >= 0 && !(m_bSharedDate && Selected == 0)) {
    const int Entry = m_bSharedDate ? Selected - 1 : Selected;
    if (Entry >= 0 && Entry < KeepDayEntries)
      Days = KeepDayTable[Entry];
  }
  const int Check = m_Protect.GetCheck();
  // -1 leaves each capsule's protection as it is, 1 sets it and 0 removes it.
  const int Protect = Check == BST_INDETERMINATE ? -1 : Check == BST_CHECKED ? 1 : 0;
  // One capsule's refusal is shown by the library layer and stops nothing.
  for (const uint32_t Id : m_Tapes) {
    // Capsules that have gone since the sheet was opened are passed over.
    if (!m_pApi->HasCapsule(Id) || m_pApi->IsStatusNine(Id))
      continue;
    const bool Reserved = m_pApi->IsReservedCapsule(Id);
    // The order of the four steps matters: the old date and the old protection are removed first,
    // so the new date or protection meets a capsule that has neither. Reserved capsules keep their
    // protection as it is.
    if (Days >= 0 && m_pApi->GetDeleteDate(Id) != 0)
      m_pApi->SetTapeKeepDays(Id, 0);
    if (Protect >= 0 && !Reserved && m_pApi->IsProtected(Id))
      m_pApi->SetTapeProtect(Id, false);
    // A choice of zero days needs no write here, because the first step has already removed the
    // date.
    if (Days > 0 && !m_pApi->IsListCapsule(Id))
      m_pApi->SetTapeKeepDays(Id, Days);
    if (Protect == 1 && !Reserved)
      m_pApi->SetTapeProtect(Id, true);
  }
  // Sent once after the loop, not for each capsule.
  sendUpdateView();
  return TRUE;
}

} // namespace shelfview
