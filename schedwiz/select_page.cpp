// The selection page: the stored reservations listed from the database on
// every activation, and the chosen one loaded into the state on Next.
#include "schedwiz/wizard_pages.h"

#include "schedwiz/res/resource_ids.h"
#include "schedwiz/rw_sheet.h"
#include "schedwiz/wizard_text.h"

#include "lookup/qualtab/qualtab.h"
#include "platform/comctl/comctl.h"

namespace schedwiz {

namespace {

constexpr UINT WM_NOTHING_TO_CHOOSE = WM_APP + 0x110;
constexpr UINT DateTimeFormat = 3113;
constexpr UINT MsgNoReservations = 3167, MsgStartsSoon = 3198, MsgEndsSoon = 3199, MsgStarted = 3205;
constexpr UINT OnceText = 3237, DailyText = 3238, WeeklyText = 3239, MondayCaption = 3240;
constexpr int64_t LeadSeconds = 180, EndGuardSeconds = 300;

struct Column {
  UINT Heading;
  int Width;
};
// One entry per list column, in the order fillList writes its cells; a new column needs an entry
// here and a cell there.
constexpr Column Columns[] = {{3277, 120}, {3278, 120}, {3279, 75}, {3280, 75}, {3281, 85}};

std::string qualityCaption(uint32_t Quality) {
  char Caption[QUALTAB_CAPTION_SIZE] = {};
  // The stored value goes to MQ and back, and the caption is looked up for the TQ that results; a
  // failed lookup leaves the cell blank.
  const int Tq = QualtabMQtoTQ(QualtabTQtoMQ(int(Quality)));
  if (QualtabGetCaptionFromTQ(Caption, Tq) < 0)
    return {};
  return Caption;
}

std::string repeatText(uint32_t Repeat, uint32_t Mask) {
  switch (Repeat) {
  case RepeatOnce: return wizText(OnceText);
  case RepeatDaily: return wizText(DailyText);
  case RepeatWeekly: {
    std::string Text = wizText(WeeklyText) + " ";
    // Bit 0 is Monday, and the seven captions need consecutive ids from MondayCaption: mask 5 has
    // bits 0 and 2 set and adds strings 3240 and 3242.
    for (int Bit = 0; Bit < 7; ++Bit)
      if (Mask & (1u << Bit))
        Text += wizText(MondayCaption + UINT(Bit));
    return Text;
  }
  default: return {};
  }
}

void setCell(HWND List, int Row, int Column, const std::string &Text) {
  LVITEM It{};
  It.iSubItem = Column;
  It.pszText = const_cast<char *>(Text.c_str());
  ::SendMessage(List, LVM_SETITEMTEXT, WPARAM(Row), reinterpret_cast<LPARAM>(&It));
}

} // namespace

BEGIN_MESSAGE_MAP(CReserveSelect, CWizPage)
  ON_MESSAGE(WM_NOTHING_TO_CHOOSE, &CReserveSelect::OnNothingToChoose)
END_MESSAGE_MAP()

CReserveSelect::CReserveSelect(CRwSheet &Sheet) : CWizPage(Sheet, res::SelectPage) {}

HWND CReserveSelect::list() const { return ::GetDlgItem(m_hWnd, res::SelectList); }

BOOL CReserveSelect::OnInitDialog() {
  CWizPage::OnInitDialog();
  Chosen = false;
  ChosenRow = -1;
  HWND List = list();
  if (!List)
    return TRUE;
  ::SendMessage(List, LVM_SETEXTENDEDLISTVIEWSTYLE, LVS_EX_FULLROWSELECT, LVS_EX_FULLROWSELECT);
  int Index = 0;
  for (const Column &C : Columns) {
    std::string Text = wizText(C.Heading);
    LVCOLUMN Col{};
    Col.mask = LVCF_TEXT | LVCF_WIDTH | LVCF_SUBITEM | LVCF_FMT;
    Col.fmt = LVCFMT_LEFT;
    Col.cx = C.Width;
    Col.pszText = Text.data();
    Col.iSubItem = Index;
    ::SendMessage(List, LVM_INSERTCOLUMN, WPARAM(Index++), reinterpret_cast<LPARAM>(&Col));
  }
  return TRUE;
}

// Back only when the mode page came before; Next once a row was hit.
void CReserveSelect::setButtons(bool RowHit) {
  const bool FromModePage = Sheet.calledMode() == ModeChoose;
  DWORD Buttons = 0;
  if (FromModePage)
    Buttons |= PSWIZB_BACK;
  if (RowHit)
    Buttons |= PSWIZB_NEXT;
  Sheet.SetWizardButtons(Buttons);
}

// Empties and refills the list, storing in each inserted entry the row the control gave it.
// OnWizardNext finds the chosen entry by that number, so book and list must be refreshed together.
void CReserveSelect::fillList() {
  HWND List = list();
  if (!List)
    return;
  ::SendMessage(List, LVM_DELETEALLITEMS, 0, 0);
  ReservationBook &Book = Sheet.book();
  // The rows keep the book's order; each entry remembers its row.
  std::vector<ReservationEntry> &Entries = Book.allReservations();
  const std::string Format = wizText(DateTimeFormat);
  int Row = 0;
  for (ReservationEntry &E : Entries) {
    std::string Start = formatWizTime(Format, E.start);
    LVITEM It{};
    It.mask = LVIF_TEXT;
    It.iItem = Row;
    It.pszText = Start.data();
    const int At = int(::SendMessage(List, LVM_INSERTITEM, 0, reinterpret_cast<LPARAM>(&It)));
    // Row stays put after a failed insertion, so the next entry takes that position and the rows
    // have no gap.
    if (At < 0)
      continue;
    E.listIndex = At;
    setCell(List, At, 1, formatWizTime(Format, E.end));
    setCell(List, At, 2, E.caption);
    setCell(List, At, 3, qualityCaption(E.quality));
    setCell(List, At, 4, repeatText(E.repeatType, E.dayMask));
    ++Row;
  }
}

BOOL CReserveSelect::OnSetActive() {
  Sheet.EnableExtraButton(false);
  setButtons(Chosen);
  const WizardState &State = Sheet.state();
  UINT Prompt = 0;
  switch (State.mode) {
  case ModeChange: Prompt = 3138; break;
  case ModeMove: Prompt = 3139; break;
  case ModeExtend: Prompt = 3140; break;
  case ModeDelete: Prompt = 3141; break;
  case ModeView: Prompt = 3147; break;
  default: break;
  }
  if (Prompt)
    ::SetDlgItemText(m_hWnd, res::SelectPrompt, wizText(Prompt).c_str());
  // LoadAll has to precede fillList, which reads the book's entries and writes their row numbers.
  Sheet.book().LoadAll();
  fillList();
  // Rebuilding the rows dropped the selection. It is put back by the row number of the last Next,
  // not by reservation.
  if (Chosen && ChosenRow != -1) {
    LVITEM It{};
    It.stateMask = It.state = LVIS_SELECTED | LVIS_FOCUSED;
    ::SendMessage(list(), LVM_SETITEMSTATE, WPARAM(ChosenRow), reinterpret_cast<LPARAM>(&It));
  }
  // Nothing to choose: said once the page is on screen, then back to the
  // mode page.
  if (Sheet.book().allReservations().empty() && !EmptyNoticePending) {
    EmptyNoticePending = true;
    ::PostMessage(m_hWnd, WM_NOTHING_TO_CHOOSE, 0, 0);
  }
  return CPropertyPage::OnSetActive();
}

LRESULT CReserveSelect::OnNothingToChoose(WPARAM, LPARAM) {
  EmptyNoticePending = false;
  // The book may have been reloaded between the posting and this call, so only one that is still
  // empty sends the user back.
  if (!Sheet.book().allReservations().empty())
    return 0;
  Sheet.ShowMessage(MsgNoReservations);
  Sheet.SetActivePage(0);
  return 0;
}

BOOL CReserveSelect::OnNotify(WPARAM wParam, LPARAM lParam, LRESULT *pResult) {
  const NMHDR *Header = reinterpret_cast<const NMHDR *>(lParam);
  if (Header && Header->idFrom == res::SelectList && (Header->code == NM_CLICK || Header->code == LVN_ITEMCHANGED)) {
    // A click that misses the rows reports -1 and turns Next off; item changes cover rows chosen
    // with the keyboard.
    const int Row = Header->code == NM_CLICK ? reinterpret_cast<const NMITEMACTIVATE *>(lParam)->iItem
                                             : reinterpret_cast<const NMLISTVIEW *>(lParam)->iItem;
    setButtons(Row != -1);
    Chosen = true;
    if (pResult)
      *pResult = 0;
    return TRUE;
  }
  return CWizPage::OnNotify(wParam, lParam, pResult);
}

// Finds the selected entry, refuses it when its times are too near, and otherwise turns its stored
// recording times into programme times for the later pages. Returning -1 keeps this page open.
LRESULT CReserveSelect::OnWizardNext() {
  HWND List = list();
  int Row = -1;
  // LVM_GETNEXTITEM searches after the given index, so -1 starts at the top; with several rows
  // selected the last one wins.
  for (int I = -1; List && (I = int(::SendMessage(List, LVM_GETNEXTITEM, WPARAM(I), LVNI_SELECTED))) != -1;)
    Row = I;
  if (Row == -1)
    return 0;
  const std::vector<ReservationEntry> &Entries = Sheet.book().allReservations();
  if (Entries.empty())
    return -1;
  ChosenRow = Row;
  const ReservationEntry *Entry = &Entries.back();
  for (const ReservationEntry &E : Entries)
    if (E.listIndex == Row) {
      Entry = &E;
      break;
    }

  WizardState &State = Sheet.state();
  State.start = Entry->start;
  State.end = Entry->end;
  const int64_t Now = civilSeconds(localNow());
  const int64_t Start = civilSeconds(Entry->start);
  // Extending is exempt because it may apply to a recording that already runs. At 12:00:00 a start
  // at 12:02:59 is refused and one at 12:03:00 passes.
  if (State.mode != ModeExtend && Start < Now + LeadSeconds) {
    Sheet.ShowMessage(Start <= Now ? MsgStarted : MsgStartsSoon);
    return -1;
  }
  // Only ModeExtend can get here with a start already past. It needs more than five minutes left:
  // at 12:00:00 an end at 12:05:00 is refused, 12:05:01 passes.
  if (Start <= Now && civilSeconds(Entry->end) - EndGuardSeconds <= Now) {
    Sheet.ShowMessage(MsgEndsSoon);
    return -1;
  }

  State.storedStart = Entry->start;
  State.startMargin = Entry->startMargin;
  State.endMargin = Entry->endMargin;
  // Tested on the stored start, so this must come before the margin is added to State.start.
  const bool DayShift = StartMarginShiftsDay(State.start, State.startMargin);
  // The stored times include the margins. With 3 minutes at each end, 19:57 to 21:03 becomes 20:00
  // to 21:00, and lengthSeconds, taken after both steps, is 3600.
  if (State.startMargin != 0)
    State.start = fromCivil(civilSeconds(State.start) + int64_t(State.startMargin) * 60);
  if (State.endMargin != 0)
    State.end = fromCivil(civilSeconds(State.end) - int64_t(State.endMargin) * 60);
  State.lengthSeconds = int32_t(civilSeconds(State.end) - civilSeconds(State.start));
  State.channelName = Sheet.channels().CaptionOfAliasAndCode(Entry->caption, Entry->channelNumber).value_or("");
  State.quality = Entry->quality;
  State.repeatType = Entry->repeatType;
  State.dayMask = Entry->dayMask;
  // Must follow the copy of the stored dayMask, which would overwrite an earlier shift.
  if (DayShift)
    Sheet.ShiftDayMask();
  State.title = Entry->title;
  // A title equal to the generated description is not kept as the user's own, except when
  // deleting. The description is built from the mask as it stands after the shift.
  const std::string Described =
      Sheet.book().DescribeStart(State.isUs ? State.channelName : Entry->caption, State.repeatType, State.dayMask);
  if (State.title == Described && State.mode != ModeDelete)
    State.title.clear();
  State.chosenCabinet = Entry->cabinetId;
  Sheet.SetSpaceCabinet(Entry->cabinetId);
  State.keepPeriod = ReservationBook::KeepCaptionOfDays(Entry->keepDays);
  State.memo = Entry->memo;
  State.reservationId = Entry->reservationId;
  State.moveMinutes = State.extendMinutes = 0;
  return 0;
}

} // namespace schedwiz
