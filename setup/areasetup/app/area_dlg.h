// CAreaDlg: the area dialog of regions 1 and 81, a view of AreaDialogModel.
// Every notification goes to the model and the controls are then shown
// again from its state, so the rules live (and are tested) in one place.
#pragma once

#include "setup/areasetup/area_dialog_model.h"

#include "platform/mfc/mfc.h"

#include <memory>

namespace areasetup {

constexpr UINT IddAreaDialog = 4102;

class CAreaDlg : public CDialog {
public:
  CAreaDlg(int Region, bool FirstSetup);

protected:
  BOOL OnInitDialog() override;
  void OnOK() override;

  afx_msg void OnCable() { click(IdcCable); }
  afx_msg void OnAntenna() { click(IdcAntenna); }
  afx_msg void OnSetTopBox() { click(IdcSetTopBox); }
  afx_msg void OnPrefectureChange();
  afx_msg void OnAreaChange();
  afx_msg void OnPlanChange();
  afx_msg void OnSourceChange();

  DECLARE_MESSAGE_MAP()

private:
  void click(int Control);
  void fill(int Control, const ComboState &Box);
  int selectionOf(int Control) const;
  void showState();

  int Region;
  bool FirstSetup;
  areatables::StationList Stations;
  std::unique_ptr<AreaDialogModel> Model;
};

} // namespace areasetup
