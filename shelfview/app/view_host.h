// What the calendar view, its day cells, the preview window and the disk
// information pane need of the explorer around them, gathered in one
// record the main view fills: the library layer, the frame's font, the
// window that takes the play command, the country of the model, and the
// explorer's program launcher, popup tracker and capsule drag. Each
// function has a plain default, so the windows also work on their own.
//
// Also the registered messages these windows exchange, and their shared
// use of the outside class and colour services.
#pragma once

#include "shelfview/lib/outside_helpers.h"
#include "shelfview/lib/tape_api.h"

#include "platform/mfc/dc.h"
#include "platform/mfc/gdi_objects.h"
#include "platform/mfc/mfc.h"

#include <functional>
#include <string>

namespace shelfview {

struct ExplorerViewHost {
  CTapeApi *Api = nullptr;
  // The main frame's font; the system's GUI font when null.
  HFONT FrameFont = nullptr;
  // Takes the play command (32771) of a double click and the keyboard
  // focus the preview's buttons give away.
  HWND MainWindow = nullptr;
  // The lookup library's country code (81 has the narrow layouts).
  int Country = 0;
  // Starts a suite program by its index with arguments (the viewer is 1).
  std::function<bool(int Index, const std::string &Arguments)> StartProgram;
  // Shows a popup menu at a screen point, owned by the main frame.
  std::function<void(HMENU Popup, POINT Screen)> TrackPopup;
  // Drags one capsule out of a day cell; returns once the button is up.
  std::function<void(DWORD TapeID)> DragCapsule;
  // Asks whether the capsule Name is to be deleted (the explorer's delete
  // confirmation); with OfferMovieOnly the user may keep the entry and
  // delete only the movie data, answered in MovieOnly. IDOK deletes. None:
  // nothing is deleted.
  std::function<int(const std::string &Name, bool OfferMovieOnly, bool &MovieOnly)> ConfirmDelete;
  // Clear while several capsules are being transferred: the preview then
  // shows nothing new.
  std::function<bool()> PreviewAllowed;

  HFONT frameFont() const;
  bool startProgram(int Index, const std::string &Arguments) const;
  void trackPopup(HMENU Popup, POINT Screen) const;
  bool previewAllowed() const { return !PreviewAllowed || PreviewAllowed(); }
};

// The registered messages of the calendar, the preview and the disk pane.
// They hold their numbers once registered (registerAll, which each of these
// windows calls when it is made): registering while the program's statics
// are made would bind the process to a machine root before it chose one.
namespace viewmsg {
extern UINT SetNewTapeID;     // to the main view: (capsule, 0) or (0, -3)
extern UINT DiskInfoUpdate;   // the disk pane to itself
extern UINT SelChangeCalView; // a day cell to the calendar: (capsule, day)
extern UINT PlayStream;       // to the calendar: play the selection
extern UINT UpdateToolTips;   // a day cell to itself after a scroll
void registerAll();
} // namespace viewmsg

// The outside services every one of these windows creates.
struct ViewServices {
  COutsideHelper Classes{CLSID_WindowClassHelper};
  COutsideHelper Colors{CLSID_ColorHelper};

  // Asks the class service for the class of a window about to be made and
  // registers it there when the service does not know it yet.
  void registerClass(const CREATESTRUCT &Create);
  // Colour method 1 (index), or the fallback when the service gives none.
  COLORREF color(int Index, COLORREF Fallback);
  // Colour method 2 (part code, state, value), or the fallback.
  COLORREF itemColor(int Part, int State, int Value, COLORREF Fallback);
};

} // namespace shelfview
