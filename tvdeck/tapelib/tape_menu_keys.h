// CTapeMenuKeys: what the view's six cursor commands do. With the on-screen
// tape menu open they move a cursor through four states (cabinet column,
// tape column, the selected tape's sub-menu, the delete confirmation) over
// the lists of CTapeLibrary; with it closed they drive the film roll and the
// full-screen overlay through the view.
#pragma once

#include "tvdeck/tapelib/tape_library.h"

namespace tvdeck {

// The menu's state as the application object holds it.
struct TapeMenuState {
  BOOL TapeMenuOpen = FALSE;
  BOOL CabinetColumn = TRUE;
  BOOL TapeSubMenu = FALSE;
  uint16_t SubMenuItem = 0; // 0 play from the start, 1 from the resume point, 2 delete
  BOOL ConfirmPending = FALSE;
  DWORD ConfirmChoice = 0; // 1 yes, 0 no
  BOOL OverlayOn = FALSE;
};

inline constexpr int TapeMenuRows = 7;
inline constexpr UINT CmdToggleOverlay = 32844;
inline constexpr UINT MsgTapeUnreachable = 62083;

// What the keys need of the view.
class ITapeMenuView {
public:
  virtual ~ITapeMenuView() = default;
  virtual bool menuFullScreen() = 0;
  // Sends the view a command (the overlay toggle).
  virtual void menuSendCommand(UINT Command) = 0;
  virtual void menuHideMark() = 0;
  // The menu window created (over the desktop in full screen, the video
  // window otherwise) and painted; destroyed again.
  virtual void menuCreateWindow(bool FullScreen) = 0;
  virtual void menuDestroyWindow() = 0;
  virtual void menuSetDrawSrcArea(int Area) = 0;
  // The lists redrawn and the menu window painted at once.
  virtual void menuRepaint() = 0;
  // Not read-only and not the tape deck B plays.
  virtual bool menuIsTapeDeletable(const TapeEntry &Tape) = 0;
  // WM_PLAY_TAPE to the view.
  virtual void menuPlayTape(DWORD TapeID, DWORD StartOffset) = 0;
  virtual void menuMessageBox(UINT MessageID) = 0;
  virtual void menuRefusalMark() = 0;

  // ---- The keys with the menu closed ----------------------------------------
  virtual bool filmrollOnDeckBWithTape() = 0;
  virtual bool filmrollShown() = 0;
  virtual bool fullScreenFilmrollActive() = 0;
  virtual void filmrollSelectPlayPosition() = 0; // OnMonToFr
  virtual void filmrollToggle() = 0;             // control 1017
  virtual void filmrollFocusInFullScreen() = 0;
  virtual void filmrollWheel(int Delta) = 0;
  virtual void filmrollToMonitor() = 0; // OnSkipRelease, then OnFrToMon
  virtual void fullScreenRepaint() = 0;
  virtual DWORD tickCount() = 0;
};

class CTapeMenuKeys {
public:
  CTapeMenuKeys(TapeMenuState &State, TapeLists &Lists, CTapeLibrary &Library, ITapeMenuView &View, HWND Client,
                ITapeLibraryDb &Db);

  void OnTapeMenuKey(); // 32856
  void OnCursorUp();    // 32859
  void OnCursorDown();  // 32860
  void OnCursorLeft();  // 32857
  void OnCursorRight(); // 32858
  void OnCursorEnter(); // 32861

  // The film roll's step for a Left or Right key: 1, or 6 and then 12 while
  // the keys repeat within 500 ms.
  int vwKeyRepeatStep();

private:
  void changed(bool CabinetChanged);
  void play(DWORD StartOffset);
  void cursorUp(ListCursor &C);
  void cursorDown(ListCursor &C, DWORD Count);

  TapeMenuState &S;
  TapeLists &L;
  CTapeLibrary &Library;
  ITapeMenuView &View;
  HWND Client;
  ITapeLibraryDb &Db;
  bool OverlaySwitchedOff = false; // the menu switched the overlay off
  bool OverlayWasOn = false;       // Down switched the overlay off
  DWORD LastKeyTick = 0;
  int RepeatCount = 0;
};

} // namespace tvdeck
