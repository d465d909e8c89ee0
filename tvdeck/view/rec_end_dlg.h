// CRecEndDlg: how a recording the viewer asked for should end, chosen while
// it runs: after a duration counted from its start, at a clock time, or up
// to the longest allowed end. OK checks the choice against the clock and
// the limit (RecPlan::refusalOf) and keeps the dialog open with the
// refusal's message; the view then plans the accepted end.
#pragma once

#include "tvdeck/view/rec_plan.h"

#include "platform/mfc/mfc.h"

#include <cstdint>
#include <functional>

namespace tvdeck {

class CRecEndDlg : public CDialog {
public:
  static constexpr UINT TemplateId = 176;
  static constexpr UINT HelpContext = 2101;
  enum : int {
    IdcDuration = 1044, IdcClock = 1045, IdcLimit = 1046, IdcDurationList = 1047, IdcHour = 1049,
    IdcHourSpin = 1050, IdcMinute = 1051, IdcMinuteSpin = 1052, IdcLimitText = 1053, IdcHourRange = 1085,
  };

  // Now: the clock the check reads; Refuse shows a refusal's message.
  CRecEndDlg(const RecPlan &Plan, int StartSecondOfDay, std::function<int64_t()> Now,
             std::function<void(unsigned)> Refuse, bool JapaneseSystem);

  int m_nChoice = -1;        // RecLenMode
  CString m_strLimit;        // the longest allowed end, as text
  int m_nDurationIndex = -1; // (index + 1) x 30 minutes
  UINT m_nHour = 0;          // 0 to 29 (hours from 24 on are the next day) or 0 to 23
  UINT m_nMinute = 0;

protected:
  void DoDataExchange(CDataExchange *pDX) override;
  BOOL OnInitDialog() override;
  void OnOK() override;
  afx_msg void OnChoice(UINT Id);
  DECLARE_MESSAGE_MAP()

private:
  void enableChoice();

  const RecPlan &Plan;
  int StartSecondOfDay;
  std::function<int64_t()> Now;
  std::function<void(unsigned)> Refuse;
  bool JapaneseSystem;
};

} // namespace tvdeck
