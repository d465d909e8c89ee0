// The Video Renderer: a renderer with a window of its own in the user
// family. The window keeps what IVideoWindow sets (owner, style,
// visibility, caption, position) and passes mouse and key messages on to
// the message drain. Each picture is drawn when it is due over the whole
// client area, and painting the window draws the last one again.
//
// Pictures are drawn whether or not a display shows the window: a picture
// costs about 2 ms (720x480, converted and scaled), and a PNG render of the
// window, taken at any moment, shows the picture of that moment.
#pragma once

#include "platform/dshow/base/renderer.h"
#include "platform/dshow/render/frame_painter.h"
#include "platform/dshow/render_interfaces.h"

#include <atomic>

namespace tavisk::dshow::render {

constexpr LONG OATRUE = -1;
constexpr LONG OAFALSE = 0;

class VideoRenderer final : public CBaseVideoRenderer, public tavisk::com::DispatchFromTable<IVideoWindow> {
public:
  VideoRenderer(LPUNKNOWN Outer, HRESULT *Result);
  ~VideoRenderer() override;
  static CUnknown *CreateInstance(LPUNKNOWN Outer, HRESULT *Result);
  DECLARE_IUNKNOWN
  STDMETHODIMP NonDelegatingQueryInterface(REFIID Iid, void **Object) override;

  HRESULT CheckMediaType(const CMediaType *Type) override;
  HRESULT SetMediaType(const CMediaType *Type) override;
  HRESULT DoRenderSample(IMediaSample *Sample) override;
  STDMETHODIMP Pause() override;

  STDMETHODIMP put_Caption(BSTR Caption) override;
  STDMETHODIMP get_Caption(BSTR *Caption) override;
  STDMETHODIMP put_WindowStyle(LONG Style) override;
  STDMETHODIMP get_WindowStyle(LONG *Style) override;
  STDMETHODIMP put_WindowStyleEx(LONG Style) override;
  STDMETHODIMP get_WindowStyleEx(LONG *Style) override;
  STDMETHODIMP put_AutoShow(LONG AutoShow) override;
  STDMETHODIMP get_AutoShow(LONG *AutoShow) override;
  STDMETHODIMP put_WindowState(LONG State) override;
  STDMETHODIMP get_WindowState(LONG *State) override;
  STDMETHODIMP put_BackgroundPalette(LONG Palette) override;
  STDMETHODIMP get_BackgroundPalette(LONG *Palette) override;
  STDMETHODIMP put_Visible(LONG Visible) override;
  STDMETHODIMP get_Visible(LONG *Visible) override;
  STDMETHODIMP put_Left(LONG Left) override;
  STDMETHODIMP get_Left(LONG *Left) override;
  STDMETHODIMP put_Width(LONG Width) override;
  STDMETHODIMP get_Width(LONG *Width) override;
  STDMETHODIMP put_Top(LONG Top) override;
  STDMETHODIMP get_Top(LONG *Top) override;
  STDMETHODIMP put_Height(LONG Height) override;
  STDMETHODIMP get_Height(LONG *Height) override;
  STDMETHODIMP put_Owner(OAHWND Owner) override;
  STDMETHODIMP get_Owner(OAHWND *Owner) override;
  STDMETHODIMP put_MessageDrain(OAHWND Drain) override;
  STDMETHODIMP get_MessageDrain(OAHWND *Drain) override;
  STDMETHODIMP get_BorderColor(LONG *Color) override;
  STDMETHODIMP put_BorderColor(LONG Color) override;
  STDMETHODIMP get_FullScreenMode(LONG *Mode) override;
  STDMETHODIMP put_FullScreenMode(LONG Mode) override;
  STDMETHODIMP SetWindowForeground(LONG Focus) override;
  STDMETHODIMP NotifyOwnerMessage(OAHWND Window, LONG Message, LONG_PTR W, LONG_PTR L) override;
  STDMETHODIMP SetWindowPosition(LONG Left, LONG Top, LONG Width, LONG Height) override;
  STDMETHODIMP GetWindowPosition(LONG *Left, LONG *Top, LONG *Width, LONG *Height) override;
  STDMETHODIMP GetMinIdealImageSize(LONG *Width, LONG *Height) override;
  STDMETHODIMP GetMaxIdealImageSize(LONG *Width, LONG *Height) override;
  STDMETHODIMP GetRestorePosition(LONG *Left, LONG *Top, LONG *Width, LONG *Height) override;
  STDMETHODIMP HideCursor(LONG Hide) override;
  STDMETHODIMP IsCursorHidden(LONG *Hidden) override;

  HWND window() const { return Window; }

protected:
  const tavisk::com::DispatchTable &dispatchTable() const override;

private:
  static LRESULT CALLBACK windowProc(HWND Window, UINT Message, WPARAM W, LPARAM L);
  // Makes the window anew under Parent (null: a top-level window), keeping
  // its caption and visibility.
  HRESULT makeWindow(HWND Parent);
  // Moves the window to Position (owner's client coordinates for a child).
  void applyPosition();
  // Draws the last picture over the client area through Dc (null: the
  // window's own DC); false without a picture.
  bool drawPicture(HDC Dc);

  FrameLayout Layout;
  bool HaveLayout = false;
  FramePainter Painter;
  // The window as the streaming thread reads it without the filter's lock.
  std::atomic<HWND> Drawing{nullptr};

  HWND Window = nullptr;
  HWND Owner = nullptr;
  HWND Drain = nullptr;
  LONG AutoShow = OATRUE;
  LONG Palette = OAFALSE;
  LONG Border = 0;
  LONG CursorHidden = OAFALSE;
  RECT Position{0, 0, 320, 240};
  LONG NativeWidth = 0, NativeHeight = 0;
};

} // namespace tavisk::dshow::render
