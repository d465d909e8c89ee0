/*
 * Turns a command number and a snapshot of the explorer's state into a rule that enables, checks
 * or renames a menu item. commandRule sends the sort commands to sortRule first and picks the rest
 * in a switch, with helpers for the commands whose text or conditions depend on the view mode.
 * Nothing here changes state, so the answer is only as fresh as the snapshot.
 */
#include "shelfview/app/explorer_command_rules.h"

#include <algorithm>

namespace shelfview {

namespace {

constexpr uint32_t Unplayable = 0x4, Bit20 = 0x20, Bit400 = 0x400, StatusNine = 0x8000;

CommandRule enabled(bool On) {
  CommandRule R;
  R.Enabled = On;
  return R;
}

// Check is 0 rather than -1 when off, so that an old mark is removed and not left standing.
CommandRule radio(bool On) {
  CommandRule R;
  R.Radio = true;
  R.Check = On ? 1 : 0;
  return R;
}

// A text change that a context menu keeps from happening.
CommandRule named(const CommandState &S, UINT Text, bool On) {
  CommandRule R = enabled(On);
  R.Text = S.Tracking ? 0 : Text;
  return R;
}

// What keeps a capsule from the list-building program, its kind aside.
bool closedToListBuilder(const CapsuleFacts &C) {
  // A state word with one of the bits 0x8000, 0x400 or 0x20 is closed, whatever its other bits.
  return !C.Known || (C.State & (StatusNine | Bit400 | Bit20)) || C.Reserved || C.CabinetNetwork ||
         C.CabinetExternal;
}

// A single list capsule gets text 507 and ignores the Unplayable bit; another single capsule gets
// 508 and is refused with that bit. The early refusals carry no text, so the item keeps the one it
// had.
CommandRule listBuilderRule(const CommandState &S) {
  if (S.Current == -3 || S.Selected.empty())
    return enabled(false);
  if (S.Current != -2) {
    const CapsuleFacts &C = S.Item;
    if (closedToListBuilder(C))
      return enabled(false);
    if (C.List)
      return named(S, 507, true);
    return named(S, 508, !(C.State & Unplayable));
  }
  // With several selected, one list among them is enough to refuse: two plain capsules and a list
  // give a disabled item.
  const auto Closed = [](const CapsuleFacts &C) { return closedToListBuilder(C) || C.List; };
  if (std::any_of(S.Selected.begin(), S.Selected.end(), Closed))
    return enabled(false);
  const bool AnyUnplayable = std::any_of(S.Selected.begin(), S.Selected.end(),
                                         [](const CapsuleFacts &C) { return (C.State & Unplayable) != 0; });
  return named(S, 508, !AnyUnplayable);
}

// The text follows the selection: in icon mode two selected capsules give 501, none gives 502. A
// network or external cabinet refuses only when nothing is selected, a read-only one in both
// cases. Before the first restore the mode is -1 and the item is left as it is.
CommandRule deleteRule(const CommandState &S) {
  switch (S.Mode) {
  case 0: {
    const bool Off = S.Cabinet == 0 || (S.CabinetNetwork && S.Count == 0) || (S.CabinetExternal && S.Count == 0) ||
                     S.CabinetReadOnly;
    return named(S, S.Count > 0 ? 501 : 502, !Off);
  }
  case 1:
  case 2:
    return named(S, 501, S.Count > 0);
  default:
    return {};
  }
}

// Follows deleteRule, except that an external cabinet does not refuse by itself and the calendar
// has the item disabled.
CommandRule renameRule(const CommandState &S) {
  switch (S.Mode) {
  case 0: {
    const bool Off = S.Cabinet == 0 || (S.CabinetNetwork && S.Count == 0) || S.CabinetReadOnly;
    return named(S, S.Count > 0 ? 503 : 504, !Off);
  }
  case 1:
    return named(S, 503, S.Count > 0);
  case 2:
    return named(S, 503, false);
  default:
    return {};
  }
}

CommandRule propertiesRule(const CommandState &S) {
  switch (S.Mode) {
  case 0:
    return named(S, S.Count > 0 ? 505 : 506, S.Cabinet != 0);
  case 1:
    return named(S, 505, S.Count > 0);
  case 2:
    return named(S, 505, S.Count == 1);
  default:
    return {};
  }
}

// The details list keeps its direction in bit 31, which is masked off first: key 0x80008020
// becomes 0x8020, which is command 32800. In the calendar no sort command is marked.
CommandRule sortRule(UINT Command, const CommandState &S) {
  if (S.Mode == 0)
    return radio(S.SortKey == Command);
  if (S.Mode == 1)
    return radio((S.SortKey & 0x7FFFFFFF) == Command);
  return radio(false);
}

bool exportable(const CapsuleFacts &C) {
  return !C.List && !(C.State & (StatusNine | Bit20 | Unplayable)) && !C.Reserved && C.Size != 0 && !C.Password;
}

// Compares the whole word, not single bits. The accepted values are 1 plus 256 times 0 to 5, so 33
// is refused although its lowest bit is set.
bool passwordState(uint32_t State) {
  return State == 1 || State == 257 || State == 513 || State == 769 || State == 1025 || State == 1281;
}

} // namespace

bool isSortCommand(UINT Command) {
  return Command == 32794 || Command == 32795 || (Command >= 32797 && Command <= 32805) || Command == 32824 ||
         Command == 32830 || Command == 32831;
}

// Bit 0x10 decides at once. Without it the whole word must be in the table, so 33 is playable and
// 32 is not.
bool playableState(uint32_t State) {
  if (State & 0x10)
    return true;
  static constexpr uint32_t Playable[] = {0, 1, 33, 256, 257, 512, 513, 545, 768, 769, 1025, 1057, 1281};
  return std::find(std::begin(Playable), std::end(Playable), State) != std::end(Playable);
}

// S.Item counts only while Single is true, so the cases that read C test Single as well.
CommandRule commandRule(UINT Command, const CommandState &S) {
  const bool Single = singleItem(S);
  const CapsuleFacts &C = S.Item;
  if (isSortCommand(Command) || Command == cmd::IconSort)
    return sortRule(Command, S);
  switch (Command) {
  case cmd::IconView:
    return radio(S.Mode == 0 && S.SubMode == 0);
  case cmd::ReportView:
    return radio(S.Mode == 1 || (S.Mode == 0 && S.SubMode == 1));
  case cmd::CalendarView:
    return radio(S.Mode == 2);
  case cmd::RemoveMarkvis:
    return enabled(S.Count == 1 && Single && C.Markvis >= 0);
  case cmd::Play:
    return enabled(Single && playableState(C.State));
  case cmd::PlayFromPoint:
    return enabled(Single && C.LastPoint != 0 && playableState(C.State));
  case cmd::ListBuilder:
    return listBuilderRule(S);
  case cmd::NewCabinet:
    return enabled(S.Mode == 0);
  case cmd::Delete:
    return deleteRule(S);
  case cmd::Rename:
    return renameRule(S);
  case cmd::Properties:
    return propertiesRule(S);
  case cmd::FindNext:
    return enabled(S.HasFindText);
  case cmd::Export:
    return enabled(Single && exportable(C));
  case cmd::Accept1:
    return enabled(Single && !C.CabinetNetwork && !C.CabinetExternal && !(C.State & StatusNine) && C.Markvis < 0);
  case cmd::Accept3:
    return enabled(Single && C.Markvis >= 0);
  case cmd::NewReservation:
    return enabled(!(S.Mode == 0 && S.IconContextMenu && !S.CabinetLocal));
  case cmd::Password:
    return enabled(Single && passwordState(C.State) && !C.CabinetNetwork && !C.CabinetExternal &&
                   !C.CabinetReadOnly);
  case cmd::Unmount:
    return enabled(S.Mode == 0 && S.Cabinet != 0 && S.CabinetExternal);
  case cmd::Disconnect:
    // The cast also refuses IDs with the top bit set: 0xFFFFFFFF becomes -1. Unmount accepts them,
    // as it asks only for a cabinet other than 0.
    return enabled(S.Mode == 0 && int(S.Cabinet) > 0 && S.CabinetNetwork);
  case cmd::DiskDefault:
    return radio(S.DiskPage == 1001);
  case cmd::Accept4:
    return enabled(S.ConnectedServers >= 1);
  case cmd::CurrentPlugIn:
    return enabled(S.Current != -3 && S.PlugIn >= 0);
  case cmd::MakeDefault: {
    const bool On = S.Mode == 0 && int(S.Cabinet) > 0 && S.CabinetLocal && !S.CabinetReadOnly;
    CommandRule R = enabled(On);
    // The check is set only while the item is enabled; otherwise it stays -1 and the item's mark
    // is left alone.
    if (On)
      R.Check = S.CabinetDefault ? 1 : 0;
    return R;
  }
  case cmd::DiskCabinet:
    return radio(S.DiskPage == 1002);
  case cmd::DiskNone:
    return radio(S.DiskPage == 1000);
  // Commands without a rule stay enabled, with check and text untouched.
  default:
    return {};
  }
}

} // namespace shelfview
