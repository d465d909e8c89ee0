// The information pane of the timer-recording pages: black, six bands of
// 28 pixels, each a grey label over an orange value: the capsule name, the
// start, the stop, the channel, the recording mode and the memo (the memo
// word-wrapped below its label).
#pragma once

#include "platform/gdi/gdi.h"
#include "platform/mfc/mfc.h"

#include <array>
#include <string>

namespace roamview::sheet {

class CReserveInfoView : public CWnd {
public:
  // A child of Parent with control id 1 and the window name "Info".
  BOOL CreateView(CWnd *Parent, const RECT &Place, HFONT Font);

  void ShowReserveInfo(const std::string &Name, const std::string &Start, const std::string &Stop,
                       const std::string &Channel, const std::string &Mode, const std::string &Memo);
  void ClearReserveInfo();
  // The texts shown, in band order (for the pages and tests).
  const std::array<std::string, 6> &values() const { return Values; }

protected:
  afx_msg void OnPaint();
  afx_msg BOOL OnEraseBkgnd(CDC *Dc);
  DECLARE_MESSAGE_MAP()

private:
  std::array<std::string, 6> Values;
  HFONT Font = nullptr;
};

} // namespace roamview::sheet
