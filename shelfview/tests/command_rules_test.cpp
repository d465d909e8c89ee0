// The menu rules of the view's commands, from snapshots of the explorer's
// state: one table, each row a state and what a command's item becomes.
#include "shelfview/app/explorer_command_rules.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

namespace shelfview::test {
namespace {

constexpr uint32_t Recorded = 1; // a played recording: playable, may take a password

// Builds a capsule that the play and export rules accept: known, in a playable state and not
// empty. The table's variants each depart from it in one respect, so a refusal can be traced to
// that one fact.
CapsuleFacts capsule(DWORD Id, uint32_t State = Recorded) {
  CapsuleFacts C;
  C.Id = Id;
  C.Known = true;
  C.State = State;
  C.Size = 1000;
  return C;
}

// One capsule current and selected, in the details list.
CommandState one(CapsuleFacts C, int Mode = 1) {
  CommandState S;
  S.Mode = Mode;
  // The same capsule goes into Current, Item and Selected. The three must agree for the state to
  // describe a real single selection.
  S.Current = int(C.Id);
  S.Count = 1;
  S.Item = C;
  S.Selected = {C};
  return S;
}

// Current holds -2 instead of a capsule's id and Item keeps its defaults, so the rules for several
// capsules have to work from Count and Selected.
CommandState several(std::vector<CapsuleFacts> Cs, int Mode = 1) {
  CommandState S;
  S.Mode = Mode;
  S.Current = -2;
  // The count is taken before the move, which leaves Cs without its elements.
  S.Count = int(Cs.size());
  S.Selected = std::move(Cs);
  return S;
}

CommandState none(int Mode = 1) {
  CommandState S;
  S.Mode = Mode;
  return S;
}

// The icon view with a cabinet current in the pane and Count selected.
CommandState cabinet(int Count, std::function<void(CommandState &)> Edit = {}) {
  // With no capsule selected the state starts empty, otherwise from capsule 5 in mode 0. Selected
  // holds at most that one capsule even when Count is larger; the table uses 0 and 1.
  CommandState S = Count ? one(capsule(5), 0) : none(0);
  S.Count = Count;
  S.Cabinet = 3;
  S.CabinetLocal = true;
  // Edit runs last so that it can override what was set above, as the network menu case does with
  // CabinetLocal. The default argument is an empty function, hence the test before the call.
  if (Edit)
    Edit(S);
  return S;
}

// The capsule is passed by value, so the edit changes a copy and the caller's capsule stays as it
// was.
template <class F> CapsuleFacts with(CapsuleFacts C, F Edit) {
  Edit(C);
  return C;
}

// One table line: the command and the state go in, and the last three fields are the whole rule
// expected back.
struct Row {
  const char *What;
  UINT Command;
  CommandState State;
  bool Enabled;
  int Check; // -1 untouched
  UINT Text; // 0 untouched
};

TEST(CommandRuleTable, EnableCheckAndTextFollowTheState) {
  const CapsuleFacts Plain = capsule(7);
  const CapsuleFacts Unknown = with(capsule(9), [](CapsuleFacts &C) { C.Known = false; });
  const CapsuleFacts Pointed = with(capsule(8), [](CapsuleFacts &C) { C.LastPoint = 1200; });
  const CapsuleFacts List = with(capsule(10), [](CapsuleFacts &C) { C.List = true; });
  // State 0x4 is one that playableState refuses and 0x10 below is one it accepts, so these two
  // separate "cannot be played" from "still recording".
  const CapsuleFacts NotPlayable = capsule(11, 0x4);
  const CapsuleFacts Recording = capsule(12, 0x10);
  const CapsuleFacts Failed = capsule(13, 2);
  const CapsuleFacts Networked = with(capsule(14), [](CapsuleFacts &C) { C.CabinetNetwork = true; });
  const CapsuleFacts Locked = with(capsule(15), [](CapsuleFacts &C) { C.Password = true; });
  // Code 0 counts as a code: it enables the removal command, while Plain, whose Markvis keeps its
  // default, does not.
  const CapsuleFacts Coded = with(capsule(16), [](CapsuleFacts &C) { C.Markvis = 0; });
  const CapsuleFacts Reserved = with(capsule(17), [](CapsuleFacts &C) { C.Reserved = true; });
  const CapsuleFacts Empty = with(capsule(18), [](CapsuleFacts &C) { C.Size = 0; });
  // The same cabinet(1) without Tracking gives the delete item text 501. Setting the flag must
  // leave the text untouched and the item enabled.
  CommandState Tracking = cabinet(1);
  Tracking.Tracking = true;
  CommandState Found = none();
  Found.HasFindText = true;
  CommandState ListSorted = one(Plain);
  // The top bit is the sort direction. With it masked off the key is 32798, which is the command
  // that must be checked; a plain comparison would match no item.
  ListSorted.SortKey = 0x80000000u | 32798;
  CommandState IconSorted = cabinet(0);
  IconSorted.SortKey = 32860;
  CommandState IconMenu = cabinet(0, [](CommandState &S) { S.IconContextMenu = true; });
  // cabinet() marks the cabinet as local, so that flag has to be cleared when the network one is
  // set.
  CommandState NetworkMenu = cabinet(0, [](CommandState &S) {
    S.IconContextMenu = true;
    S.CabinetLocal = false;
    S.CabinetNetwork = true;
  });
  CommandState Report = none(0);
  // Command 32815 is checked in two situations: mode 0 with SubMode 1, as here, and mode 1.
  Report.SubMode = 1;

  // Text and Enabled are decided separately. For the list builder an unplayable capsule is refused
  // but still sets text 508, whereas a deleted, network or reserved one is refused with the text
  // untouched. Delete likewise sets its text when it is disabled, so a new row needs both values
  // worked out.
  const Row Rows[] = {
      // View modes as radio items.
      {"large icons", 32814, none(0), true, 1, 0},
      {"report is the second icon mode", 32815, Report, true, 1, 0},
      {"details list", 32815, none(1), true, 1, 0},
      {"calendar", 32816, none(2), true, 1, 0},
      {"not the calendar", 32816, none(1), true, 0, 0},
      // Sorting: the list's key without its direction bit; nothing in the
      // calendar.
      {"list sorted by length", 32798, ListSorted, true, 1, 0},
      {"list not by name", 32794, ListSorted, true, 0, 0},
      {"icons by folder", 32860, IconSorted, true, 1, 0},
      {"calendar sorts nothing", 32798, none(2), true, 0, 0},
      // Play and play from the last point.
      {"play one", 32771, one(Plain), true, -1, 0},
      {"play none", 32771, none(), false, -1, 0},
      {"play several", 32771, several({Plain, Pointed}), false, -1, 0},
      {"play a deleted capsule", 32771, one(Unknown), false, -1, 0},
      {"play an unplayable state", 32771, one(Failed), false, -1, 0},
      {"play while recording", 32771, one(Recording), true, -1, 0},
      {"play from no point", 32772, one(Plain), false, -1, 0},
      {"play from a point", 32772, one(Pointed), true, -1, 0},
      // The list builder: texts by kind, refusals by state.
      {"list of one recording", 32773, one(Plain), true, -1, 508},
      {"list of an unplayable one", 32773, one(NotPlayable), false, -1, 508},
      {"edit a play list", 32773, one(List), true, -1, 507},
      {"list of a network capsule", 32773, one(Networked), false, -1, 0},
      {"list of a reserved capsule", 32773, one(Reserved), false, -1, 0},
      {"list of nothing", 32773, none(), false, -1, 0},
      {"list of several", 32773, several({Plain, Pointed}), true, -1, 508},
      {"several with a play list", 32773, several({Plain, List}), false, -1, 0},
      {"several with an unplayable", 32773, several({Plain, NotPlayable}), false, -1, 508},
      {"several with a deleted one", 32773, several({Plain, Unknown}), false, -1, 0},
      // Delete, rename, properties by view.
      {"delete two in the list", 32775, several({Plain, Pointed}), true, -1, 501},
      {"delete nothing in the list", 32775, none(1), false, -1, 501},
      {"delete a cabinet", 32775, cabinet(0), true, -1, 502},
      {"delete in a cabinet", 32775, cabinet(1), true, -1, 501},
      {"delete without a cabinet", 32775, none(0), false, -1, 502},
      {"delete in a read-only cabinet", 32775, cabinet(1, [](CommandState &S) { S.CabinetReadOnly = true; }), false,
       -1, 501},
      {"delete a network cabinet", 32775, cabinet(0, [](CommandState &S) { S.CabinetNetwork = true; }), false, -1,
       502},
      {"texts stay while a context menu shows", 32775, Tracking, true, -1, 0},
      {"rename in the calendar", 32776, one(Plain, 2), false, -1, 503},
      {"rename a cabinet", 32776, cabinet(0), true, -1, 504},
      {"properties of several", 32777, several({Plain, Pointed}), true, -1, 505},
      {"properties in the calendar of two", 32777, several({Plain, Pointed}, 2), false, -1, 505},
      {"properties of a cabinet", 32777, cabinet(0), true, -1, 506},
      // Find next, export, password, Markvis, reservations, panes.
      {"find next without a search", 32779, none(), false, -1, 0},
      {"find next after one", 32779, Found, true, -1, 0},
      {"export one", 32782, one(Plain), true, -1, 0},
      {"export with a password", 32782, one(Locked), false, -1, 0},
      {"export an empty capsule", 32782, one(Empty), false, -1, 0},
      {"export a play list", 32782, one(List), false, -1, 0},
      {"password of a recording", 32837, one(Plain), true, -1, 0},
      {"password while recording", 32837, one(Recording), false, -1, 0},
      {"password in a network cabinet", 32837, one(Networked), false, -1, 0},
      {"remove a Markvis code", 32770, one(Coded), true, -1, 0},
      {"no Markvis code", 32770, one(Plain), false, -1, 0},
      {"new reservation", 32786, none(), true, -1, 0},
      {"new reservation from a local cabinet's menu", 32786, IconMenu, true, -1, 0},
      {"new reservation from a network cabinet's menu", 32786, NetworkMenu, false, -1, 0},
      {"unmount a local cabinet", 32841, cabinet(0), false, -1, 0},
      {"unmount an external one", 32841, cabinet(0, [](CommandState &S) { S.CabinetExternal = true; }), true, -1,
       0},
      {"disconnect a network cabinet", 32845, cabinet(0, [](CommandState &S) { S.CabinetNetwork = true; }), true, -1,
       0},
      {"make the default", 32857, cabinet(0), true, 0, 0},
      {"already the default", 32857, cabinet(0, [](CommandState &S) { S.CabinetDefault = true; }), true, 1, 0},
      {"default outside the icon view", 32857, none(1), false, -1, 0},
      {"disk pane default page", 32848, [] {
         // A lambda called on the spot builds a state that no helper offers, right inside the
         // initializer.
         CommandState S = none(0);
         S.DiskPage = 1001;
         return S;
       }(), true, 1, 0},
      {"disk pane no page", 32859, none(0), true, 1, 0},
      {"plug-in without a current one", 32852, one(Plain), false, -1, 0},
      {"plug-in with nothing selected", 32852, [] {
         // A plug-in is current here but no capsule is selected; the row before has a capsule but
         // no plug-in. Either lack alone must disable the item.
         CommandState S = none();
         S.PlugIn = 0;
         return S;
       }(), false, -1, 0},
  };
  for (const Row &R : Rows) {
    // The trace puts the row's label into a failure message. The checks are EXPECTs, so one bad
    // row does not hide the rows after it.
    SCOPED_TRACE(R.What);
    const CommandRule Rule = commandRule(R.Command, R.State);
    EXPECT_EQ(Rule.Enabled, R.Enabled);
    EXPECT_EQ(Rule.Check, R.Check);
    EXPECT_EQ(Rule.Text, R.Text);
  }
}

TEST(CommandRuleTable, PlayableStatesAreTheListedOnesAndEveryRecording) {
  // Bit 0x10 is enough by itself: 0x8010 is playable although 0x8000 and 0x8001 are not. The other
  // states are matched as whole values and not by a mask.
  for (uint32_t State : {0u, 1u, 33u, 256u, 257u, 512u, 513u, 545u, 768u, 769u, 1025u, 1057u, 1281u, 0x10u, 0x8010u})
    EXPECT_TRUE(playableState(State)) << State;
  // These lie close to playable values on purpose: 32 fails where 33 passes, 258 fails where 257
  // passes, and 1024 fails where 1025 passes.
  for (uint32_t State : {2u, 4u, 32u, 258u, 1024u, 0x8000u, 0x8001u})
    EXPECT_FALSE(playableState(State)) << State;
}

} // namespace
} // namespace shelfview::test
