/*
 * Shows the video settings pages and an optional log page in one property sheet. Each video page
 * loads its values in OnInitDialog, changes its own copy as the controls change, and writes that
 * copy only in OnApply. The pages also mirror their current category into the sheet's
 * CurrentCategories, which lets the apply compare the two inputs before anything is stored. Power
 * keys arriving from outside show up as a short notice that a timer clears.
 */
#include "irremote/padmote_sheet.h"

namespace irremote {
namespace {

constexpr UINT PageTemplate = 8036, LogTemplate = 8038;
constexpr int LogList = 8127;
constexpr UINT SheetCaption = 8017;
constexpr UINT RearCaption = 8019;
constexpr UINT FrontCaption = 8020;
constexpr UINT EnabledNotice = 8029;
constexpr UINT DefaultCaptionText = 8033;
constexpr UINT WarningCaption = 8037;
constexpr UINT PageTitles[2] = {8031, 8032};
constexpr int EnableBox = 8113, CategoryList = 8111, CaptionList = 8128, TitleText = 8129, NoticeLine = 8109;
constexpr int SwitchedControls[] = {8111, 8128, 8130, 8131, 8132, 8109};
constexpr UINT_PTR NoticeTimerId = 1234;
constexpr UINT NoticeMs = 3000;
// One name for each entry of the category table, in the same order, because padmoteCategoryOfIndex
// turns the selected index into a category.
const char *const CategoryNames[] = {"VTR1", "VTR2", "VTR3", "VTR4", "VTR5", "VTR6"};

// Gives an empty string when the resource cannot be loaded.
std::string resourceText(UINT Id) {
  CString Text;
  return Text.LoadString(Id) ? std::string(static_cast<LPCSTR>(Text)) : std::string();
}

} // namespace

BEGIN_MESSAGE_MAP(CPadmotePropertyPageVideo1, CPropertyPage)
  ON_BN_CLICKED(EnableBox, &CPadmotePropertyPageVideo1::OnEnableClicked)
  ON_CBN_SELCHANGE(CategoryList, &CPadmotePropertyPageVideo1::OnCategoryChanged)
  ON_CBN_SELCHANGE(CaptionList, &CPadmotePropertyPageVideo1::OnCaptionSelected)
  ON_CBN_EDITCHANGE(CaptionList, &CPadmotePropertyPageVideo1::OnCaptionEdited)
  ON_WM_TIMER()
END_MESSAGE_MAP()

CPadmotePropertyPageVideo1::CPadmotePropertyPageVideo1(int PageIndex, UINT CaptionId)
    : CPropertyPage(PageTemplate, CaptionId), PageIndex(PageIndex) {
  // Serves as the default caption that OnInitDialog hands to readPadmotePage, which keeps it if
  // none is stored.
  Values.Caption = resourceText(DefaultCaptionText);
}

CPadmotePropertySheet *CPadmotePropertyPageVideo1::padmoteSheet() const {
  return Sheet;
}

// Has to follow each change of the switch or the category, because applyPadmotePage compares the
// sheet's array and not the pages' own values.
void CPadmotePropertyPageVideo1::storeCurrentCategory() {
  if (CPadmotePropertySheet *Sheet = padmoteSheet())
    Sheet->CurrentCategories[PageIndex] = Values.Enabled ? Values.Category : 0;
}

void CPadmotePropertyPageVideo1::enableControls(bool On) {
  for (int Id : SwitchedControls)
    if (HWND Control = ::GetDlgItem(m_hWnd, Id))
      ::EnableWindow(Control, On);
}

BOOL CPadmotePropertyPageVideo1::OnInitDialog() {
  CPropertyPage::OnInitDialog();
  Values = readPadmotePage(PageIndex, Values.Caption);
  storeCurrentCategory();
  CheckDlgButton(EnableBox, Values.Enabled ? BST_CHECKED : BST_UNCHECKED);
  HWND Categories = ::GetDlgItem(m_hWnd, CategoryList);
  for (const char *Name : CategoryNames)
    ::SendMessageA(Categories, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(Name));
  ::SendMessageA(Categories, CB_SETCURSEL, padmoteIndexOfCategory(Values.Category), 0);
  // The stored caption is one of the list's or joins it at the end.
  HWND Captions = ::GetDlgItem(m_hWnd, CaptionList);
  // A start index of -1 makes the search cover the whole list from its first entry.
  LRESULT Found = ::SendMessageA(Captions, CB_FINDSTRINGEXACT, static_cast<WPARAM>(-1),
                                 reinterpret_cast<LPARAM>(Values.Caption.c_str()));
  if (Found == CB_ERR)
    Found = ::SendMessageA(Captions, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(Values.Caption.c_str()));
  ::SendMessageA(Captions, CB_SETCURSEL, static_cast<WPARAM>(Found), 0);
  ::EnableWindow(Categories, Values.Enabled);
  ::EnableWindow(Captions, Values.Enabled);
  SetDlgItemText(TitleText, resourceText(PageTitles[PageIndex == 1 ? 1 : 0]).c_str());
  return TRUE;
}

void CPadmotePropertyPageVideo1::OnEnableClicked() {
  Values.Enabled = IsDlgButtonChecked(EnableBox) == BST_CHECKED;
  enableControls(Values.Enabled);
  // Switching on takes the category from the list's current selection. Switching off moves the
  // list to its first entry, and since CB_SETCURSEL sends no CBN_SELCHANGE, the sheet's slot is
  // set to 0 by the explicit call.
  if (Values.Enabled) {
    OnCategoryChanged();
  } else {
    ::SendMessageA(::GetDlgItem(m_hWnd, CategoryList), CB_SETCURSEL, 0, 0);
    storeCurrentCategory();
  }
  SetModified();
  showNotice(Values.Enabled ? resourceText(EnabledNotice) : "  ");
}

void CPadmotePropertyPageVideo1::OnCategoryChanged() {
  const LRESULT Index = ::SendMessageA(::GetDlgItem(m_hWnd, CategoryList), CB_GETCURSEL, 0, 0);
  Values.Category = padmoteCategoryOfIndex(static_cast<int>(Index));
  storeCurrentCategory();
  SetModified();
}

// Reads the chosen list entry and not the edit field, because CBN_SELCHANGE arrives before the
// field shows the new selection.
void CPadmotePropertyPageVideo1::OnCaptionSelected() {
  HWND Captions = ::GetDlgItem(m_hWnd, CaptionList);
  const LRESULT Index = ::SendMessageA(Captions, CB_GETCURSEL, 0, 0);
  char Text[257] = {};
  // The reported length leaves out the terminating zero, so 256 characters just fit into the 257
  // bytes. A longer entry leaves Text empty, and applyPadmotePage refuses an empty caption.
  if (Index != CB_ERR && ::SendMessageA(Captions, CB_GETLBTEXTLEN, static_cast<WPARAM>(Index), 0) < 257)
    ::SendMessageA(Captions, CB_GETLBTEXT, static_cast<WPARAM>(Index), reinterpret_cast<LPARAM>(Text));
  Values.Caption = Text;
  SetModified();
}

void CPadmotePropertyPageVideo1::OnCaptionEdited() {
  char Text[257] = {};
  GetDlgItemText(CaptionList, Text, sizeof Text);
  Values.Caption = Text;
  SetModified();
}

// A refused apply shows its warning and returns FALSE, which keeps the sheet open with the edits
// in place. A page without a sheet compares two zeros, so the same-category check cannot refuse
// it.
BOOL CPadmotePropertyPageVideo1::OnApply() {
  CPadmotePropertySheet *Sheet = padmoteSheet();
  const int None[2] = {0, 0};
  const unsigned Warning = applyPadmotePage(PageIndex, Values, Sheet ? Sheet->CurrentCategories : None);
  if (Warning) {
    ::MessageBoxA(m_hWnd, resourceText(Warning).c_str(), resourceText(WarningCaption).c_str(),
                  MB_OK | MB_ICONWARNING);
    return FALSE;
  }
  return CPropertyPage::OnApply();
}

// A running timer is stopped and started anew, so a notice that replaces another still gets its
// full 3000 ms. If SetTimer fails, the text stays until the next notice.
void CPadmotePropertyPageVideo1::showNotice(const std::string &Text) {
  SetDlgItemText(NoticeLine, Text.c_str());
  if (NoticeTimer)
    KillTimer(NoticeTimerId);
  NoticeTimer = SetTimer(NoticeTimerId, NoticeMs, nullptr) != 0;
}

void CPadmotePropertyPageVideo1::OnTimer(UINT_PTR Id) {
  if (Id != NoticeTimerId)
    return;
  // A window timer repeats until it is killed, so it is stopped after its first tick.
  KillTimer(NoticeTimerId);
  NoticeTimer = false;
  SetDlgItemText(NoticeLine, " ");
}

void CPadmotePropertyPageVideo1::powerKeyNotice(int Key, int Category) {
  if (!m_hWnd || !::IsWindow(m_hWnd))
    return;
  // Compares with the category as edited on the page, which may not have been applied yet.
  const unsigned Notice = padmotePowerKeyNotice(Key, Category, Values.Category);
  // For these three keys a notice of 0 still empties the line, so an older text does not stay
  // beside a recorder category outside the table.
  if (Key == 21 || Key == 46 || Key == 47)
    showNotice(Notice ? resourceText(Notice) : std::string());
}

// The page keeps a reference to Log, so the log must outlive it.
CPadmotePropertyPageLog::CPadmotePropertyPageLog(const IrremoteLog &Log) : CPropertyPage(LogTemplate), Log(Log) {}

BOOL CPadmotePropertyPageLog::OnInitDialog() {
  CPropertyPage::OnInitDialog();
  for (const std::string &Line : Log.lines())
    append(Line);
  return TRUE;
}

void CPadmotePropertyPageLog::append(const std::string &Line) {
  // A line arriving before the window exists is not kept here; OnInitDialog later fills the list
  // from Log.lines().
  if (!m_hWnd)
    return;
  const LRESULT At = ::SendDlgItemMessageA(m_hWnd, LogList, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(Line.c_str()));
  // LB_ADDSTRING reports errors as negative values, so only a real index is selected.
  if (At >= 0)
    ::SendDlgItemMessageA(m_hWnd, LogList, LB_SETCURSEL, WPARAM(At), 0);
}

CPadmotePropertySheet::CPadmotePropertySheet(CWnd *Owner, bool HasRear, bool HasFront, const IrremoteLog *Log)
    : CPropertySheet(SheetCaption, Owner, 0) {
  // AddPage stores only a pointer, so the sheet's unique_ptr members own the pages and must keep
  // them while the sheet is in use. The page index follows the input and not the tab position:
  // with only a front input, the single video page still has index 1 and uses the second input's
  // registry values.
  if (HasRear) {
    Rear = std::make_unique<CPadmotePropertyPageVideo1>(0, RearCaption);
    Rear->Sheet = this;
    AddPage(Rear.get());
  }
  if (HasFront) {
    Front = std::make_unique<CPadmotePropertyPageVideo1>(1, FrontCaption);
    Front->Sheet = this;
    AddPage(Front.get());
  }
  if (Log) {
    LogPage = std::make_unique<CPadmotePropertyPageLog>(*Log);
    AddPage(LogPage.get());
  }
}

// Returns null when the computer lacks that input; an index other than 0 means the front page.
CPadmotePropertyPageVideo1 *CPadmotePropertySheet::videoPage(int PageIndex) const {
  return PageIndex == 0 ? Rear.get() : Front.get();
}

} // namespace irremote
