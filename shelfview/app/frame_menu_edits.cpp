/*
 * Adapts a frame popup to the current facts just before it is shown, removing, refilling or
 * inserting items in place. Fixed positions are trusted only when a submenu with the expected text
 * is found there, so other popups pass through those steps unchanged. Separators left side by side
 * are merged last.
 */
#include "shelfview/app/frame_menu_edits.h"

#include <algorithm>
#include <cctype>

namespace shelfview {

namespace {

constexpr UINT FirstPlugInCommand = 1324, ListBuilderCommand = 32773, ToolbarCommand = 59392,
               ToolbarSizeCommand = 33024;

std::string itemText(HMENU Menu, int Position) {
  char Text[256] = "";
  const int Length = GetMenuString(Menu, UINT(Position), Text, sizeof Text, MF_BYPOSITION);
  return std::string(Text, Length > 0 ? size_t(Length) : 0);
}

bool sameText(const std::string &A, const std::string &B) {
  // With both ends given, texts of different length compare unequal instead of being read past the
  // end.
  return std::equal(A.begin(), A.end(), B.begin(), B.end(), [](char X, char Y) {
    return std::tolower(static_cast<unsigned char>(X)) == std::tolower(static_cast<unsigned char>(Y));
  });
}

// The submenu at Position when its text is Text.
HMENU submenuNamed(HMENU Popup, int Position, const std::string &Text) {
  if (Position < 0 || Position >= GetMenuItemCount(Popup))
    return nullptr;
  HMENU Sub = GetSubMenu(Popup, Position);
  return Sub && sameText(itemText(Popup, Position), Text) ? Sub : nullptr;
}

bool hasCommand(HMENU Popup, UINT Command) {
  for (int I = 0; I < GetMenuItemCount(Popup); ++I)
    if (GetMenuItemID(Popup, I) == Command)
      return true;
  return false;
}

bool isSeparator(HMENU Popup, int Position) {
  return (GetMenuState(Popup, UINT(Position), MF_BYPOSITION) & MF_SEPARATOR) && !GetSubMenu(Popup, Position);
}

} // namespace

void editFramePopup(HMENU Popup, const PopupEditFacts &F) {
  if (F.ExtMediaDisabled) {
    // This step comes first because its position counts the items before any other removal. The
    // higher position is deleted first: 7 then 6, or 5 then 4 without the list builder.
    const int At = F.ListBuilder ? 7 : 5;
    if (submenuNamed(Popup, At, F.ExternalMediaText)) {
      DeleteMenu(Popup, UINT(At), MF_BYPOSITION);
      DeleteMenu(Popup, UINT(At - 1), MF_BYPOSITION);
    }
  }
  if (HMENU PlugIns = submenuNamed(Popup, 2, F.PlugInMenuText)) {
    if (F.PlugIns.empty()) {
      DeleteMenu(Popup, 2, MF_BYPOSITION);
    } else {
      // Built anew at every opening, so the list never grows by reopening.
      while (GetMenuItemCount(PlugIns) > 0)
        DeleteMenu(PlugIns, 0, MF_BYPOSITION);
      // An empty name is skipped but keeps its number: "A", "", "C" get 1324 and 1326, so the id
      // still leads back to the index.
      for (size_t I = 0; I < F.PlugIns.size(); ++I)
        if (!F.PlugIns[I].empty())
          AppendMenu(PlugIns, MF_STRING, FirstPlugInCommand + I, F.PlugIns[I].c_str());
    }
  }
  if (!F.ListBuilder)
    DeleteMenu(Popup, ListBuilderCommand, MF_BYCOMMAND);
  for (int I = 0; I < GetMenuItemCount(Popup); ++I) {
    if (GetMenuItemID(Popup, I) != ToolbarCommand || itemText(Popup, I).empty())
      continue;
    if (!F.ShiftHeld)
      DeleteMenu(Popup, ToolbarSizeCommand, MF_BYCOMMAND);
    else if (!hasCommand(Popup, ToolbarSizeCommand))
      InsertMenu(Popup, 0, MF_BYPOSITION | MF_STRING, ToolbarSizeCommand, F.ChangeToolbarSize.c_str());
    // Leaving at once matters, since the insertion or deletion has shifted the positions.
    break;
  }
  for (int I = 1; I < GetMenuItemCount(Popup);) {
    if (isSeparator(Popup, I) && isSeparator(Popup, I - 1))
      DeleteMenu(Popup, UINT(I), MF_BYPOSITION);
    else
      ++I;
  }
}

} // namespace shelfview
