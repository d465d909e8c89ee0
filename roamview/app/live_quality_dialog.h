// The picture quality of live TV (dialog 221): long play, standard or high
// quality, kept in the profile value "LiveMode" of "Settings" (0, 1, 2 in
// that order). A computer that does not play MPEG-2 gets long play only.
#pragma once

#include "platform/mfc/mfc.h"

namespace roamview {

class CLiveQualityDialog : public CDialog {
public:
  // LiveMode as the profile holds it (default 1); FullQuality whether this
  // computer plays MPEG-2.
  CLiveQualityDialog(int LiveMode, bool FullQuality, CWnd *Parent = nullptr);

  // After OK: the value to keep in "LiveMode".
  int Chosen() const { return m_Chosen; }

  // Reads "LiveMode" of the application's profile, shows the dialog and
  // writes the choice back on OK.
  static INT_PTR Run(bool FullQuality, CWnd *Parent = nullptr);

protected:
  BOOL OnInitDialog() override;
  void OnOK() override;

private:
  int m_LiveMode;
  bool m_bFullQuality;
  int m_Chosen;
};

} // namespace roamview
