/*
 * Shows the live quality as three radio buttons and turns the checked one back into a number, with
 * Radios linking values and controls in both directions. Run makes the whole round from the
 * profile through the dialog and back.
 */
#include "roamview/app/live_quality_dialog.h"

#include "roamview/app/player_app.h"
#include "roamview/res/resource_ids.h"

namespace roamview {
namespace {

// The radios in the order of the values they stand for.
constexpr int Radios[] = {res::LiveLongPlayRadio, res::LiveStandardRadio, res::LiveHighRadio};

} // namespace

CLiveQualityDialog::CLiveQualityDialog(int LiveMode, bool FullQuality, CWnd *Parent)
    : CDialog(res::LiveQualityDialog, Parent), m_LiveMode(LiveMode), m_bFullQuality(FullQuality),
      m_Chosen(LiveMode) {}

BOOL CLiveQualityDialog::OnInitDialog() {
  CDialog::OnInitDialog();
  int Checked = res::LiveLongPlayRadio;
  // The range test guards the index into Radios, since the profile may hold any number; other
  // values show long play.
  if (m_bFullQuality && m_LiveMode >= 0 && m_LiveMode <= 2)
    Checked = Radios[m_LiveMode];
  if (!m_bFullQuality)
    for (int Id : {int(res::LiveStandardRadio), int(res::LiveHighRadio), int(res::LiveStandardNote),
                   int(res::LiveHighNote)})
      if (CWnd *Item = GetDlgItem(Id))
        Item->EnableWindow(FALSE);
  // The range goes by control id, where high quality comes first, the reverse of Radios.
  CheckRadioButton(res::LiveHighRadio, res::LiveLongPlayRadio, Checked);
  return TRUE;
}

void CLiveQualityDialog::OnOK() {
  // With no radio checked, m_Chosen keeps the constructor's value.
  for (int Value = 0; Value < 3; ++Value)
    if (IsDlgButtonChecked(Radios[Value]))
      m_Chosen = Value;
  CDialog::OnOK();
}

INT_PTR CLiveQualityDialog::Run(bool FullQuality, CWnd *Parent) {
  CWinApp *App = AfxGetApp();
  // Without an application object the dialog starts at 1 and nothing is saved.
  const int Mode = App ? int(App->GetProfileInt(SettingsSection, "LiveMode", 1)) : 1;
  CLiveQualityDialog Dialog(Mode, FullQuality, Parent);
  const INT_PTR Result = Dialog.DoModal();
  if (Result == IDOK && App)
    App->WriteProfileInt(SettingsSection, "LiveMode", Dialog.Chosen());
  return Result;
}

} // namespace roamview
