/*
 * Takes video samples and paints them into an application's window, with the settings the
 * application makes through two COM interfaces. SetMediaType derives the layout, DoRenderSample
 * hands each sample's bytes to Painter, and drawPicture paints what Painter holds. The settings
 * live under m_InterfaceLock; publishPlacement copies those that drawing needs into Placed under
 * PlacementLock, and drawPicture works from that copy. Where both locks are held, m_InterfaceLock
 * is taken first. Nothing is painted until the mode is windowless and a clipping window is set.
 */
#include "platform/dshow/render/vmr7.h"

#include "platform/dshow/render/video_types.h"
#include "platform/user/user.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>

namespace tavisk::dshow::render {

namespace {
constexpr DWORD kMaxStreams = 16;
} // namespace

Vmr7::Vmr7(LPUNKNOWN Outer, HRESULT *Result)
    : CBaseVideoRenderer(CLSID_VideoMixingRenderer, "Video Mixing Renderer", Outer, Result) {}

CUnknown *Vmr7::CreateInstance(LPUNKNOWN Outer, HRESULT *Result) { return new (std::nothrow) Vmr7(Outer, Result); }

STDMETHODIMP Vmr7::NonDelegatingQueryInterface(REFIID Iid, void **Object) {
  // The casts choose the base whose method table the caller expects; a plain this would not say
  // which of the COM bases is meant.
  if (Iid == IID_IVMRFilterConfig)
    return GetInterface(static_cast<IVMRFilterConfig *>(this), Object);
  if (Iid == IID_IVMRWindowlessControl)
    return GetInterface(static_cast<IVMRWindowlessControl *>(this), Object);
  return CBaseVideoRenderer::NonDelegatingQueryInterface(Iid, Object);
}

HRESULT Vmr7::CheckMediaType(const CMediaType *Type) { return isRenderableVideo(*Type) ? S_OK : E_FAIL; }

HRESULT Vmr7::SetMediaType(const CMediaType *Type) {
  const BITMAPINFOHEADER *Bitmap = bitmapOf(*Type);
  if (!Bitmap)
    return E_FAIL;
  CAutoLock Guard(&m_InterfaceLock);
  NativeWidth = Bitmap->biWidth;
  // The sign of the height only tells the row order, so -480 is reported as 480.
  NativeHeight = std::labs(Bitmap->biHeight);
  // False when the picture size is out of bounds; DoRenderSample then skips the samples.
  HaveLayout = layoutOf(*Type, Layout);
  // Until the application says otherwise the whole picture is shown.
  if (Source.right == 0 && Source.bottom == 0)
    Source = RECT{0, 0, NativeWidth, NativeHeight};
  publishPlacement();
  return S_OK;
}

// Callers hold m_InterfaceLock, since the settings read here are guarded by it. A new setting that
// drawPicture needs must be copied here, and its setter must call this.
void Vmr7::publishPlacement() {
  std::lock_guard<std::mutex> Guard(PlacementLock);
  // Compared before Placed is overwritten, as the old values are gone afterwards. Only a new
  // window or destination makes the painter forget its place; a new source or key does not.
  if (Placed.Clipping != Clipping || std::memcmp(&Placed.Destination, &Destination, sizeof(RECT)) != 0)
    Painter.forgetPlace();
  // Outside windowless mode a null window is published, which is what makes drawPicture stop
  // early.
  Placed = Placement{windowless() ? Clipping : nullptr, Source, Destination, Key};
}

HRESULT Vmr7::DoRenderSample(IMediaSample *Sample) {
  BYTE *Data = nullptr;
  // A negative length is raised to 0 first, because -1 turned into size_t would be a huge size. A
  // sample that cannot be used still ends in S_OK, so one bad picture is not reported as a
  // streaming error.
  if (!HaveLayout || FAILED(Sample->GetPointer(&Data)) ||
      !Painter.take(Layout, Data, size_t(std::max<LONG>(Sample->GetActualDataLength(), 0))))
    return S_OK;
  drawPicture(nullptr);
  return S_OK;
}

bool Vmr7::drawPicture(HDC Dc) {
  Placement Now;
  {
    // Held only for the copy, so a setter never waits for a whole picture to be painted.
    std::lock_guard<std::mutex> Guard(PlacementLock);
    Now = Placed;
  }
  // Visibility matters only when the window's own DC is to be used; with a DC from the caller the
  // picture is drawn regardless.
  if (!Now.Clipping || (!Dc && !IsWindowVisible(Now.Clipping)))
    return false;
  HDC Own = Dc ? nullptr : GetDC(Now.Clipping);
  const bool Drawn = Painter.draw(Dc ? Dc : Own, Now.Source, Now.Destination, Now.Key);
  // Only a DC obtained here is released; one passed in remains the caller's.
  if (Own)
    ReleaseDC(Now.Clipping, Own);
  return Drawn;
}

STDMETHODIMP Vmr7::SetNumberOfStreams(DWORD Count) {
  if (Count < 1 || Count > kMaxStreams)
    return E_INVALIDARG;
  CAutoLock Guard(&m_InterfaceLock);
  // Zero means not yet set, so the count can be set once: a second call fails even with the same
  // number.
  if (Streams != 0)
    return VFW_E_WRONG_STATE;
  Streams = Count;
  return S_OK;
}

STDMETHODIMP Vmr7::GetNumberOfStreams(DWORD *Count) {
  if (!Count)
    return E_POINTER;
  CAutoLock Guard(&m_InterfaceLock);
  *Count = Streams;
  return S_OK;
}

STDMETHODIMP Vmr7::SetRenderingPrefs(DWORD Value) {
  // Refuses bits outside the mask: 0x28 passes, 0x40 does not.
  if (Value & ~DWORD(RenderPrefs_Mask))
    return E_INVALIDARG;
  CAutoLock Guard(&m_InterfaceLock);
  Prefs = Value;
  return S_OK;
}

STDMETHODIMP Vmr7::GetRenderingPrefs(DWORD *Value) {
  if (!Value)
    return E_POINTER;
  CAutoLock Guard(&m_InterfaceLock);
  *Value = Prefs;
  return S_OK;
}

STDMETHODIMP Vmr7::SetRenderingMode(DWORD Value) {
  if (Value != VMRMode_Windowed && Value != VMRMode_Windowless && Value != VMRMode_Renderless)
    return E_INVALIDARG;
  CAutoLock Guard(&m_InterfaceLock);
  // The mode is chosen once, before the renderer connects.
  if (m_pInputPin && m_pInputPin->IsConnected())
    return VFW_E_WRONG_STATE;
  Mode = Value;
  return S_OK;
}

STDMETHODIMP Vmr7::GetRenderingMode(DWORD *Value) {
  if (!Value)
    return E_POINTER;
  CAutoLock Guard(&m_InterfaceLock);
  *Value = Mode;
  return S_OK;
}

STDMETHODIMP Vmr7::GetNativeVideoSize(LONG *Width, LONG *Height, LONG *ARWidth, LONG *ARHeight) {
  CAutoLock Guard(&m_InterfaceLock);
  if (!windowless())
    return VFW_E_WRONG_STATE;
  // Each output is optional here, unlike in the two ideal size methods. The aspect ratio is given
  // as the picture size itself, such as 720 to 576.
  if (Width)
    *Width = NativeWidth;
  if (Height)
    *Height = NativeHeight;
  if (ARWidth)
    *ARWidth = NativeWidth;
  if (ARHeight)
    *ARHeight = NativeHeight;
  return S_OK;
}

STDMETHODIMP Vmr7::GetMinIdealVideoSize(LONG *Width, LONG *Height) {
  if (!Width || !Height)
    return E_POINTER;
  CAutoLock Guard(&m_InterfaceLock);
  *Width = 1;
  *Height = 1;
  // The outputs are filled in before the mode is checked, so they are written even when the call
  // fails.
  return windowless() ? S_OK : VFW_E_WRONG_STATE;
}

STDMETHODIMP Vmr7::GetMaxIdealVideoSize(LONG *Width, LONG *Height) {
  if (!Width || !Height)
    return E_POINTER;
  CAutoLock Guard(&m_InterfaceLock);
  *Width = NativeWidth;
  *Height = NativeHeight;
  return windowless() ? S_OK : VFW_E_WRONG_STATE;
}

STDMETHODIMP Vmr7::SetVideoPosition(const RECT *From, const RECT *To) {
  if (!From && !To)
    return E_POINTER;
  // Null counts as good, since either rectangle may be left out, and so does an empty one such as
  // {10, 10, 10, 10}. Both are checked before either is stored, so a refused call changes nothing.
  auto Bad = [](const RECT *R) { return R && (R->right < R->left || R->bottom < R->top); };
  if (Bad(From) || Bad(To))
    return E_INVALIDARG;
  CAutoLock Guard(&m_InterfaceLock);
  if (!windowless())
    return VFW_E_WRONG_STATE;
  if (From)
    Source = *From;
  if (To)
    Destination = *To;
  publishPlacement();
  return S_OK;
}

STDMETHODIMP Vmr7::GetVideoPosition(RECT *From, RECT *To) {
  if (!From && !To)
    return E_POINTER;
  CAutoLock Guard(&m_InterfaceLock);
  if (!windowless())
    return VFW_E_WRONG_STATE;
  if (From)
    *From = Source;
  if (To)
    *To = Destination;
  return S_OK;
}

STDMETHODIMP Vmr7::GetAspectRatioMode(DWORD *Value) {
  if (!Value)
    return E_POINTER;
  CAutoLock Guard(&m_InterfaceLock);
  *Value = AspectMode;
  return S_OK;
}

STDMETHODIMP Vmr7::SetAspectRatioMode(DWORD Value) {
  if (Value != VMR_ARMODE_NONE && Value != VMR_ARMODE_LETTER_BOX)
    return E_INVALIDARG;
  CAutoLock Guard(&m_InterfaceLock);
  AspectMode = Value;
  return S_OK;
}

STDMETHODIMP Vmr7::SetVideoClippingWindow(HWND Window) {
  // IsWindow is false for null too, so a window once set can be replaced but not cleared.
  if (!IsWindow(Window))
    return E_INVALIDARG;
  CAutoLock Guard(&m_InterfaceLock);
  if (!windowless())
    return VFW_E_WRONG_STATE;
  Clipping = Window;
  publishPlacement();
  return S_OK;
}

STDMETHODIMP Vmr7::RepaintVideo(HWND Window, HDC Dc) {
  {
    // The lock ends with this block, so the drawing below does not hold up the other interface
    // calls.
    CAutoLock Guard(&m_InterfaceLock);
    if (!windowless())
      return VFW_E_WRONG_STATE;
    // Without the first test a null Window would match a Clipping that was never set.
    if (!Clipping || Window != Clipping)
      return E_INVALIDARG;
  }
  ++Repaints;
  // The owner has just painted: what it painted in the key colour shows
  // the picture again.
  drawPicture(Dc);
  return S_OK;
}

STDMETHODIMP Vmr7::SetBorderColor(COLORREF Color) {
  CAutoLock Guard(&m_InterfaceLock);
  Border = Color;
  return S_OK;
}

STDMETHODIMP Vmr7::GetBorderColor(COLORREF *Color) {
  if (!Color)
    return E_POINTER;
  CAutoLock Guard(&m_InterfaceLock);
  *Color = Border;
  return S_OK;
}

STDMETHODIMP Vmr7::SetColorKey(COLORREF Color) {
  CAutoLock Guard(&m_InterfaceLock);
  Key = Color;
  // Unlike the position, the key may be set in any mode; publishing it lets the next picture use
  // it.
  publishPlacement();
  return S_OK;
}

STDMETHODIMP Vmr7::GetColorKey(COLORREF *Color) {
  if (!Color)
    return E_POINTER;
  CAutoLock Guard(&m_InterfaceLock);
  *Color = Key;
  return S_OK;
}

} // namespace tavisk::dshow::render
