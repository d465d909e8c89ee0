// CTraceWindow: the explorer's diagnostic log, a modeless window with one
// list of lines "[line:tick] text", newest last; the oldest line goes once
// the list holds more than 10000. Clear empties the list (the numbering
// goes on), Copy puts every line on the clipboard, each ended by CR LF;
// OK and Esc only hide the window.
#pragma once

#include "platform/mfc/mfc.h"

#include <string>

namespace shelfview {

class CTraceWindow : public CDialog {
public:
  CTraceWindow() = default;
  ~CTraceWindow() override;

  // Creates the window hidden, without a parent.
  bool CreateHidden();
  void AddLine(const std::string &Text);
  void Toggle();
  // Every line, each followed by CR LF.
  std::string AllLines() const;

protected:
  void OnOK() override { ShowWindow(SW_HIDE); }
  void OnCancel() override { ShowWindow(SW_HIDE); }
  afx_msg void OnClear();
  afx_msg void OnCopy();
  DECLARE_MESSAGE_MAP()

private:
  int m_nLine = 0;
};

} // namespace shelfview
