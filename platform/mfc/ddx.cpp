/*
 * Moves values between dialog controls and member variables and checks them on the way in.
 * UpdateData builds a CDataExchange and hands it to DoDataExchange, whose DDX_ calls each prepare
 * a control and then read or write it depending on m_bSaveAndValidate. The exchange object
 * remembers the control prepared last, so a DDV_ check must follow the DDX_ call it belongs to. A
 * failure leaves through an exception that UpdateData turns into FALSE, which skips the remaining
 * calls in the list.
 */
#include "platform/mfc/ddx.h"

#include "platform/mfc/win_app.h"

#include <cerrno>
#include <cfloat>
#include <climits>
#include <cstdio>
#include <cstdlib>

namespace {

// Thrown by CDataExchange::Fail, caught by UpdateData.
struct ExchangeFailed {};

CString textOf(HWND Control) {
  CString Text;
  // May be larger than the real text, so the count GetWindowText returns decides the final length.
  const int Length = GetWindowTextLength(Control);
  // The size passed includes the terminator, hence one more than the length.
  const int Got = GetWindowText(Control, Text.GetBufferSetLength(Length), Length + 1);
  Text.ReleaseBuffer(Got < 0 ? 0 : Got);
  return Text;
}

bool onlyBlanks(const char *P) {
  while (*P == ' ' || *P == '\t')
    ++P;
  return *P == '\0';
}

// Whole-text parses: blanks around the number are allowed, nothing else.
bool parseSigned(const CString &Text, long long Min, long long Max, long long &Out) {
  // Accepts " 42 " because strtoll skips the leading blank and onlyBlanks passes the trailing one.
  // "42x" fails on the rest, and an empty text fails because End stays at Start.
  const char *Start = Text;
  char *End = nullptr;
  // strtoll sets errno on overflow but does not clear it on success, so an old ERANGE would reject
  // a good number.
  errno = 0;
  const long long Value = std::strtoll(Start, &End, 10);
  if (End == Start || errno == ERANGE || !onlyBlanks(End) || Value < Min || Value > Max)
    return false;
  // Written only on success; a failed parse leaves the caller's variable alone.
  Out = Value;
  return true;
}

bool parseUnsigned(const CString &Text, unsigned long long Max, unsigned long long &Out) {
  const char *Start = Text;
  // Skips the blanks first so that the sign test below sees the first character of the number.
  while (*Start == ' ' || *Start == '\t')
    ++Start;
  if (*Start == '-')
    return false; // strtoull would wrap a negative number round
  char *End = nullptr;
  errno = 0;
  const unsigned long long Value = std::strtoull(Start, &End, 10);
  // With Max at UINT_MAX, 4294967295 passes and 4294967296 is refused, though it fits the wider
  // type.
  if (End == Start || errno == ERANGE || !onlyBlanks(End) || Value > Max)
    return false;
  Out = Value;
  return true;
}

// The message box comes first because it takes the focus; Fail then puts the focus on the control.
// Callers rely on this not returning and go on to use the parsed value without an else.
[[noreturn]] void failWith(CDataExchange *pDX, const CString &Message) {
  AfxMessageBox(Message, MB_ICONEXCLAMATION);
  pDX->Fail();
}

// Format must match the type of Number, which the template does not check. Output beyond 63
// characters would be cut off.
template <class Number> void formatInto(HWND Control, const char *Format, Number Value) {
  char Text[64];
  std::snprintf(Text, sizeof(Text), Format, Value);
  SetWindowText(Control, Text);
}

// The radio buttons of the group that starts at First, in tab order.
template <class Fn> void forEachRadio(HWND First, Fn &&Visit) {
  int Index = 0;
  for (HWND Button = First; Button; Button = GetWindow(Button, GW_HWNDNEXT)) {
    // The first button normally carries WS_GROUP itself, so only a later window with that style
    // ends the group.
    if (Button != First && (GetWindowLong(Button, GWL_STYLE) & WS_GROUP))
      break;
    // Other controls between the buttons are passed over without using up an index: radio, label,
    // radio gives 0 and 1.
    if (!(SendMessage(Button, WM_GETDLGCODE, 0, 0) & DLGC_RADIOBUTTON))
      continue;
    Visit(Button, Index++);
  }
}

} // namespace

