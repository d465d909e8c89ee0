/*
 * Checks for other schedulers and, when one is found, shows a dialog with the timer and job texts
 * the check returned. Show runs Check first, and the result left in Found fills the controls once
 * the window exists. ModalShown is set before the window is made, because closing and final
 * cleanup both depend on it.
 */
#include "schedwiz/schedule_warn_dlg.h"

#include "schedwiz/res/resource_ids.h"
#include "schedwiz/wizard_text.h"

namespace schedwiz {

CScheduleWarnDlg::CScheduleWarnDlg(CWnd *TheParent, std::shared_ptr<SchedulerProbe> TheProbe)
    : CDialog(res::ScheduleWarnDialog, TheParent), Probe(std::move(TheProbe)), Parent(TheParent) {
  // Check dereferences the probe without a test, so a null argument is replaced here.
  if (!Probe)
    Probe = std::make_shared<SchedulerProbe>();
}

bool CScheduleWarnDlg::Check() {
  Found = CheckSchedulers(*Probe);
  return Found.any();
}

bool CScheduleWarnDlg::Show(bool Modal) {
  if (!Check())
    return false;
  ModalShown = Modal;
  if (Modal) {
    DoModal();
    return true;
  }
  return Create(res::ScheduleWarnDialog, Parent) != FALSE;
}

BOOL CScheduleWarnDlg::OnInitDialog() {
  CDialog::OnInitDialog();
  HMODULE Library = textModule();
  HICON Icon = Library ? LoadIcon(Library, MAKEINTRESOURCE(res::WarningIcon)) : nullptr;
  if (!Icon)
    Icon = LoadIcon(nullptr, IDI_WARNING);
  SendDlgItemMessage(res::WarnIcon, STM_SETICON, reinterpret_cast<WPARAM>(Icon), 0);
  auto showGroup = [&](bool On, int Label, int Text, const std::string &Value) {
    if (On) {
      SetDlgItemText(Text, Value.c_str());
      return;
    }
    ::ShowWindow(::GetDlgItem(m_hWnd, Label), SW_HIDE);
    ::ShowWindow(::GetDlgItem(m_hWnd, Text), SW_HIDE);
  };
  showGroup(Found.TimerOn, res::WarnTimerLabel, res::WarnTimerText, Found.TimerText);
  showGroup(Found.JobOn, res::WarnJobLabel, res::WarnJobText, Found.JobText);
  return TRUE;
}

// CDialog::OnOK ends a modal loop; a modeless window has to be destroyed instead, which leads to
// PostNcDestroy and the delete there.
void CScheduleWarnDlg::OnOK() {
  if (ModalShown)
    CDialog::OnOK();
  else
    DestroyWindow();
}

void CScheduleWarnDlg::OnCancel() {
  if (ModalShown)
    CDialog::OnCancel();
  else
    DestroyWindow();
}

void CScheduleWarnDlg::PostNcDestroy() {
  CDialog::PostNcDestroy();
  if (!ModalShown)
    delete this;
}

} // namespace schedwiz
