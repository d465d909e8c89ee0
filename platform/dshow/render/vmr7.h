// The Video Mixing Renderer 7. Windowless, each picture is drawn when it is
// due into the destination rectangle of the clipping window, where that
// window shows the colour key; RepaintVideo draws the last one again. It
// also keeps the last frame for the probe.
#pragma once

#include "platform/dshow/base/renderer.h"
#include "platform/dshow/render/frame_painter.h"
#include "platform/dshow/render_interfaces.h"

#include <atomic>

namespace tavisk::dshow::render {

class Vmr7 final : public CBaseVideoRenderer, public IVMRFilterConfig, public IVMRWindowlessControl {
public:
  Vmr7(LPUNKNOWN Outer, HRESULT *Result);
  static CUnknown *CreateInstance(LPUNKNOWN Outer, HRESULT *Result);
  DECLARE_IUNKNOWN
  STDMETHODIMP NonDelegatingQueryInterface(REFIID Iid, void **Object) override;

  HRESULT CheckMediaType(const CMediaType *Type) override;
  HRESULT SetMediaType(const CMediaType *Type) override;
  HRESULT DoRenderSample(IMediaSample *Sample) override;

  // IVMRFilterConfig.
  STDMETHODIMP SetImageCompositor(IVMRImageCompositor *) override { return E_NOTIMPL; }
  STDMETHODIMP SetNumberOfStreams(DWORD Streams) override;
  STDMETHODIMP GetNumberOfStreams(DWORD *Streams) override;
  STDMETHODIMP SetRenderingPrefs(DWORD Prefs) override;
  STDMETHODIMP GetRenderingPrefs(DWORD *Prefs) override;
  STDMETHODIMP SetRenderingMode(DWORD Mode) override;
  STDMETHODIMP GetRenderingMode(DWORD *Mode) override;

  // IVMRWindowlessControl.
  STDMETHODIMP GetNativeVideoSize(LONG *Width, LONG *Height, LONG *ARWidth, LONG *ARHeight) override;
  STDMETHODIMP GetMinIdealVideoSize(LONG *Width, LONG *Height) override;
  STDMETHODIMP GetMaxIdealVideoSize(LONG *Width, LONG *Height) override;
  STDMETHODIMP SetVideoPosition(const RECT *Source, const RECT *Destination) override;
  STDMETHODIMP GetVideoPosition(RECT *Source, RECT *Destination) override;
  STDMETHODIMP GetAspectRatioMode(DWORD *Mode) override;
  STDMETHODIMP SetAspectRatioMode(DWORD Mode) override;
  STDMETHODIMP SetVideoClippingWindow(HWND Window) override;
  STDMETHODIMP RepaintVideo(HWND Window, HDC Dc) override;
  STDMETHODIMP DisplayModeChanged() override { return S_OK; }
  STDMETHODIMP GetCurrentImage(BYTE **) override { return E_NOTIMPL; }
  STDMETHODIMP SetBorderColor(COLORREF Color) override;
  STDMETHODIMP GetBorderColor(COLORREF *Color) override;
  STDMETHODIMP SetColorKey(COLORREF Color) override;
  STDMETHODIMP GetColorKey(COLORREF *Color) override;

  LONG repaints() const { return Repaints.load(); }

private:
  bool windowless() const { return Mode == VMRMode_Windowless; }
  // Where and how the pictures are drawn, as the streaming thread reads
  // them without the filter's lock.
  struct Placement {
    HWND Clipping = nullptr;
    RECT Source{}, Destination{};
    COLORREF Key = 0;
  };
  void publishPlacement();
  // Draws the last picture as placed, into Dc (null: the clipping window's).
  bool drawPicture(HDC Dc);

  FrameLayout Layout;
  bool HaveLayout = false;
  FramePainter Painter;
  std::mutex PlacementLock;
  Placement Placed;

  DWORD Mode = VMRMode_Windowed;
  DWORD Prefs = 0;
  DWORD Streams = 0;
  HWND Clipping = nullptr;
  RECT Source{}, Destination{};
  DWORD AspectMode = VMR_ARMODE_NONE;
  COLORREF Border = 0;
  COLORREF Key = 0x100010; // RGB(16, 0, 16)
  LONG NativeWidth = 0, NativeHeight = 0;
  std::atomic<LONG> Repaints{0};
};

} // namespace tavisk::dshow::render