// Members read before a failing control keep their new values; nothing is rolled back. Exceptions
// of other types pass through to the caller.
BOOL CWnd::UpdateData(BOOL bSaveAndValidate) {
  CDataExchange Exchange(this, bSaveAndValidate);
  try {
    DoDataExchange(&Exchange);
  } catch (const ExchangeFailed &) {
    return FALSE;
  }
  return TRUE;
}

CDataExchange::CDataExchange(CWnd *pDlgWnd, BOOL bSaveAndValidate)
    : m_bSaveAndValidate(bSaveAndValidate), m_pDlgWnd(pDlgWnd) {}

HWND CDataExchange::PrepareCtrl(int nIDC) {
  HWND Control = GetDlgItem(m_pDlgWnd->GetSafeHwnd(), nIDC);
  // Recorded before the value is read, so a failed parse or check can send the user back to this
  // control.
  m_idLastControl = Control;
  m_bEditLastControl = FALSE;
  return Control;
}

HWND CDataExchange::PrepareEditCtrl(int nIDC) {
  HWND Control = PrepareCtrl(nIDC);
  // Has to follow PrepareCtrl, which resets the flag to FALSE.
  m_bEditLastControl = TRUE;
  return Control;
}

void CDataExchange::Fail() {
  // There may be no control to return to: GetDlgItem gives null for an unknown id, and the window
  // may be gone by now.
  if (m_idLastControl && IsWindow(m_idLastControl)) {
    SetFocus(m_idLastControl);
    if (m_bEditLastControl)
      SendMessage(m_idLastControl, EM_SETSEL, 0, -1);
  }
  // Unwinds through DoDataExchange to UpdateData, so a Fail outside an UpdateData call has no
  // handler here.
  throw ExchangeFailed{};
}

// ---- DDX -------------------------------------------------------------------------------------

void DDX_Text(CDataExchange *pDX, int nIDC, CString &value) {
  HWND Control = pDX->PrepareEditCtrl(nIDC);
  if (pDX->m_bSaveAndValidate)
    value = textOf(Control);
  else
    SetWindowText(Control, value);
}

void DDX_Text(CDataExchange *pDX, int nIDC, int &value) {
  HWND Control = pDX->PrepareEditCtrl(nIDC);
  if (!pDX->m_bSaveAndValidate) {
    formatInto(Control, "%d", value);
    return;
  }
  // The parse uses a wider type so that a number too large for int is seen and refused, not cut
  // down. On failure value keeps its old content.
  long long Parsed = 0;
  if (!parseSigned(textOf(Control), INT_MIN, INT_MAX, Parsed))
    failWith(pDX, "Please enter an integer.");
  value = static_cast<int>(Parsed);
}

void DDX_Text(CDataExchange *pDX, int nIDC, long &value) {
  HWND Control = pDX->PrepareEditCtrl(nIDC);
  if (!pDX->m_bSaveAndValidate) {
    formatInto(Control, "%ld", value);
    return;
  }
  long long Parsed = 0;
  // The limits follow the platform's long, which may be 32 or 64 bits wide.
  if (!parseSigned(textOf(Control), LONG_MIN, LONG_MAX, Parsed))
    failWith(pDX, "Please enter an integer.");
  value = static_cast<long>(Parsed);
}

void DDX_Text(CDataExchange *pDX, int nIDC, UINT &value) {
  HWND Control = pDX->PrepareEditCtrl(nIDC);
  if (!pDX->m_bSaveAndValidate) {
    formatInto(Control, "%u", value);
    return;
  }
  unsigned long long Parsed = 0;
  if (!parseUnsigned(textOf(Control), UINT_MAX, Parsed))
    failWith(pDX, "Please enter a positive integer.");
  value = static_cast<UINT>(Parsed);
}

void DDX_Text(CDataExchange *pDX, int nIDC, double &value) {
  HWND Control = pDX->PrepareEditCtrl(nIDC);
  if (!pDX->m_bSaveAndValidate) {
    char Text[64];
    // DBL_DIG significant digits, 15 for the usual double, show 0.1 as "0.1" without binary
    // rounding noise. A value that needs more digits does not read back exactly.
    std::snprintf(Text, sizeof(Text), "%.*g", DBL_DIG, value);
    SetWindowText(Control, Text);
    return;
  }
  const CString Text = textOf(Control);
  const char *Start = Text;
  char *End = nullptr;
  errno = 0;
  // Exponents are accepted too, so "1e3" reads as 1000.
  const double Parsed = std::strtod(Start, &End);
  if (End == Start || errno == ERANGE || !onlyBlanks(End))
    failWith(pDX, "Please enter a number.");
  value = Parsed;
}

