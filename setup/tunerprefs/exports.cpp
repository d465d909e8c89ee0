// The two dialog entries: each makes the library's resources current, runs
// its dialog over the interfaces the caller lends for the call and returns
// 0, or the HRESULT of the step that kept the dialog from showing.
#include "setup/tunerprefs/module_state.h"

#include "setup/tunerprefs/channel_list_dlg.h"
#include "setup/tunerprefs/help.h"
#include "setup/tunerprefs/outside_hook.h"
#include "setup/tunerprefs/video_config_dlg.h"

#include "lookup/qualtab/qualtab.h"
#include "platform/comctl/comctl.h"

namespace tunerprefs {

namespace {

thread_local CallState Current;

// The class library loads dialogs, strings and accelerators from the suite's
// resource library during a call, and from whatever it did before after it.
class ResourceScope {
public:
  ResourceScope() : Before(AfxGetResourceHandle()) {
    AfxSetResourceHandle(resourceModule() ? resourceModule() : libraryInstance());
  }
  ~ResourceScope() { AfxSetResourceHandle(Before); }
  ResourceScope(const ResourceScope &) = delete;
  ResourceScope &operator=(const ResourceScope &) = delete;

private:
  HINSTANCE Before;
};

// The window that owns a call's dialog: the caller's, or, when it gave none,
// a hidden one of the call's own, so the dialog stays a dialog of the
// caller's thread and not a program's main window.
class OwnerWindow {
public:
  explicit OwnerWindow(HWND Parent) : Window(Parent) {
    if (!Window)
      Window = Made = ::CreateWindowEx(0, "Static", "", WS_POPUP, 0, 0, 0, 0, nullptr, nullptr, nullptr, nullptr);
  }
  ~OwnerWindow() {
    if (Made)
      ::DestroyWindow(Made);
  }
  OwnerWindow(const OwnerWindow &) = delete;
  OwnerWindow &operator=(const OwnerWindow &) = delete;
  CWnd *get() const { return CWnd::FromHandle(Window); }

private:
  HWND Window = nullptr;
  HWND Made = nullptr;
};

template <typename Run> LONG runCall(HWND Parent, IQvxlTVTuner *Tuner, ICapgraph *Capgraph,
                                     IQvxlHardwareInfo *Hardware, Run &&Body) {
  BorrowedCall Call(Parent, Tuner, Capgraph, Hardware);
  ResourceScope Resources;
  INITCOMMONCONTROLSEX Controls{sizeof(INITCOMMONCONTROLSEX),
                                ICC_LISTVIEW_CLASSES | ICC_BAR_CLASSES | ICC_UPDOWN_CLASS};
  InitCommonControlsEx(&Controls);
  registerOutsideHook(QualtabGetHardwareNameCodeFromModel(), libraryInstance(), resourceModule(), loadThreadId());
  closeHelpWindows();
  TunerPrefsApp App;
  App.SetCall(Parent, Tuner, Capgraph, Hardware);
  OwnerWindow Owner(Parent);
  return Body(App, Owner.get());
}

} // namespace

BorrowedCall::BorrowedCall(HWND Parent, IQvxlTVTuner *Tuner, ICapgraph *Capgraph, IQvxlHardwareInfo *Hardware) {
  Current = CallState{Parent, Tuner, Capgraph, Hardware};
}

BorrowedCall::~BorrowedCall() { Current = CallState{}; }

const CallState &currentCall() { return Current; }

} // namespace tunerprefs

TAVISK_EXPORT LONG TunerPrefs(HWND Parent, IQvxlTVTuner *Tuner, ICapgraph *Capgraph, IQvxlHardwareInfo *Hardware) {
  using namespace tunerprefs;
  return runCall(Parent, Tuner, Capgraph, Hardware, [](TunerPrefsApp &App, CWnd *Owner) {
    return App.RunChannelConfig([&] { return ChannelListDialog(App, Owner).DoModal(); });
  });
}

TAVISK_EXPORT LONG VideoConfig(HWND Parent, IQvxlTVTuner *Tuner, ICapgraph *Capgraph,
                               IQvxlHardwareInfo *Hardware) {
  using namespace tunerprefs;
  return runCall(Parent, Tuner, Capgraph, Hardware, [](TunerPrefsApp &App, CWnd *Owner) {
    return App.RunVideoConfig([&] { return VideoConfigDialog(App, Owner).DoModal(); });
  });
}
