// The viewer's film roll: the state the film roll shares with the viewer,
// the index store over the recordings database (through the main window),
// and the panel, docked in the view or floating in its own tool window. The
// application object owns one; it supplies what the film roll cannot know
// itself: the time of a byte position, the playback position and the seek,
// the colours and the windows it talks to.
//
// User-interface thread only.
#pragma once

#include "tvdeck/app/viewer_filmroll_links.h"
#include "tvdeck/filmroll/filmroll_base.h"

#include <functional>
#include <memory>
#include <optional>

namespace tvdeck {

// The colours of the film roll's colour indices, from the system colours:
// 15 the background, 18 the text, 234 and 91 the light and dark edges of
// the grab areas. Other indices have none.
std::optional<COLORREF> filmrollColour(int Index);

class ViewerFilmroll {
public:
  ViewerFilmroll(std::shared_ptr<filmroll::IIndexStore> Store, FilmrollLinks Links);
  ~ViewerFilmroll();
  ViewerFilmroll(const ViewerFilmroll &) = delete;
  ViewerFilmroll &operator=(const ViewerFilmroll &) = delete;

  filmroll::FilmrollViewer &state() { return State; }

  // The panel docked in View, placed by its own layout; false when a window
  // could not be made.
  bool createDocked(CWnd &View);
  // The panel floating in its tool window over Rect (screen), docking into
  // View's lower third.
  bool createFloating(CWnd &View, const RECT &Rect);
  void destroy();

  // The panel in use, docked or floating; null before creation.
  filmroll::CFilmrollAreaWnd *panel();
  filmroll::CFilmrollBaseWnd *floating() { return Floating.get(); }

  // Shows or hides the panel (and its tool window when it floats).
  void show(bool Show);
  // The capsule of deck B: its index and thumbnails, the strip enabled.
  bool setTape(DWORD TapeID);
  // The film roll stops and greys while deck A is shown.
  void setPlaybackDeck(bool Playback);
  // After a layout change: the panel places itself again.
  void layout();

private:
  filmroll::PanelServices services();

  std::shared_ptr<filmroll::IIndexStore> Store;
  FilmrollLinks Links;
  filmroll::FilmrollViewer State;
  std::unique_ptr<filmroll::CFilmrollAreaWnd> Docked;
  std::unique_ptr<filmroll::CFilmrollBaseWnd> Floating;
};

} // namespace tvdeck