void DDX_Check(CDataExchange *pDX, int nIDC, int &value) {
  HWND Control = pDX->PrepareCtrl(nIDC);
  if (pDX->m_bSaveAndValidate)
    value = static_cast<int>(SendMessage(Control, BM_GETCHECK, 0, 0));
  else
    SendMessage(Control, BM_SETCHECK, static_cast<WPARAM>(value), 0);
}

void DDX_Radio(CDataExchange *pDX, int nIDC, int &value) {
  HWND First = pDX->PrepareCtrl(nIDC);
  if (pDX->m_bSaveAndValidate) {
    // Remains -1 when no button in the group is checked.
    value = -1;
    forEachRadio(First, [&](HWND Button, int Index) {
      // The test on value keeps the first checked button should several report being checked.
      if (value < 0 && SendMessage(Button, BM_GETCHECK, 0, 0) == BST_CHECKED)
        value = Index;
    });
    return;
  }
  forEachRadio(First, [&](HWND Button, int Index) {
    // Each button is set explicitly, so the old choice is cleared; a value of -1 matches no index
    // and unchecks the whole group.
    SendMessage(Button, BM_SETCHECK, Index == value ? BST_CHECKED : BST_UNCHECKED, 0);
  });
}

void DDX_LBIndex(CDataExchange *pDX, int nIDC, int &index) {
  HWND Control = pDX->PrepareCtrl(nIDC);
  // LB_GETCURSEL reports no selection as LB_ERR, which is -1, and writing -1 clears the selection,
  // so the value works in both directions.
  if (pDX->m_bSaveAndValidate)
    index = static_cast<int>(SendMessage(Control, LB_GETCURSEL, 0, 0));
  else
    SendMessage(Control, LB_SETCURSEL, static_cast<WPARAM>(index), 0);
}

void DDX_CBIndex(CDataExchange *pDX, int nIDC, int &index) {
  HWND Control = pDX->PrepareCtrl(nIDC);
  if (pDX->m_bSaveAndValidate)
    index = static_cast<int>(SendMessage(Control, CB_GETCURSEL, 0, 0));
  else
    SendMessage(Control, CB_SETCURSEL, static_cast<WPARAM>(index), 0);
}

void DDX_LBString(CDataExchange *pDX, int nIDC, CString &value) {
  HWND Control = pDX->PrepareCtrl(nIDC);
  if (!pDX->m_bSaveAndValidate) {
    // The -1 starts the search at the top of the list. If no item matches, the current selection
    // stays.
    SendMessage(Control, LB_SELECTSTRING, static_cast<WPARAM>(-1),
                reinterpret_cast<LPARAM>(static_cast<LPCSTR>(value)));
    return;
  }
  // Emptied first, so the early returns below leave an empty string and not the previous value.
  value.Empty();
  const LRESULT Index = SendMessage(Control, LB_GETCURSEL, 0, 0);
  if (Index < 0)
    return;
  const LRESULT Length = SendMessage(Control, LB_GETTEXTLEN, static_cast<WPARAM>(Index), 0);
  if (Length < 0)
    return;
  const LRESULT Got = SendMessage(Control, LB_GETTEXT, static_cast<WPARAM>(Index),
                                  reinterpret_cast<LPARAM>(value.GetBufferSetLength(static_cast<int>(Length))));
  // Sets the length to what was actually copied, or to zero if the item could not be read.
  value.ReleaseBuffer(Got < 0 ? 0 : static_cast<int>(Got));
}

