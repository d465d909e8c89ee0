// The viewer's film roll: its state, store and panel, with the services the
// application supplies.
#include "tvdeck/app/viewer_filmroll.h"

namespace tvdeck {

// The system colours are read at each call, so a change of colour scheme shows at the next request
// without anything to refresh here.
std::optional<COLORREF> filmrollColour(int Index) {
  switch (Index) {
  case 15:
    return GetSysColor(COLOR_BTNFACE);
  case 18:
    return GetSysColor(COLOR_BTNTEXT);
  case 234:
    return GetSysColor(COLOR_3DHILIGHT);
  case 91:
    return GetSysColor(COLOR_3DSHADOW);
  default:
    return std::nullopt;
  }
}

ViewerFilmroll::ViewerFilmroll(std::shared_ptr<filmroll::IIndexStore> Store, FilmrollLinks Links)
    : Store(std::move(Store)), Links(std::move(Links)) {}

ViewerFilmroll::~ViewerFilmroll() { destroy(); }

// The links are copied, not moved out, because each createDocked or createFloating asks for a new
// set. A link the application left empty is passed on as an empty function.
filmroll::PanelServices ViewerFilmroll::services() {
  filmroll::PanelServices Services;
  Services.Strip.Byte2Time = Links.Byte2Time;
  Services.Strip.Trace = Links.Trace;
  Services.Strip.Colour = &filmrollColour;
  Services.CurrentPos = Links.CurrentPos;
  Services.SeekPlay = Links.SeekPlay;
  Services.StartButtonTimer = Links.StartButtonTimer;
  return Services;
}

// Any earlier panel, docked or floating, goes first, so at most one of Docked and Floating is set.
// State is filled in before the panel is built over it. Docked is assigned at the very end: when
// creation fails the local panel is dropped and panel() stays null.
bool ViewerFilmroll::createDocked(CWnd &View) {
  destroy();
  State.m_bFilmrollDocked = true;
  State.m_hViewWnd = View.GetSafeHwnd();
  auto Panel = std::make_unique<filmroll::CFilmrollAreaWnd>(State, Store, services());
  // The panel's layout gives it its place; any rectangle serves at creation.
  const RECT Start = {0, 0, 1, 1};
  if (!Panel->CreatePanel(&View, Start))
    return false;
  Panel->SetViewWindow(View.GetSafeHwnd());
  Panel->SetDockTargetWindow(View.GetSafeHwnd());
  Panel->LayoutPanel();
  Docked = std::move(Panel);
  return true;
}

bool ViewerFilmroll::createFloating(CWnd &View, const RECT &Rect) {
  destroy();
  State.m_bFilmrollDocked = false;
  State.m_hViewWnd = View.GetSafeHwnd();
  auto Window = std::make_unique<filmroll::CFilmrollBaseWnd>(State, Store, services(), View.GetSafeHwnd(),
                                                             View.GetSafeHwnd());
  if (!Window->CreateFloatingWindow(Rect, &View))
    return false;
  Floating = std::move(Window);
  return true;
}

// Each window is destroyed while its C++ object is still whole, then the object is freed. The
// handle test skips a window that has already gone, and a second call finds both pointers null and
// does nothing.
void ViewerFilmroll::destroy() {
  if (Docked && Docked->GetSafeHwnd())
    Docked->DestroyWindow();
  Docked.reset();
  if (Floating && Floating->GetSafeHwnd())
    Floating->DestroyWindow();
  Floating.reset();
}

filmroll::CFilmrollAreaWnd *ViewerFilmroll::panel() {
  if (Docked)
    return Docked.get();
  return Floating ? &Floating->panel() : nullptr;
}

// When floating, the tool window is switched and the panel inside follows it; the docked panel is
// switched directly. Before creation this does nothing.
void ViewerFilmroll::show(bool Show) {
  if (Floating && Floating->GetSafeHwnd()) {
    Floating->ShowWindow(Show ? SW_SHOW : SW_HIDE);
    return;
  }
  if (Docked && Docked->GetSafeHwnd())
    Docked->ShowWindow(Show ? SW_SHOW : SW_HIDE);
}

// Needs a panel with a live window, otherwise it returns false and leaves State alone. State gets
// the tape and its length in ms before the panel is told, so the panel finds them there during
// SetTape; a 100 s tape gives 100,000.
bool ViewerFilmroll::setTape(DWORD TapeID) {
  filmroll::CFilmrollAreaWnd *Panel = panel();
  if (!Panel || !Panel->GetSafeHwnd())
    return false;
  State.m_dwLastTapeID = TapeID;
  filmroll::TapeTotals Totals;
  if (Store->tapeTotals(TapeID, Totals))
    State.m_dwCapsuleLength = Totals.Length;
  return Panel->SetTape(TapeID) != FALSE;
}

// The flag is kept even when there is no panel, since State outlives the panels and a later one is
// built over it.
void ViewerFilmroll::setPlaybackDeck(bool Playback) {
  State.m_bPlaybackDeck = Playback;
  if (filmroll::CFilmrollAreaWnd *Panel = panel(); Panel && Panel->GetSafeHwnd())
    Panel->Enable(Playback);
}

void ViewerFilmroll::layout() {
  if (filmroll::CFilmrollAreaWnd *Panel = panel(); Panel && Panel->GetSafeHwnd())
    Panel->LayoutPanel();
}

// Defined here because delete needs the complete class; the links header merely declares it, which
// lets its users own a film roll without the drawing headers.
void ViewerFilmrollDeleter::operator()(ViewerFilmroll *Filmroll) const { delete Filmroll; }

ViewerFilmrollPtr makeViewerFilmroll(HWND MainWindow, FilmrollLinks Links, const FilmrollFacts &Facts) {
  // No window is made here, so panel() is null until createDocked or createFloating is called.
  // Those also replace the view handle set below with that of the view they are given.
  ViewerFilmrollPtr Made(new ViewerFilmroll(std::make_shared<filmroll::KavoIndexStore>(MainWindow), std::move(Links)));
  filmroll::FilmrollViewer &State = Made->state();
  State.m_bCurrentComponent = Facts.CurrentComponent;
  State.m_bNtscUI = Facts.NtscUI;
  State.m_bLargeScreen = Facts.LargeScreen;
  State.m_bSmallLayout = Facts.Compact;
  State.m_hViewWnd = Facts.View;
  return Made;
}

} // namespace tvdeck
