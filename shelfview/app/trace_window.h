// CTraceWindow: the explorer's diagnostic log, a modeless window with one
// list of lines "[line:tick] text", newest last; the oldest line goes once
// the list holds more than 10000.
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

private:
  int m_nLine = 0;
};

} // namespace shelfview