void DDX_CBString(CDataExchange *pDX, int nIDC, CString &value) {
  HWND Control = pDX->PrepareEditCtrl(nIDC);
  // The low two bits hold the combo box kind as a number, not as separate flags, so they are
  // masked and compared whole. Only CBS_DROPDOWNLIST has no edit field.
  const bool HasEdit = (GetWindowLong(Control, GWL_STYLE) & 0x3) != CBS_DROPDOWNLIST;
  if (!pDX->m_bSaveAndValidate) {
    const LRESULT Found = SendMessage(Control, CB_SELECTSTRING, static_cast<WPARAM>(-1),
                                      reinterpret_cast<LPARAM>(static_cast<LPCSTR>(value)));
    if (Found == CB_ERR && HasEdit)
      SetWindowText(Control, value);
    return;
  }
  // With an edit field the typed text counts, even if it matches no item in the list.
  if (HasEdit) {
    value = textOf(Control);
    return;
  }
  value.Empty();
  const LRESULT Index = SendMessage(Control, CB_GETCURSEL, 0, 0);
  if (Index < 0)
    return;
  const LRESULT Length = SendMessage(Control, CB_GETLBTEXTLEN, static_cast<WPARAM>(Index), 0);
  if (Length < 0)
    return;
  const LRESULT Got = SendMessage(Control, CB_GETLBTEXT, static_cast<WPARAM>(Index),
                                  reinterpret_cast<LPARAM>(value.GetBufferSetLength(static_cast<int>(Length))));
  value.ReleaseBuffer(Got < 0 ? 0 : static_cast<int>(Got));
}

void DDX_Control(CDataExchange *pDX, int nIDC, CWnd &rControl) {
  // DoDataExchange runs for every UpdateData, so an rControl that already has a window is left
  // alone.
  if (rControl.GetSafeHwnd())
    return;
  HWND Control = pDX->PrepareCtrl(nIDC);
  // Unlike a failed parse, this stops the exchange without a message box, and in either direction.
  if (!Control || !rControl.SubclassWindow(Control))
    pDX->Fail(); // a template without the control is the program's fault
}

// ---- DDV -------------------------------------------------------------------------------------

// Checks run when reading only; writing leaves the member as it is.
template <class Number>
static void checkRange(CDataExchange *pDX, Number Value, Number Min, Number Max,
                       const char *Format) {
  // Both bounds are allowed: with 1 to 65535, 1 and 65535 pass and 0 fails. A NaN fails as well,
  // since both comparisons are false for it.
  if (!pDX->m_bSaveAndValidate || (Value >= Min && Value <= Max))
    return;
  CString Message;
  // Format must hold two specifiers of Number's type, for Min and then Max.
  Message.Format(Format, Min, Max);
  failWith(pDX, Message);
}

void DDV_MinMaxInt(CDataExchange *pDX, int value, int minVal, int maxVal) {
  checkRange(pDX, value, minVal, maxVal, "Please enter an integer between %d and %d.");
}

void DDV_MinMaxUInt(CDataExchange *pDX, UINT value, UINT minVal, UINT maxVal) {
  checkRange(pDX, value, minVal, maxVal, "Please enter an integer between %u and %u.");
}

void DDV_MinMaxDWord(CDataExchange *pDX, DWORD value, DWORD minVal, DWORD maxVal) {
  checkRange(pDX, value, minVal, maxVal, "Please enter an integer between %u and %u.");
}

void DDV_MinMaxLong(CDataExchange *pDX, long value, long minVal, long maxVal) {
  checkRange(pDX, value, minVal, maxVal, "Please enter an integer between %ld and %ld.");
}

void DDV_MinMaxDouble(CDataExchange *pDX, const double &value, double minVal, double maxVal) {
  checkRange(pDX, value, minVal, maxVal, "Please enter a number between %g and %g.");
}

void DDV_MaxChars(CDataExchange *pDX, const CString &value, int nChars) {
  // When writing, the limit goes to the control prepared last, so this call must come directly
  // after that control's DDX_ call.
  if (!pDX->m_bSaveAndValidate) {
    if (pDX->m_idLastControl && pDX->m_bEditLastControl)
      SendMessage(pDX->m_idLastControl, EM_LIMITTEXT, static_cast<WPARAM>(nChars), 0);
    return;
  }
  // Still checked when reading, because EM_LIMITTEXT restricts typing but not text set by the
  // program.
  if (value.GetLength() <= nChars)
    return;
  CString Message;
  Message.Format("Enter no more than %d characters.", nChars);
  failWith(pDX, Message);
}
