/*
 * Shows and edits the four numbers in the sheet's Values through two property pages. The pages
 * refer back to the sheet and read Values only when their dialog is initialised, so the owner
 * fills Values after constructing the sheet and before showing it. From then on each handler
 * writes the user's choice straight into Values, before the sheet is confirmed; Values alone
 * therefore does not tell whether the user pressed OK.
 */
#include "irremote/remocon_sheet.h"

#include <string>

namespace irremote {
namespace {

constexpr UINT SheetCaption = 8067;
constexpr UINT LookTemplate = 8065, CategoryTemplate = 8066;
constexpr int PositionList = 8161, FontSizeList = 8162, KeepShownButton = 8159, FadeOutButton = 8160;
// The ids of a radio group must stay consecutive, because CheckRadioButton clears the whole range
// from the first id to the last. The same holds for 8159 and 8160 above.
constexpr int CategoryButtons[3] = {8151, 8152, 8153};
// The order is the meaning: an entry's index in the list is the number stored in Position, and
// likewise for FontSize below.
constexpr UINT PositionTexts[4] = {8048, 8049, 8050, 8052};
constexpr UINT FontSizeTexts[2] = {8053, 8055};

void fillList(HWND Page, int Id, const UINT *Texts, size_t Count, int Selected) {
  HWND List = ::GetDlgItem(Page, Id);
  for (size_t I = 0; I < Count; ++I) {
    CString Text;
    Text.LoadString(Texts[I]);
    ::SendMessageA(List, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(static_cast<LPCSTR>(Text)));
  }
  ::SendMessageA(List, CB_SETCURSEL, WPARAM(Selected), 0);
}

// The list's selection, or Keep when it reports none.
int selectionOr(HWND Page, int Id, int Keep) {
  const LRESULT Index = ::SendDlgItemMessageA(Page, Id, CB_GETCURSEL, 0, 0);
  return Index == CB_ERR ? Keep : int(Index);
}

} // namespace

BEGIN_MESSAGE_MAP(CRemoconPropertyPage1, CPropertyPage)
  ON_CBN_SELCHANGE(PositionList, &CRemoconPropertyPage1::OnPositionChanged)
  ON_CBN_SELCHANGE(FontSizeList, &CRemoconPropertyPage1::OnFontSizeChanged)
  ON_BN_CLICKED(KeepShownButton, &CRemoconPropertyPage1::OnKeepShown)
  ON_BN_CLICKED(FadeOutButton, &CRemoconPropertyPage1::OnFadeOut)
END_MESSAGE_MAP()

CRemoconPropertyPage1::CRemoconPropertyPage1(CRemoconPropertySheet &Sheet)
    : CPropertyPage(LookTemplate), Sheet(Sheet) {
  m_psp.dwFlags &= ~PSP_HASHELP;
}

BOOL CRemoconPropertyPage1::OnInitDialog() {
  CPropertyPage::OnInitDialog();
  const RemoconSheetValues &V = Sheet.Values;
  // A stored value outside a list shows as its default entry; it is written
  // back unchanged unless the user picks another.
  const int Position = V.Position == 0 || V.Position == 2 || V.Position == 3 ? V.Position : 1;
  // A stored Position of 7, for example, selects entry 1 while Values.Position stays 7.
  fillList(m_hWnd, PositionList, PositionTexts, std::size(PositionTexts), Position);
  fillList(m_hWnd, FontSizeList, FontSizeTexts, std::size(FontSizeTexts), V.FontSize == 1 ? 1 : 0);
  CheckRadioButton(KeepShownButton, FadeOutButton, V.FadeoutMode == 0 ? KeepShownButton : FadeOutButton);
  return TRUE;
}

void CRemoconPropertyPage1::OnPositionChanged() {
  Sheet.Values.Position = selectionOr(m_hWnd, PositionList, Sheet.Values.Position);
}
void CRemoconPropertyPage1::OnFontSizeChanged() {
  Sheet.Values.FontSize = selectionOr(m_hWnd, FontSizeList, Sheet.Values.FontSize);
}
void CRemoconPropertyPage1::OnKeepShown() { Sheet.Values.FadeoutMode = 0; }
void CRemoconPropertyPage1::OnFadeOut() { Sheet.Values.FadeoutMode = 1; }

BEGIN_MESSAGE_MAP(CRemoconPropertyPage2, CPropertyPage)
  ON_BN_CLICKED(8151, &CRemoconPropertyPage2::OnCategory0)
  ON_BN_CLICKED(8152, &CRemoconPropertyPage2::OnCategory1)
  ON_BN_CLICKED(8153, &CRemoconPropertyPage2::OnCategory2)
END_MESSAGE_MAP()

CRemoconPropertyPage2::CRemoconPropertyPage2(CRemoconPropertySheet &Sheet)
    : CPropertyPage(CategoryTemplate), Sheet(Sheet) {
  m_psp.dwFlags &= ~PSP_HASHELP;
}

BOOL CRemoconPropertyPage2::OnInitDialog() {
  CPropertyPage::OnInitDialog();
  const int Id = Sheet.Values.PcCategoryId;
  // An id other than 1 or 2 shows as the first category; Values is not corrected.
  CheckRadioButton(CategoryButtons[0], CategoryButtons[2], CategoryButtons[Id == 1 || Id == 2 ? Id : 0]);
  return TRUE;
}

void CRemoconPropertyPage2::OnCategory0() { Sheet.Values.PcCategoryId = 0; }
void CRemoconPropertyPage2::OnCategory1() { Sheet.Values.PcCategoryId = 1; }
void CRemoconPropertyPage2::OnCategory2() { Sheet.Values.PcCategoryId = 2; }

// The pages only store the reference while the sheet is still being constructed. AddPage takes
// pointers to members, so the pages live as long as the sheet.
CRemoconPropertySheet::CRemoconPropertySheet(CWnd *Owner)
    : CPropertySheet(SheetCaption, Owner, 0), Look(*this), Category(*this) {
  m_psh.dwFlags |= PSH_NOAPPLYNOW;
  m_psh.dwFlags &= ~PSH_HASHELP;
  AddPage(&Look);
  AddPage(&Category);
}

} // namespace irremote
