/*
 * Answers whether the viewer may exit and shuts down its graphs before the frame closes.
 * managerRuns supplies the first input of canExitWith; endGraphsForClose does not check that
 * answer, so a caller that may be refused has to ask first. A null tuner or capsule only skips its
 * own steps.
 */
#include "tvdeck/app/frame_close.h"

#include "platform/kernel/kernel.h"
#include "platform/user/user.h"

namespace tvdeck {

bool canExitWith(bool ManagerRuns, bool RecRequested, bool RsvSoon, bool RsvStarting, bool RsvRecording) {
  return !(ManagerRuns && RecRequested && !RsvSoon && !RsvStarting && !RsvRecording);
}

bool managerRuns(CapgraphBinding &Component) {
  if (!Component.currentComponent()) {
    HANDLE Mutex = OpenMutex(MUTEX_ALL_ACCESS, FALSE, "Kvl_R");
    if (!Mutex)
      return false;
    // Opening the mutex already proves that it exists; it is never waited on, so only the handle
    // has to be given back.
    CloseHandle(Mutex);
    return true;
  }
  ICapgraph *Capgraph = Component.capgraph();
  HWND Manager = nullptr;
  return Capgraph && Capgraph->get_Hwnd(&Manager, CAPGRAPH_CLIENT_RECORDER) == S_OK && Manager;
}

void endGraphsForClose(CapgraphBinding &Component, const CloseFacts &Facts, const std::function<void()> &SavePoint) {
  IQvxlTVTuner *Tuner = Component.tvTuner();
  IQvxlVideoCapsule *Capsule = Component.videoCapsule();
  // Without the component SavePoint is skipped too, so no position is stored.
  if (!Component.capgraph())
    return;
  if (Facts.TVMode) {
    if (Tuner) {
      Tuner->StopPreview();
      // The older component leaves its renderer's window in ours.
      HWND Renderer = nullptr;
      if (!Component.currentComponent() && SUCCEEDED(Tuner->GetWindowHandle(&Renderer)) && Renderer)
        SetParent(Renderer, nullptr);
      Tuner->ExitGraph(Facts.GraphHolder);
    }
    if (Capsule)
      Capsule->ExitGraph(Facts.GraphHolder);
    SavePoint();
  } else {
    if (Capsule && Facts.RecLock) {
      Capsule->StopPlay();
      Capsule->CloseVideoCapsuleSource();
    }
    if (Capsule)
      Capsule->ExitGraph(Facts.GraphHolder);
    if (Facts.RecLock)
      SavePoint();
  }
}

} // namespace tvdeck
