#include "schedwiz/wizard_pages.h"

#include "schedwiz/res/resource_ids.h"
#include "schedwiz/rw_sheet.h"
#include "schedwiz/wizard_text.h"

namespace schedwiz {

CWizPage::CWizPage(CRwSheet &Sheet, UINT Template) : CPropertyPage(Template), Sheet(Sheet), Template(Template) {}

void CWizPage::UseTitle(UINT TitleId) {
  if (TitleId == 0) {
    m_psp.dwFlags &= ~PSP_USETITLE;
    m_psp.pszTitle = nullptr;
    return;
  }
  Title = wizText(TitleId).c_str();
  m_psp.dwFlags |= PSP_USETITLE;
  m_psp.pszTitle = Title;
}

BOOL CWizPage::OnInitDialog() {
  CPropertyPage::OnInitDialog();
  Sheet.ApplyDialogFont(m_hWnd);
  return TRUE;
}

BOOL CWizPage::OnSetActive() {
  Sheet.SetWizardButtons(PSWIZB_BACK | PSWIZB_NEXT);
  return CPropertyPage::OnSetActive();
}

// ---- The mode page ------------------------------------------------------------------------

CModeSelect::CModeSelect(CRwSheet &Sheet) : CWizPage(Sheet, res::ModePage) {}

BOOL CModeSelect::OnSetActive() {
  Sheet.SetWizardButtons(PSWIZB_NEXT);
  Sheet.EnableExtraButton(false);
  return CPropertyPage::OnSetActive();
}

BOOL CModeSelect::OnCommand(WPARAM wParam, LPARAM lParam) {
  if (HIWORD(wParam) == BN_CLICKED) {
    switch (LOWORD(wParam)) {
    case res::ModeNewRadio: Chosen = ModeNew; break;
    case res::ModeChangeRadio: Chosen = ModeChange; break;
    case res::ModeMoveRadio: Chosen = ModeMove; break;
    case res::ModeExtendRadio: Chosen = ModeExtend; break;
    case res::ModeDeleteRadio: Chosen = ModeDelete; break;
    case res::ModeViewRadio: Chosen = ModeView; break;
    default: break;
    }
  }
  return CPropertyPage::OnCommand(wParam, lParam);
}

LRESULT CModeSelect::OnWizardNext() {
  Sheet.UsePagesOf(Chosen);
  return 0;
}

BOOL CModeSelect::OnWizardFinish() {
  ::MessageBox(m_hWnd, "まだ対応していません。", "", MB_OK);
  return FALSE;
}

// ---- The pages of the second part ---------------------------------------------------------

CConfirmReserve::CConfirmReserve(CRwSheet &Sheet) : CWizPage(Sheet, res::ConfirmPage) {}
CEndReserveWiz::CEndReserveWiz(CRwSheet &Sheet) : CWizPage(Sheet, res::FinishPage) {}
CMoveReserve::CMoveReserve(CRwSheet &Sheet) : CWizPage(Sheet, res::MovePage) {}
CExtensionReserve::CExtensionReserve(CRwSheet &Sheet) : CWizPage(Sheet, res::ExtendPage) {}

BOOL CEndReserveWiz::OnSetActive() {
  Sheet.SetWizardButtons(PSWIZB_BACK | PSWIZB_FINISH);
  return CPropertyPage::OnSetActive();
}

} // namespace schedwiz
