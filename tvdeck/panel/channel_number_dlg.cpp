/*
 * Saves up to 255 typed characters in m_strText before the base OnOK ends the dialog.
 */
#include "tvdeck/panel/channel_number_dlg.h"

namespace tvdeck {

void CChannelNumberDlg::OnOK() {
  char Text[256] = {};
  GetDlgItemText(IdcNumber, Text, sizeof Text);
  m_strText = Text;
  CDialog::OnOK();
}

} // namespace tvdeck
