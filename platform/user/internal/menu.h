// The menu objects of this process, as the item calls, the menu bar and
// the tracking of a shown menu share them.
#pragma once

#include "platform/user/user.h"

#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace tavisk::user::menus {

struct Item {
  UINT Type = MFT_STRING; // MFT_*
  UINT State = 0;         // MFS_*
  UINT Id = 0;
  HMENU Sub = nullptr;
  std::string Text;
  ULONG_PTR Data = 0;
  HBITMAP Bitmap = nullptr;
  HBITMAP Checked = nullptr, Unchecked = nullptr;

  bool separator() const { return Type & MFT_SEPARATOR; }
  bool grayed() const { return State & MFS_GRAYED; }
};

// A copy of the menu's items; nothing when Menu is not a menu.
std::optional<std::vector<Item>> itemsOf(HMENU Menu);
std::optional<Item> itemAt(HMENU Menu, int Index);

// Where the item of command Id lies below Root, as the menus and
// positions from Root down to it (depth first, as the item calls search).
std::optional<std::vector<std::pair<HMENU, int>>> pathTo(HMENU Root, UINT Id);

// The window a menu bar or system menu belongs to (null: none).
HWND windowOf(HMENU Menu);
void setWindowOf(HMENU Menu, HWND Window);
bool isSystemMenu(HMENU Menu);

// The item shown selected (-1: none).
void setHighlight(HMENU Menu, int Index);
int highlightOf(HMENU Menu);

// A window's system menu (made when Create and missing), and the end of
// a window's menus when it is destroyed.
HMENU systemMenuOf(HWND Window, bool Create);
void revertSystemMenu(HWND Window);
void windowDestroyed(HWND Window, HMENU Bar);

// The item's text without its mnemonic marks, up to the tab.
std::string plainLabel(const std::string &Text);
// The lower-cased mnemonic character of a text, or 0.
char mnemonicOf(const std::string &Text);

} // namespace tavisk::user::menus

namespace tavisk::user::menus {

// Geometry and painting, in the coordinates of the DC given (a menu bar:
// the window's; a popup: its own window's client area).
constexpr int BarHeight = 19;
constexpr int PopupFrame = 3;

// The menu bar's line in window coordinates; empty when the window has none.
RECT barRect(HWND Window);
// The items' rectangles along a bar of Width pixels from (0, 0).
std::vector<RECT> barLayout(HMENU Menu, int Width);
void paintBar(HWND Window, HDC Dc);
// The bar item under a point in window coordinates, or -1.
int barItemAt(HWND Window, POINT WindowPoint);

// A popup's outer size and its items' rectangles inside it.
SIZE popupSize(HMENU Menu);
std::vector<RECT> popupLayout(HMENU Menu);
void paintPopup(HMENU Menu, HDC Dc);
int popupItemAt(HMENU Menu, POINT Point);

} // namespace tavisk::user::menus

namespace tavisk::user::menus {

// DefWindowProc's part for menus: the system commands, the clicks and keys
// that open a menu, context menus. False when the message is not one of
// them.
bool defaultMessage(HWND Window, UINT Message, WPARAM W, LPARAM L, LRESULT &Result);

// Whether an accelerator's command may be sent: its menu item, if the
// window's menu (or system menu) has one, is enabled once the menus had
// their init messages, and the window is not minimised.
bool acceleratorAllowed(HWND Window, WORD Command);

} // namespace tavisk::user::menus
