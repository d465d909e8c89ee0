// CChannelNumberDlg: the channel-number entry of the channel menu. One text
// field; the panel reads the text as a caption or a number
// (CBasicOperationWnd::TuneChannelText).
#pragma once

#include "platform/mfc/mfc.h"

#include <string>

namespace tvdeck {

class CChannelNumberDlg : public CDialog {
public:
  static constexpr UINT TemplateId = 258;
  static constexpr int IdcNumber = 1077;

  explicit CChannelNumberDlg(CWnd *Parent = nullptr) : CDialog(TemplateId, Parent) {}

  // What was typed when the dialog ended with OK.
  std::string m_strText;

protected:
  void OnOK() override;
};

} // namespace tvdeck
