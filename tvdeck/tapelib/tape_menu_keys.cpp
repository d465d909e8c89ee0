/*
 * Turns the menu key and the five cursor commands into changes of the menu state, the list cursors
 * and the view. Each cursor key first tests whether the menu is open, then which column, sub-menu
 * or confirmation has the cursor, so one press acts in one state. Moves within a column go through
 * changed(), which turns the new position into a selected ID; keys that merely switch state
 * repaint directly. Deleting and playing both fetch the tape with GetSelectedTape at that moment.
 * State and lists are references shared with the owner, not copies.
 */
#include "tvdeck/tapelib/tape_menu_keys.h"

namespace tvdeck {

CTapeMenuKeys::CTapeMenuKeys(TapeMenuState &State, TapeLists &Lists, CTapeLibrary &Library, ITapeMenuView &View,
                             HWND Client, ITapeLibraryDb &Db)
    : S(State), L(Lists), Library(Library), View(View), Client(Client), Db(Db) {}

void CTapeMenuKeys::OnTapeMenuKey() {
  const bool FullScreen = View.menuFullScreen();
  // The overlay would cover the menu: off while the menu is up.
  if (FullScreen && S.OverlayOn) {
    View.menuSendCommand(CmdToggleOverlay);
    OverlaySwitchedOff = true;
  }
  if (!S.TapeMenuOpen) {
    View.menuHideMark();
    S.TapeMenuOpen = TRUE;
    View.menuCreateWindow(FullScreen);
    return;
  }
  View.menuDestroyWindow();
  S.TapeMenuOpen = FALSE;
  View.menuSetDrawSrcArea(3);
  if (OverlaySwitchedOff) {
    OverlaySwitchedOff = false;
    // The toggle command flips the overlay, so the flag is forced to off first; the flip then ends
    // at on.
    S.OverlayOn = FALSE;
    View.menuSendCommand(CmdToggleOverlay);
  }
}

// The keys move the cursors only; the selected IDs follow the entries under
// them, and a new cabinet brings its own tape list.
void CTapeMenuKeys::changed(bool CabinetChanged) {
  // The cabinet's ID must be settled before the tape list is rebuilt from it, and the tapes are
  // searched after that, in the new list. If no entry has the cursor's serial, as in an empty
  // list, the loop leaves SelectedID as it was.
  for (const CabinetEntry &E : L.Cabinets)
    if (E.Serial == L.CabinetCursor.at() && E.ID != 0)
      L.CabinetCursor.SelectedID = E.ID;
  if (CabinetChanged)
    Library.RebuildTapeList(L.CabinetCursor.SelectedID);
  for (const TapeEntry &E : L.Tapes)
    if (E.Serial == L.TapeCursor.at() && E.ID != 0)
      L.TapeCursor.SelectedID = E.ID;
  // The user has picked an entry: the earlier reset is acknowledged.
  L.SelectionReset = 0;
  View.menuRepaint();
}

void CTapeMenuKeys::cursorUp(ListCursor &C) {
  if (C.Offset > 0)
    --C.Offset;
  else if (C.PageStart > 0)
    --C.PageStart;
}

void CTapeMenuKeys::cursorDown(ListCursor &C, DWORD Count) {
  // On the seventh row the page scrolls instead of the cursor. With 10 entries PageStart stops at
  // 10 - 7 = 3. Count is tested against the row number first because the unsigned subtraction
  // would wrap for a shorter list.
  if (C.Offset == TapeMenuRows - 1) {
    if (Count > DWORD(TapeMenuRows) && C.PageStart < Count - TapeMenuRows)
      ++C.PageStart;
    return;
  }
  // The last entry stops the cursor; an empty list keeps it on the first row.
  if (DWORD(C.Offset) + 1 < Count)
    ++C.Offset;
}

void CTapeMenuKeys::OnCursorUp() {
  if (!S.TapeMenuOpen) {
    if (View.filmrollOnDeckBWithTape())
      View.filmrollSelectPlayPosition();
    View.filmrollToggle();
    if (View.menuFullScreen())
      View.filmrollFocusInFullScreen();
    return;
  }
  if (S.CabinetColumn) {
    cursorUp(L.CabinetCursor);
    // The old row means nothing in another cabinet's list, so the tape cursor goes to the top
    // before changed() looks up the tape under it.
    L.TapeCursor.PageStart = 0;
    L.TapeCursor.Offset = 0;
    changed(true);
    return;
  }
  if (!S.TapeSubMenu) {
    cursorUp(L.TapeCursor);
    changed(false);
    return;
  }
  if (S.ConfirmPending) {
    S.ConfirmChoice = 1;
    View.menuRepaint();
    return;
  }
  TapeEntry Tape;
  if (!Library.GetSelectedTape(&Tape))
    return;
  if (S.SubMenuItem == 1)
    S.SubMenuItem = 0;
  else if (S.SubMenuItem == 2)
    S.SubMenuItem = Tape.ResumePoint != 0 ? 1 : 0;
  View.menuRepaint();
}

void CTapeMenuKeys::OnCursorDown() {
  if (!S.TapeMenuOpen) {
    const bool FullScreen = View.menuFullScreen();
    if (FullScreen) {
      if (S.OverlayOn) {
        S.OverlayOn = FALSE;
        View.menuHideMark();
        View.fullScreenRepaint();
        OverlayWasOn = true;
      } else if (View.filmrollShown() && OverlayWasOn) {
        // filmrollShown() is read before the toggle below, so this is the press that hides the
        // roll and gives the overlay back.
        S.OverlayOn = TRUE;
        OverlayWasOn = false;
      }
    }
    View.filmrollToggle();
    if (FullScreen)
      View.filmrollFocusInFullScreen();
    return;
  }
  if (S.CabinetColumn) {
    cursorDown(L.CabinetCursor, L.CabinetCount);
    L.TapeCursor.PageStart = 0;
    L.TapeCursor.Offset = 0;
    changed(true);
    return;
  }
  if (!S.TapeSubMenu) {
    cursorDown(L.TapeCursor, L.TapeCount);
    changed(false);
    return;
  }
  if (S.ConfirmPending) {
    S.ConfirmChoice = 0;
    View.menuRepaint();
    return;
  }
  TapeEntry Tape;
  if (!Library.GetSelectedTape(&Tape))
    return;
  const bool Deletable = View.menuIsTapeDeletable(Tape);
  if (S.SubMenuItem == 0) {
    if (Tape.ResumePoint != 0)
      S.SubMenuItem = 1;
    else if (Deletable)
      S.SubMenuItem = 2;
  } else if (S.SubMenuItem == 1 && Deletable) {
    S.SubMenuItem = 2;
  }
  View.menuRepaint();
}

void CTapeMenuKeys::OnCursorLeft() {
  if (!S.TapeMenuOpen) {
    if (!View.filmrollOnDeckBWithTape()) {
      View.menuRefusalMark();
      return;
    }
    // The step is taken after the refusal test, so refused presses do not count as repeats.
    View.filmrollWheel(120 * vwKeyRepeatStep());
    return;
  }
  if (S.CabinetColumn)
    return;
  if (!S.TapeSubMenu) {
    S.CabinetColumn = TRUE;
  } else if (!S.ConfirmPending) {
    S.TapeSubMenu = FALSE;
    S.SubMenuItem = 0;
  } else {
    // A pending confirmation ignores Left; it is answered with Enter.
    return;
  }
  View.menuRepaint();
}

void CTapeMenuKeys::OnCursorRight() {
  if (!S.TapeMenuOpen) {
    if (!View.filmrollOnDeckBWithTape()) {
      View.menuRefusalMark();
      return;
    }
    View.filmrollWheel(-120 * vwKeyRepeatStep());
    return;
  }
  if (S.CabinetColumn) {
    // An empty cabinet keeps the cursor here, since the tape column would have no entry to act on.
    if (L.TapeCount == 0)
      return;
    S.CabinetColumn = FALSE;
  } else if (!S.TapeSubMenu) {
    S.TapeSubMenu = TRUE;
    S.SubMenuItem = 0;
  } else {
    return;
  }
  View.menuRepaint();
}

void CTapeMenuKeys::OnCursorEnter() {
  if (!S.TapeMenuOpen) {
    if (View.menuFullScreen() && View.fullScreenFilmrollActive()) {
      View.menuRefusalMark();
      return;
    }
    View.filmrollToMonitor();
    return;
  }
  if (S.CabinetColumn) {
    if (L.TapeCount == 0)
      return;
    S.CabinetColumn = FALSE;
    View.menuRepaint();
    return;
  }
  if (S.TapeSubMenu && S.ConfirmPending) {
    if (S.ConfirmChoice == 1) {
      TapeEntry Tape;
      // No password is asked here; a refusal belongs to the database. Its
      // result is not reported: the lists are rebuilt either way.
      if (Library.GetSelectedTape(&Tape))
        Db.deleteTape(Client, Tape.ID, 0);
      S.TapeSubMenu = FALSE;
      S.SubMenuItem = 0;
      Library.RebuildTapeList(L.CabinetCursor.SelectedID);
      // The page start gives way before the row, unlike in cursorUp, so a scrolled page stays
      // full: {3, 6} over 10 tapes becomes {2, 6}, the last of the remaining 9.
      if (L.TapeCursor.PageStart > 0)
        --L.TapeCursor.PageStart;
      else if (L.TapeCursor.Offset > 0)
        --L.TapeCursor.Offset;
    }
    S.ConfirmPending = FALSE;
    changed(false);
    return;
  }
  if (S.TapeSubMenu && S.SubMenuItem == 2) {
    S.ConfirmPending = TRUE;
    // No is preselected, so a second Enter straight away deletes nothing.
    S.ConfirmChoice = 0;
    View.menuRepaint();
    return;
  }
  play(S.TapeSubMenu && S.SubMenuItem == 1 ? 1 : 0);
}

// Resume is 1 to take the entry's resume point, 0 to start at the beginning.
void CTapeMenuKeys::play(DWORD Resume) {
  // Enter gets here with the menu open, so this call closes it, before any message box or
  // playback.
  OnTapeMenuKey();
  TapeEntry Tape;
  if (!Library.GetSelectedTape(&Tape))
    return;
  if (Library.IsTapeReachable(Tape.ID)) {
    View.menuPlayTape(Tape.ID, Resume ? Tape.ResumePoint : 0);
    return;
  }
  View.menuMessageBox(MsgTapeUnreachable);
  L.CabinetCursor = ListCursor{0, 0, 1};
  L.TapeCursor = ListCursor{0, 0, 0};
  // With the counts at 0 Down cannot move, and Enter and Right stay in the cabinet column until
  // the tape list is rebuilt.
  L.CabinetCount = 0;
  L.TapeCount = 0;
  S.CabinetColumn = TRUE;
}

int CTapeMenuKeys::vwKeyRepeatStep() {
  const DWORD Now = View.tickCount();
  int Step = 1;
  // Unsigned subtraction keeps the interval right when the tick count wraps. The first press and
  // six repeats give 1, the next five give 6, later ones 12. Left and Right share the count.
  if (Now - LastKeyTick >= 500) {
    RepeatCount = 0;
  } else {
    Step = RepeatCount < 6 ? 1 : RepeatCount < 11 ? 6 : 12;
    ++RepeatCount;
  }
  LastKeyTick = Now;
  return Step;
}

} // namespace tvdeck
