// What the viewer does before its frame may close, apart from the window:
// whether the exit may go ahead while a recording runs, and the graphs let
// go of in the order the capture component needs (the preview stopped
// before the graphs end, both graphs ended before the component is
// released). The application's own steps come in as callbacks, so the whole
// order can be followed on a stand-in of the component.
#pragma once

#include "tvdeck/capgraph/capgraph_binding.h"

#include <functional>

namespace tvdeck {

// The exit is refused only while the timer recording manager runs, a
// recording this viewer asked for runs and no timer recording is near,
// starting or running (the manager would then own the recording).
bool canExitWith(bool ManagerRuns, bool RecRequested, bool RsvSoon, bool RsvStarting, bool RsvRecording);

// Whether the timer recording manager runs: its window is known to the
// current component; the older one has only its mutex to go by. A failing
// question counts as a manager that does not run.
bool managerRuns(CapgraphBinding &Component);

struct CloseFacts {
  bool TVMode = true;  // live TV is on screen, not a capsule
  bool RecLock = false; // a capsule plays or is held in the deck
  HWND GraphHolder = nullptr;
};

// Ends the graphs on the component. Live TV: the preview stops, with the
// older component its video window leaves its parent, the TV graph ends
// and then the capsule graph, and SavePoint runs. A capsule: a held capsule
// stops and its source closes, the capsule graph ends, and SavePoint runs
// when a capsule was held. Nothing happens when the component is not
// bound. The component itself is released once the view has gone, as the
// view still stops the viewer's own recording through it.
void endGraphsForClose(CapgraphBinding &Component, const CloseFacts &Facts, const std::function<void()> &SavePoint);

} // namespace tvdeck
