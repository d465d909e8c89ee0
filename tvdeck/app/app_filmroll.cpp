// The application's film roll: the services it supplies the film roll, over
// the capture component's capsule playback, the tape queries and the trace.
#include "tvdeck/app/rerar_app.h"

namespace tvdeck {

namespace {
// The graph holder's timer that refreshes the buttons and the film roll.
constexpr UINT_PTR FilmrollButtonTimer = 1056;
constexpr UINT FilmrollButtonTimerMs = 1000;
} // namespace

ViewerFilmroll &CRerarApp::apFilmroll() {
  if (Filmroll)
    return *Filmroll;
  FilmrollLinks Links;
  Links.Byte2Time = [this](DWORD TapeID, uint64_t Bytes) {
    return m_TapeQueries.Byte2Time(queryMainWindow(), TapeID, Bytes);
  };
  Links.CurrentPos = [this](double &Seconds) {
    IQvxlVideoCapsule *Capsule = Capgraph.videoCapsule();
    return Capsule && Capsule->GetCurrentPos(&Seconds) == S_OK;
  };
  Links.SeekPlay = [this](double Seconds) {
    IQvxlVideoCapsule *Capsule = Capgraph.videoCapsule();
    return Capsule && SUCCEEDED(Capsule->SeekPlay(Seconds));
  };
  Links.Trace = [this](const std::string &Line) { apTrace("%s", Line.c_str()); };
  Links.StartButtonTimer = [this] {
    if (m_hGraphOwner)
      ::SetTimer(m_hGraphOwner, FilmrollButtonTimer, FilmrollButtonTimerMs, nullptr);
  };
  FilmrollFacts Facts;
  Facts.CurrentComponent = m_bCurrentComponent;
  Facts.NtscUI = m_bNtscUI;
  Facts.LargeScreen = m_bLargeScreen;
  Facts.Compact = m_bCompact;
  Facts.View = m_hViewWnd;
  Filmroll = makeViewerFilmroll(queryMainWindow(), std::move(Links), Facts);
  return *Filmroll;
}

} // namespace tvdeck
