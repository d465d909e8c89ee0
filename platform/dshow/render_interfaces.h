// The playback renderers' classes and the interfaces of the Video Mixing
// Renderer 7, with the platform's documented values and method order.
#pragma once

#include "platform/dshow/control.h"

// Applications ask for these classes by value, so a single changed digit would make the class
// impossible to find. Vmr7 passes this first one to its base class as its own id.
DEFINE_GUID(CLSID_VideoMixingRenderer, 0xB87BEB7B, 0x8D29, 0x423F, 0xAE, 0x4D, 0x65, 0x82, 0xC1, 0x01, 0x75, 0xAC);
DEFINE_GUID(CLSID_VideoRenderer, 0x70E102B0, 0x5556, 0x11CE, 0x97, 0xC0, 0x00, 0xAA, 0x00, 0x55, 0x59, 0x5A);
DEFINE_GUID(CLSID_AudioRender, 0xE30629D1, 0x27E5, 0x11CE, 0x87, 0x5D, 0x00, 0x60, 0x8C, 0xB7, 0x80, 0x66);
DEFINE_GUID(CLSID_DSoundRender, 0x79376820, 0x07D0, 0x11CF, 0xA2, 0x4D, 0x00, 0x20, 0xAF, 0xD7, 0x97, 0x67);

// The two ids that Vmr7::NonDelegatingQueryInterface compares with before it falls back to its
// base class.
DEFINE_GUID(IID_IVMRFilterConfig, 0x9E5530C5, 0x7034, 0x48B4, 0xBB, 0x46, 0x0B, 0x8A, 0x6E, 0xFC, 0x8E, 0x36);
DEFINE_GUID(IID_IVMRWindowlessControl, 0x0EB1088C, 0x4DCD, 0x46F0, 0x87, 0x8F, 0x39, 0xDA, 0xE8, 0x6A, 0x51, 0xB7);

// The values are separate bits, but SetRenderingMode takes exactly one of them: 0x3 is refused.
typedef enum { VMRMode_Windowed = 0x1, VMRMode_Windowless = 0x2, VMRMode_Renderless = 0x4 } VMRMode;
// Flags that may be combined. The two Allow names are 0, so they cannot be tested with &; they
// mean that the matching Force bit is absent. The mask covers the low six bits, including 0x4,
// which has no name here.
typedef enum {
  RenderPrefs_ForceOffscreen = 0x1,
  RenderPrefs_ForceOverlays = 0x2,
  RenderPrefs_AllowOverlays = 0x0,
  RenderPrefs_AllowOffscreen = 0x0,
  RenderPrefs_DoNotRenderColorKeyAndBorder = 0x8,
  RenderPrefs_RestrictToInitialMonitor = 0x10,
  RenderPrefs_PreferAGPMemWhenMixing = 0x20,
  RenderPrefs_Mask = 0x3F
} VMRRenderPrefs;
typedef enum { VMR_ARMODE_NONE = 0, VMR_ARMODE_LETTER_BOX = 1 } VMR_ASPECT_RATIO_MODE;

// An incomplete type is enough, as it is only passed by pointer.
struct IVMRImageCompositor;

// Callers reach these methods by their place in the method table, after the three of IUnknown.
// Reordering, inserting or removing one would send existing callers to the wrong method.
struct IVMRFilterConfig : IUnknown {
  virtual HRESULT STDMETHODCALLTYPE SetImageCompositor(IVMRImageCompositor *Compositor) = 0;
  virtual HRESULT STDMETHODCALLTYPE SetNumberOfStreams(DWORD Streams) = 0;
  virtual HRESULT STDMETHODCALLTYPE GetNumberOfStreams(DWORD *Streams) = 0;
  virtual HRESULT STDMETHODCALLTYPE SetRenderingPrefs(DWORD Prefs) = 0;
  virtual HRESULT STDMETHODCALLTYPE GetRenderingPrefs(DWORD *Prefs) = 0;
  virtual HRESULT STDMETHODCALLTYPE SetRenderingMode(DWORD Mode) = 0;
  virtual HRESULT STDMETHODCALLTYPE GetRenderingMode(DWORD *Mode) = 0;
};

// The order is fixed here for the same reason: GetNativeVideoSize must directly follow Release,
// and GetColorKey must stay last.
struct IVMRWindowlessControl : IUnknown {
  virtual HRESULT STDMETHODCALLTYPE GetNativeVideoSize(LONG *Width, LONG *Height, LONG *ARWidth, LONG *ARHeight) = 0;
  virtual HRESULT STDMETHODCALLTYPE GetMinIdealVideoSize(LONG *Width, LONG *Height) = 0;
  virtual HRESULT STDMETHODCALLTYPE GetMaxIdealVideoSize(LONG *Width, LONG *Height) = 0;
  // Either pointer may be null to leave that rectangle as it is, but Vmr7 refuses two nulls.
  virtual HRESULT STDMETHODCALLTYPE SetVideoPosition(const RECT *Source, const RECT *Destination) = 0;
  virtual HRESULT STDMETHODCALLTYPE GetVideoPosition(RECT *Source, RECT *Destination) = 0;
  virtual HRESULT STDMETHODCALLTYPE GetAspectRatioMode(DWORD *Mode) = 0;
  virtual HRESULT STDMETHODCALLTYPE SetAspectRatioMode(DWORD Mode) = 0;
  virtual HRESULT STDMETHODCALLTYPE SetVideoClippingWindow(HWND Window) = 0;
  virtual HRESULT STDMETHODCALLTYPE RepaintVideo(HWND Window, HDC Dc) = 0;
  virtual HRESULT STDMETHODCALLTYPE DisplayModeChanged() = 0;
  virtual HRESULT STDMETHODCALLTYPE GetCurrentImage(BYTE **Dib) = 0;
  virtual HRESULT STDMETHODCALLTYPE SetBorderColor(COLORREF Color) = 0;
  virtual HRESULT STDMETHODCALLTYPE GetBorderColor(COLORREF *Color) = 0;
  virtual HRESULT STDMETHODCALLTYPE SetColorKey(COLORREF Color) = 0;
  virtual HRESULT STDMETHODCALLTYPE GetColorKey(COLORREF *Color) = 0;
};
