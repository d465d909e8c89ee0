// One shown menu, from the first message its owner hears to the last:
// the selection, the popups opened, and the choice's delivery.
#pragma once

#include "platform/user/internal/menu.h"

#include <functional>
#include <string>
#include <variant>
#include <vector>

namespace tavisk::user::menus {

class Session {
public:
  // Sends WM_ENTERMENULOOP and WM_INITMENU; the destructor closes the menu
  // (WM_MENUSELECT with 0xFFFF, WM_UNINITMENUPOPUP, WM_EXITMENULOOP).
  Session(HWND Owner, HMENU Root, bool Bar, UINT Flags);
  ~Session();
  Session(const Session &) = delete;
  Session &operator=(const Session &) = delete;

  // WM_INITMENUPOPUP for a popup about to show (Index: its place in its parent).
  void open(HMENU Popup, int Index);
  // Shows the item selected, with WM_MENUSELECT.
  void select(HMENU Menu, int Index, bool Mouse);
  // Selects the item and opens its submenu; its command when it is an
  // enabled command item, else 0.
  UINT step(HMENU Menu, int Index, bool Mouse);
  // A test's choice: an id, or labels separated by '>'. 0 when it cannot be
  // made (missing or disabled on the way).
  UINT chooseScripted(HMENU Start, const std::variant<UINT, std::string> &What);
  // Posts the chosen command to the owner (WM_SYSCOMMAND for a system menu's).
  void deliver(UINT Id, int X, int Y);

  HWND owner() const { return Owner; }
  bool system() const { return System; }
  const std::vector<HMENU> &opened() const { return Opened; }

private:
  LRESULT notify(UINT Message, WPARAM W, LPARAM L);
  UINT chooseByPath(HMENU Start, const std::string &Path);
  UINT chooseById(HMENU Start, UINT Id);

  HWND Owner;
  HMENU Root;
  bool Bar;
  UINT Flags;
  bool System;
  std::vector<HMENU> Opened;
};

// The user's choice in real popup windows: Start is the bar (with
// OpenIndex's popup already open, or the bar selected from the keyboard) or
// the popup already opened at At. A driver, when given, runs once the menu
// shows and the thread is idle; a menu it leaves open chooses nothing.
// 0: nothing chosen.
using MenuDriver = std::function<void(HWND MenuWindow)>;
UINT trackInWindows(Session &S, HMENU Start, bool StartIsBar, int OpenIndex, POINT At,
                    UINT Flags, MenuDriver Driver);
// Ends the menu being tracked in windows by this thread.
void endMenuInWindows();
// While this thread tracks a menu in windows, its key messages and clicks
// elsewhere are the menu's: true when Msg was taken.
bool menuTakesMessage(const MSG &Msg);

} // namespace tavisk::user::menus
