// The graph's IVideoWindow: every call goes to the first filter of the graph
// that has a video window; without one the graph has no window to offer.
#include "platform/dshow/graph/filter_graph.h"

namespace tavisk::dshow {

// The search runs anew on each call, so a filter added or removed counts from the next one, and
// with several video windows the order of m_Filters decides. The window comes back with the
// reference QueryInterface gave it, for the caller to release.
IVideoWindow *FilterGraph::videoWindow() {
  CAutoLock Guard(&m_GraphLock);
  for (const Entry &E : m_Filters) {
    IVideoWindow *Window = nullptr;
    if (SUCCEEDED(E.Filter->QueryInterface(IID_IVideoWindow, reinterpret_cast<void **>(&Window))))
      return Window;
  }
  return nullptr;
}

// Makes up the whole body of each method below. videoWindow() has let go of m_GraphLock when Call
// runs, so a window call that waits for another thread does not hold up the graph; the reference
// taken keeps the window object alive until Release. Without a window the method ends with
// E_NOINTERFACE and leaves out parameters unwritten. The locals Target and Result share the scope
// of the method's parameters, so no parameter may have either name.
#define TAVISK_FORWARD_VIDEO(Call)                                                                         \
  IVideoWindow *Target = videoWindow();                                                                    \
  if (!Target)                                                                                             \
    return E_NOINTERFACE;                                                                                  \
  HRESULT Result = Target->Call;                                                                           \
  Target->Release();                                                                                       \
  return Result;

// Caption goes on as the caller's BSTR, with no copy made here.
STDMETHODIMP FilterGraph::put_Caption(BSTR Caption) { TAVISK_FORWARD_VIDEO(put_Caption(Caption)) }
// On success the string is the caller's to free with SysFreeString, as for other BSTR out
// parameters.
STDMETHODIMP FilterGraph::get_Caption(BSTR *Caption) { TAVISK_FORWARD_VIDEO(get_Caption(Caption)) }
STDMETHODIMP FilterGraph::put_WindowStyle(LONG Style) { TAVISK_FORWARD_VIDEO(put_WindowStyle(Style)) }
STDMETHODIMP FilterGraph::get_WindowStyle(LONG *Style) { TAVISK_FORWARD_VIDEO(get_WindowStyle(Style)) }
STDMETHODIMP FilterGraph::put_WindowStyleEx(LONG Style) { TAVISK_FORWARD_VIDEO(put_WindowStyleEx(Style)) }
STDMETHODIMP FilterGraph::get_WindowStyleEx(LONG *Style) { TAVISK_FORWARD_VIDEO(get_WindowStyleEx(Style)) }
// OATRUE is -1 and OAFALSE 0, and the value goes on as it came: a C++ true turned into 1 is
// neither of them.
STDMETHODIMP FilterGraph::put_AutoShow(LONG AutoShow) { TAVISK_FORWARD_VIDEO(put_AutoShow(AutoShow)) }
STDMETHODIMP FilterGraph::get_AutoShow(LONG *AutoShow) { TAVISK_FORWARD_VIDEO(get_AutoShow(AutoShow)) }
STDMETHODIMP FilterGraph::put_WindowState(LONG State) { TAVISK_FORWARD_VIDEO(put_WindowState(State)) }
STDMETHODIMP FilterGraph::get_WindowState(LONG *State) { TAVISK_FORWARD_VIDEO(get_WindowState(State)) }
STDMETHODIMP FilterGraph::put_BackgroundPalette(LONG Palette) { TAVISK_FORWARD_VIDEO(put_BackgroundPalette(Palette)) }
STDMETHODIMP FilterGraph::get_BackgroundPalette(LONG *Palette) { TAVISK_FORWARD_VIDEO(get_BackgroundPalette(Palette)) }
STDMETHODIMP FilterGraph::put_Visible(LONG Visible) { TAVISK_FORWARD_VIDEO(put_Visible(Visible)) }
STDMETHODIMP FilterGraph::get_Visible(LONG *Visible) { TAVISK_FORWARD_VIDEO(get_Visible(Visible)) }
// Left, Width, Top and Height each look the window up and change one value; SetWindowPosition
// changes all four with one lookup and one call.
STDMETHODIMP FilterGraph::put_Left(LONG Left) { TAVISK_FORWARD_VIDEO(put_Left(Left)) }
STDMETHODIMP FilterGraph::get_Left(LONG *Left) { TAVISK_FORWARD_VIDEO(get_Left(Left)) }
STDMETHODIMP FilterGraph::put_Width(LONG Width) { TAVISK_FORWARD_VIDEO(put_Width(Width)) }
STDMETHODIMP FilterGraph::get_Width(LONG *Width) { TAVISK_FORWARD_VIDEO(get_Width(Width)) }
STDMETHODIMP FilterGraph::put_Top(LONG Top) { TAVISK_FORWARD_VIDEO(put_Top(Top)) }
STDMETHODIMP FilterGraph::get_Top(LONG *Top) { TAVISK_FORWARD_VIDEO(get_Top(Top)) }
STDMETHODIMP FilterGraph::put_Height(LONG Height) { TAVISK_FORWARD_VIDEO(put_Height(Height)) }
STDMETHODIMP FilterGraph::get_Height(LONG *Height) { TAVISK_FORWARD_VIDEO(get_Height(Height)) }
// The window handle stays an OAHWND, an integer wide enough for a pointer. The IsWindow test of
// SetNotifyWindow is not made here; the answer is the filter's.
STDMETHODIMP FilterGraph::put_Owner(OAHWND Owner) { TAVISK_FORWARD_VIDEO(put_Owner(Owner)) }
STDMETHODIMP FilterGraph::get_Owner(OAHWND *Owner) { TAVISK_FORWARD_VIDEO(get_Owner(Owner)) }
STDMETHODIMP FilterGraph::put_MessageDrain(OAHWND Drain) { TAVISK_FORWARD_VIDEO(put_MessageDrain(Drain)) }
STDMETHODIMP FilterGraph::get_MessageDrain(OAHWND *Drain) { TAVISK_FORWARD_VIDEO(get_MessageDrain(Drain)) }
STDMETHODIMP FilterGraph::get_BorderColor(LONG *Color) { TAVISK_FORWARD_VIDEO(get_BorderColor(Color)) }
STDMETHODIMP FilterGraph::put_BorderColor(LONG Color) { TAVISK_FORWARD_VIDEO(put_BorderColor(Color)) }
STDMETHODIMP FilterGraph::get_FullScreenMode(LONG *Mode) { TAVISK_FORWARD_VIDEO(get_FullScreenMode(Mode)) }
STDMETHODIMP FilterGraph::put_FullScreenMode(LONG Mode) { TAVISK_FORWARD_VIDEO(put_FullScreenMode(Mode)) }
STDMETHODIMP FilterGraph::SetWindowForeground(LONG Focus) { TAVISK_FORWARD_VIDEO(SetWindowForeground(Focus)) }
// A macro local named Window would clash with this parameter.
STDMETHODIMP FilterGraph::NotifyOwnerMessage(OAHWND Window, LONG Message, LONG_PTR W, LONG_PTR L) { TAVISK_FORWARD_VIDEO(NotifyOwnerMessage(Window, Message, W, L)) }
STDMETHODIMP FilterGraph::SetWindowPosition(LONG Left, LONG Top, LONG Width, LONG Height) { TAVISK_FORWARD_VIDEO(SetWindowPosition(Left, Top, Width, Height)) }
// All four values come from one call on one window, so they belong together; get_Left and get_Top
// called one after the other may straddle a move.
STDMETHODIMP FilterGraph::GetWindowPosition(LONG *Left, LONG *Top, LONG *Width, LONG *Height) { TAVISK_FORWARD_VIDEO(GetWindowPosition(Left, Top, Width, Height)) }
STDMETHODIMP FilterGraph::GetMinIdealImageSize(LONG *Width, LONG *Height) { TAVISK_FORWARD_VIDEO(GetMinIdealImageSize(Width, Height)) }
STDMETHODIMP FilterGraph::GetMaxIdealImageSize(LONG *Width, LONG *Height) { TAVISK_FORWARD_VIDEO(GetMaxIdealImageSize(Width, Height)) }
STDMETHODIMP FilterGraph::GetRestorePosition(LONG *Left, LONG *Top, LONG *Width, LONG *Height) { TAVISK_FORWARD_VIDEO(GetRestorePosition(Left, Top, Width, Height)) }
STDMETHODIMP FilterGraph::HideCursor(LONG Hide) { TAVISK_FORWARD_VIDEO(HideCursor(Hide)) }
STDMETHODIMP FilterGraph::IsCursorHidden(LONG *Hidden) { TAVISK_FORWARD_VIDEO(IsCursorHidden(Hidden)) }

} // namespace tavisk::dshow
