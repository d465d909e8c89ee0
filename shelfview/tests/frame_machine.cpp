#include "frame_machine.h"

#include "platform/kernel/testing.h"

namespace shelfview::test {

void ViewMachine::SetUp() {
  LibraryMachine::SetUp();
  if (HasFatalFailure())
    return;
  App.SetRegistryKey("Tavisk");
  tavisk::kernel::setMonotonicClockRate(0);
  ViewApi = std::make_unique<CTapeApi>(Db);
}

void ViewMachine::TearDown() {
  // The view goes first, while its host window and the ViewApi it was given still exist; the base
  // class follows last.
  View.reset();
  if (Host.GetSafeHwnd())
    Host.DestroyWindow();
  ViewApi.reset();
  LibraryMachine::TearDown();
}

PaneFactory ViewMachine::standIns() {
  return [this](PaneKind Kind) -> std::unique_ptr<ExplorerPane> {
    return std::make_unique<StandInPane>(Panes[int(Kind)]);
  };
}

bool ViewMachine::makeView() {
  if (!Host.GetSafeHwnd() &&
      !Host.CreateEx(0, nullptr, "view host", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 900, 700, nullptr, nullptr))
    return false;
  View = std::make_unique<CExplorerView>(*ViewApi, [this](const std::string &Line) { Trace.push_back(Line); },
                                         standIns());
  return View->CreateIn(Host);
}

void ViewMachine::pumpView() {
  MSG M;
  while (PeekMessage(&M, nullptr, 0, 0, PM_REMOVE)) {
    TranslateMessage(&M);
    DispatchMessage(&M);
  }
}

void ViewMachine::advance(int Milliseconds) {
  pumpView();
  // Milliseconds become nanoseconds in 64 bits, since an int product would overflow from 2148 ms
  // on.
  tavisk::kernel::stepMonotonicClock(int64_t(Milliseconds) * 1000000);
  pumpView();
}

std::vector<std::string> ViewMachine::takeTrace() {
  std::vector<std::string> Taken;
  Taken.swap(Trace);
  return Taken;
}

} // namespace shelfview::test
