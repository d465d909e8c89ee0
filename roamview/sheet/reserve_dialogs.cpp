/*
 * Shows the small dialogs that ask about, count and report on timer recordings. The owner hands
 * over names, counts or a text, and OnInitDialog writes them into the controls once the window
 * exists. The count can also change while its dialog is open and is then written at once.
 */
#include "roamview/sheet/reserve_dialogs.h"

#include "roamview/res/resource_ids.h"

#include <cstdio>

namespace roamview::sheet {

namespace {

std::string loadFormat(UINT Id) {
  CString S;
  S.LoadString(Id);
  return std::string(static_cast<LPCSTR>(S));
}

// A format of two %s filled without reading past what it is given.
std::string fillTwo(const std::string &Format, const std::string &First, const std::string &Second) {
  // Each %s gives way to its argument, so this size holds the result and the closing zero: "Delete
  // %s?" with "News" and an empty second text gets 15 bytes and uses 13.
  std::vector<char> Out(Format.size() + First.size() + Second.size() + 1);
  std::snprintf(Out.data(), Out.size(), Format.c_str(), First.c_str(), Second.c_str());
  return Out.data();
}

} // namespace

CReserveDeleteDialog::CReserveDeleteDialog(CWnd *Parent) : CDialog(res::ReserveDeleteDialog, Parent) {
  m_nIDHelp = 7000;
}

void CReserveDeleteDialog::SetServerReserve(const std::string &Name, const std::string &Host) {
  Server = true;
  Capsule = Name;
  Computer = Host;
}

void CReserveDeleteDialog::SetLocalReserve(const std::string &Name) {
  Server = false;
  Capsule = Name;
  Computer.clear();
}

std::string CReserveDeleteDialog::question() const {
  if (!Server)
    return fillTwo(loadFormat(res::ReserveDeleteQuestion), Capsule, "");
  // 0x0411 is Japanese. The arguments are swapped here because the %s of a format take them
  // strictly in order.
  if (GetSystemDefaultLangID() == 0x0411)
    return fillTwo(loadFormat(res::ReserveServerDeleteQuestion), Computer, Capsule);
  return fillTwo(loadFormat(res::ReserveServerDeleteQuestion), Capsule, Computer);
}

BOOL CReserveDeleteDialog::OnInitDialog() {
  CDialog::OnInitDialog();
  ::SetDlgItemText(m_hWnd, res::ReserveDeleteText, question().c_str());
  ::SetWindowContextHelpId(m_hWnd, 7000);
  // "No" is the default: the question is answered on purpose.
  ::SetFocus(::GetDlgItem(m_hWnd, IDCANCEL));
  // FALSE keeps the focus set above; TRUE would let the dialog manager move it to the first
  // control.
  return FALSE;
}

CReserveCountDialog::CReserveCountDialog(CWnd *Parent) : CDialog(res::ReserveCountDialog, Parent) {}

CReserveCountDialog::CReserveCountDialog(UINT Template, CWnd *Parent) : CDialog(Template, Parent) {}

void CReserveCountDialog::SetTotal(int N) {
  Count = 0;
  Total = N;
}

void CReserveCountDialog::SetCount(int N) {
  Count = N;
  Counted = true;
  showCount();
}

// A count set before the window exists is only kept; OnInitDialog shows it later.
void CReserveCountDialog::showCount() {
  if (!m_hWnd || !Counted)
    return;
  char Text[32];
  std::snprintf(Text, sizeof Text, "%d / %d", Count, Total);
  ::SetDlgItemText(m_hWnd, res::ReserveCountText, Text);
}

// Cancel is hidden because OnCancel is empty and the button would do nothing.
BOOL CReserveCountDialog::OnInitDialog() {
  CDialog::OnInitDialog();
  ::ShowWindow(::GetDlgItem(m_hWnd, IDCANCEL), SW_HIDE);
  showCount();
  return TRUE;
}

CReserveDeleteCountDialog::CReserveDeleteCountDialog(CWnd *Parent)
    : CReserveCountDialog(res::ReserveDeleteCountDialog, Parent) {}

CReserveReportDialog::CReserveReportDialog(std::string Text, CWnd *Parent)
    : CDialog(res::ReserveReportDialog, Parent), Report(std::move(Text)) {}

BOOL CReserveReportDialog::OnInitDialog() {
  CDialog::OnInitDialog();
  ::SetDlgItemText(m_hWnd, res::ReserveReportText, Report.c_str());
  return TRUE;
}

} // namespace roamview::sheet
