// The rules that enable, check and name the main view's menu items and
// toolbar buttons. They read only a snapshot of the explorer's state (the
// view mode, the selection, the current cabinet and the facts of the
// selected capsules), so the whole table is tested without windows.
#pragma once

#include "platform/kernel/kernel.h"

#include <cstdint>
#include <vector>

namespace shelfview {

// The view's commands.
namespace cmd {
inline constexpr UINT RemoveMarkvis = 32770, Play = 32771, PlayFromPoint = 32772, ListBuilder = 32773,
                      NewCabinet = 32774, Delete = 32775, Rename = 32776, Properties = 32777, Find = 32778,
                      FindNext = 32779, Preferences = 32780, Import = 32781, Export = 32782, Accept1 = 32783,
                      Accept2 = 32784, Accept3 = 32785, NewReservation = 32786, ChangeReservation = 32787,
                      MoveReservation = 32788, ExtendReservation = 32789, RemoveReservation = 32790,
                      IconView = 32814, ReportView = 32815, CalendarView = 32816, SelectAll = 32828,
                      Refresh = 32832, Password = 32837, MountCabinet = 32838, InitializeMedium = 32839,
                      Unmount = 32841, Disconnect = 32845, DiskDefault = 32848, Servers = 32849,
                      Accept4 = 32850, DefaultCabinetDialog = 32851, CurrentPlugIn = 32852, MakeDefault = 32857,
                      DiskCabinet = 32858, DiskNone = 32859, IconSort = 32860, FirstPlugIn = 1324,
                      LastPlugIn = 1823;
} // namespace cmd

// True for the sort commands of both lists (not the icon view's own 32860).
bool isSortCommand(UINT Command);

// A state word the viewer can play.
bool playableState(uint32_t State);

// What the rules read of one capsule. A capsule the index no longer holds
// (deleted meanwhile) is not Known, and no command takes it.
struct CapsuleFacts {
  DWORD Id = 0;
  bool Known = false;
  uint32_t State = 0;
  bool List = false, Reserved = false, Password = false;
  bool CabinetNetwork = false, CabinetExternal = false, CabinetReadOnly = false;
  uint64_t Size = 0;
  int Markvis = -1;
  DWORD LastPoint = 0;
  DWORD Reservation = 0;
};

struct CommandState {
  int Mode = -1;    // -1 before the first restore, 0 icons, 1 list, 2 calendar
  int SubMode = 0;  // the icon view's
  int Current = -3; // a capsule, -2 several, -3 none
  int Count = 0;
  CapsuleFacts Item;                  // the current capsule when one is
  std::vector<CapsuleFacts> Selected; // every selected capsule
  DWORD Cabinet = 0;                  // current in the cabinet pane
  bool CabinetNetwork = false, CabinetExternal = false, CabinetReadOnly = false, CabinetLocal = false,
       CabinetDefault = false;
  UINT SortKey = 0;
  bool HasFindText = false;
  bool Tracking = false;        // the frame shows a context menu: texts stay
  bool IconContextMenu = false; // the icon container's context menu is open
  int DiskPage = 1000;
  int PlugIn = -1; // the application's current plug-in
  int ConnectedServers = 0;
};

// Check: -1 leaves the item's check alone. Radio: the check is drawn as a
// radio mark. Text: 0 leaves the text alone, else the string to show.
struct CommandRule {
  bool Enabled = true;
  int Check = -1;
  bool Radio = false;
  UINT Text = 0;
};

CommandRule commandRule(UINT Command, const CommandState &S);

// One known capsule is current.
inline bool singleItem(const CommandState &S) { return S.Current != -2 && S.Current != -3 && S.Item.Known; }

} // namespace shelfview
