/*
 * Lets the user pick how a running recording ends and closes with IDOK only once the plan accepts
 * the choice. The caller fills the public members before DoModal and reads them back afterwards;
 * data exchange carries them to and from the controls. Choosing a radio button enables just the
 * inputs its mode uses. The plan is only consulted, not changed, and is held by reference, so it
 * must outlive the dialog.
 */
#include "tvdeck/view/rec_end_dlg.h"

#include "platform/comctl/comctl.h"

#include <initializer_list>

namespace tvdeck {

namespace {
// On a Japanese system 29:59 means 5:59 on the day after the start; RecPlan::endFor does the
// conversion.
constexpr UINT LastHourJapanese = 29, LastHour = 23, LastMinute = 59;
} // namespace

// The range entry and the subtraction in OnChoice both need the three radio identifiers to stay
// consecutive, in RecLenMode order.
BEGIN_MESSAGE_MAP(CRecEndDlg, CDialog)
ON_COMMAND_RANGE(CRecEndDlg::IdcDuration, CRecEndDlg::IdcLimit, &CRecEndDlg::OnChoice)
END_MESSAGE_MAP()

CRecEndDlg::CRecEndDlg(const RecPlan &Plan, int StartSecondOfDay, std::function<int64_t()> Now,
                       std::function<void(unsigned)> Refuse, bool JapaneseSystem)
    : CDialog(TemplateId), Plan(Plan), StartSecondOfDay(StartSecondOfDay), Now(std::move(Now)),
      Refuse(std::move(Refuse)), JapaneseSystem(JapaneseSystem) {}

void CRecEndDlg::DoDataExchange(CDataExchange *pDX) {
  CDialog::DoDataExchange(pDX);
  // Yields the button's position in its group, 0 to 2, which serves directly as the RecLenMode; -1
  // means none is marked.
  DDX_Radio(pDX, IdcDuration, m_nChoice);
  DDX_Text(pDX, IdcLimitText, m_strLimit);
  DDX_CBIndex(pDX, IdcDurationList, m_nDurationIndex);
  DDX_Text(pDX, IdcHour, m_nHour);
  // Must directly follow the DDX call for the hour, since on a failed check MFC returns the focus
  // to the control exchanged last.
  DDV_MinMaxUInt(pDX, m_nHour, 0, JapaneseSystem ? LastHourJapanese : LastHour);
  DDX_Text(pDX, IdcMinute, m_nMinute);
  DDV_MinMaxUInt(pDX, m_nMinute, 0, LastMinute);
}

BOOL CRecEndDlg::OnInitDialog() {
  // The durations offered: 30 minutes to 3 hours.
  if (CWnd *List = GetDlgItem(IdcDurationList); List && List->SendMessage(CB_GETCOUNT, 0, 0) == 0) {
    for (int Step = 0; Step <= RecPlan::LastStep; ++Step) {
      // Step 0 gives 0:30, step 2 gives 1:30 and step 5 gives 3:00, so the list index equals the
      // plan's Step.
      const int Minutes = (Step + 1) * 30;
      CString Text;
      Text.Format("%d:%02d", Minutes / 60, Minutes % 60);
      List->SendMessage(CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(static_cast<LPCSTR>(Text)));
    }
  }
  // The base class runs the first data exchange here, and DDX_CBIndex can only select an entry
  // that exists, so the list has to be filled before this call.
  CDialog::OnInitDialog();
  SetWindowContextHelpId(HelpContext);
  const UINT LastH = JapaneseSystem ? LastHourJapanese : LastHour;
  CString Range;
  Range.Format("(0-%u)", LastH);
  SetDlgItemText(IdcHourRange, Range);
  SendDlgItemMessage(IdcHourSpin, UDM_SETRANGE32, 0, LastH);
  SendDlgItemMessage(IdcMinuteSpin, UDM_SETRANGE32, 0, LastMinute);
  enableChoice();
  return TRUE;
}

void CRecEndDlg::OnChoice(UINT Id) {
  m_nChoice = int(Id) - IdcDuration;
  // The radio's mark follows the choice, however the command came.
  CheckRadioButton(IdcDuration, IdcLimit, int(Id));
  enableChoice();
}

void CRecEndDlg::enableChoice() {
  const auto enable = [this](std::initializer_list<int> Ids, bool On) {
    for (int Id : Ids)
      if (CWnd *Control = GetDlgItem(Id))
        Control->EnableWindow(On);
  };
  enable({IdcDurationList}, m_nChoice == RecLenSteps);
  enable({IdcHour, IdcMinute, IdcHourSpin, IdcMinuteSpin}, m_nChoice == RecLenClock);
  enable({IdcLimitText}, m_nChoice == RecLenLimit);
}

// The clock is read at each press, so a choice that was valid when the dialog opened can be
// refused later. A failed exchange or a refusal leaves the dialog open.
void CRecEndDlg::OnOK() {
  if (!UpdateData(TRUE))
    return;
  const unsigned Refusal =
      Plan.refusalOf(m_nChoice, m_nDurationIndex, int(m_nHour), int(m_nMinute), StartSecondOfDay, Now());
  if (Refusal) {
    Refuse(Refusal);
    return;
  }
  EndDialog(IDOK);
}

} // namespace tvdeck
