/*
 * Shows the pictures of a video stream in a window the filter makes for itself, and lets the host
 * steer that window through IVideoWindow. SetMediaType works out the layout of the pictures,
 * DoRenderSample hands a sample with that layout to Painter and draws it, and WM_PAINT draws from
 * Painter again. The IVideoWindow setters work under m_InterfaceLock, while the drawing path takes
 * the handle from the atomic Drawing. Position outlives the window itself: put_Owner destroys the
 * window and makes another one at the same rectangle.
 */
#include "platform/dshow/render/video_renderer.h"

#include "platform/dshow/base/seeking.h"
#include "platform/dshow/render/video_types.h"

#include <algorithm>
#include <cstdlib>
#include <new>
#include <string>

namespace tavisk::dshow::render {

namespace {

constexpr const char *kWindowClass = "VideoRenderer";
constexpr const char *kDefaultCaption = "Video Renderer";
// Neither style has WS_VISIBLE, so a new window stays hidden until Pause, put_Visible,
// put_WindowState or makeWindow shows it.
constexpr DWORD kTopLevelStyle = WS_OVERLAPPEDWINDOW | WS_CLIPCHILDREN;
// WS_CLIPSIBLINGS keeps the pictures from being drawn over other children of the owner that lie
// above this one.
constexpr DWORD kChildStyle = WS_CHILD | WS_CLIPSIBLINGS | WS_CLIPCHILDREN;
// Styles a video window cannot take.
constexpr LONG kRefusedStyles = WS_DISABLED | WS_HSCROLL | WS_VSCROLL | WS_MAXIMIZE | WS_MINIMIZE;

// The class is the process's, the procedure this module's: a module loaded
// again after it was unloaded registers its own procedure anew.
bool registerWindowClass(WNDPROC Proc) {
  WNDCLASS Class{};
  if (GetClassInfo(nullptr, kWindowClass, &Class)) {
    if (Class.lpfnWndProc == Proc)
      return true;
    // The name has to be free first, since RegisterClass refuses a second class of the same name.
    UnregisterClass(kWindowClass, nullptr);
  }
  // GetClassInfo may have filled the structure with the old class's values; none of them may slip
  // into the new registration.
  Class = WNDCLASS{};
  Class.lpfnWndProc = Proc;
  Class.lpszClassName = kWindowClass;
  return RegisterClass(&Class) != 0;
}

// The messages a drain receives: what the user does with mouse and keys.
bool isInput(UINT Message) {
  // Both ranges include their ends. Paint, size and focus messages lie outside them and stay with
  // the window even when a drain is set.
  return (Message >= WM_MOUSEFIRST && Message <= WM_MOUSELAST) || (Message >= WM_KEYFIRST && Message <= WM_KEYLAST);
}

} // namespace

VideoRenderer::VideoRenderer(LPUNKNOWN Outer, HRESULT *Result)
    : CBaseVideoRenderer(CLSID_VideoRenderer, "Video Renderer", Outer, Result) {
  // A constructor has no return value, so a failure goes out through Result, which may be null. If
  // the class cannot be registered, no window is attempted and Window stays null, which the
  // destructor and applyPosition allow for.
  if (!registerWindowClass(&VideoRenderer::windowProc) || FAILED(makeWindow(nullptr))) {
    if (Result)
      *Result = E_FAIL;
  }
}

VideoRenderer::~VideoRenderer() {
  // Cleared first, so that a drawPicture that begins after this finds no target. The window is
  // destroyed here in the body, while the members still exist, because DestroyWindow sends
  // messages to windowProc, which reaches this object through the window's user data.
  Drawing = nullptr;
  if (Window)
    DestroyWindow(Window);
}

HRESULT VideoRenderer::DoRenderSample(IMediaSample *Sample) {
  BYTE *Data = nullptr;
  // The length is clamped before the cast: a negative LONG such as -1 would turn into a huge
  // size_t and pass for a very long buffer.
  if (HaveLayout && SUCCEEDED(Sample->GetPointer(&Data)) &&
      Painter.take(Layout, Data, size_t(std::max<LONG>(Sample->GetActualDataLength(), 0))))
    drawPicture(nullptr);
  // A sample without a layout or data the painter accepts is passed over without an error, and the
  // stream goes on.
  return S_OK;
}

bool VideoRenderer::drawPicture(HDC Dc) {
  // Loaded once, so that the visibility test, the client rectangle and the DC all refer to the
  // same window even if put_Owner swaps it meanwhile.
  HWND Target = Drawing.load();
  // A hidden window is painted with the last picture when it shows.
  if (!Target || (!Dc && !IsWindowVisible(Target)))
    return false;
  RECT Client{};
  GetClientRect(Target, &Client);
  // A DC passed in belongs to the caller; only one fetched here is released below.
  HDC Own = Dc ? nullptr : GetDC(Target);
  const bool Drawn = Painter.draw(Dc ? Dc : Own, RECT{}, Client, std::nullopt);
  if (Own)
    ReleaseDC(Target, Own);
  return Drawn;
}

CUnknown *VideoRenderer::CreateInstance(LPUNKNOWN Outer, HRESULT *Result) {
  // When memory runs out this gives null instead of throwing an exception through the COM caller.
  return new (std::nothrow) VideoRenderer(Outer, Result);
}

STDMETHODIMP VideoRenderer::NonDelegatingQueryInterface(REFIID Iid, void **Object) {
  // The cast selects the IVideoWindow part of the object, whose address differs from that of the
  // other bases.
  if (Iid == IID_IVideoWindow)
    return GetInterface(static_cast<IVideoWindow *>(this), Object);
  return CBaseVideoRenderer::NonDelegatingQueryInterface(Iid, Object);
}

const tavisk::com::DispatchTable &VideoRenderer::dispatchTable() const { return NoDispatchMembers(); }

LRESULT CALLBACK VideoRenderer::windowProc(HWND Window, UINT Message, WPARAM W, LPARAM L) {
  // Null for the messages that arrive during CreateWindowEx, because makeWindow stores the pointer
  // only afterwards.
  auto *Self = reinterpret_cast<VideoRenderer *>(GetWindowLongPtr(Window, GWLP_USERDATA));
  if (Self && Self->Drain && isInput(Message)) {
    // Posted, not sent, so this window does not wait for the drain to handle it. The message then
    // ends here and gets no default handling.
    PostMessage(Self->Drain, Message, W, L);
    return 0;
  }
  switch (Message) {
  case WM_ERASEBKGND:
    return 1; // the paint covers all of it
  case WM_PAINT: {
    PAINTSTRUCT Paint{};
    // BeginPaint and EndPaint run even without an object to paint from: they validate the update
    // region, and without them WM_PAINT would keep coming back.
    HDC Dc = BeginPaint(Window, &Paint);
    if (Dc && Self) {
      RECT Client{};
      GetClientRect(Window, &Client);
      Self->Painter.paintClient(Dc, Client);
    }
    EndPaint(Window, &Paint);
    return 0;
  }
  default:
    return DefWindowProc(Window, Message, W, L);
  }
}

HRESULT VideoRenderer::makeWindow(HWND Parent) {
  std::string Caption = kDefaultCaption;
  bool Visible = false;
  // The caption and visibility live only in the old window, so they are read before it is
  // destroyed. Up to 255 characters of the caption are carried over.
  if (Window) {
    char Text[256] = {};
    GetWindowText(Window, Text, sizeof Text);
    Caption = Text;
    Visible = IsWindowVisible(Window);
    // Withdrawn before the window goes, so that drawing does not start on a handle about to be
    // destroyed.
    Drawing = nullptr;
    DestroyWindow(Window);
    Window = nullptr;
  }
  // The style depends only on whether there is a parent. One set through put_WindowStyle is not
  // carried over and has to be set again after a change of owner.
  const DWORD Style = Parent ? kChildStyle : kTopLevelStyle;
  Window = CreateWindowEx(0, kWindowClass, Caption.c_str(), Style, Position.left, Position.top,
                          Position.right - Position.left, Position.bottom - Position.top, Parent, nullptr, nullptr,
                          nullptr);
  if (!Window)
    return E_FAIL;
  SetWindowLongPtr(Window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
  // Published last, once the window exists and its user data leads back here.
  Drawing = Window;
  // SW_SHOWNA shows the window without activating it, so replacing it does not take the focus from
  // the user's window.
  if (Visible)
    ShowWindow(Window, SW_SHOWNA);
  return S_OK;
}

HRESULT VideoRenderer::CheckMediaType(const CMediaType *Type) { return isRenderableVideo(*Type) ? S_OK : E_FAIL; }

HRESULT VideoRenderer::SetMediaType(const CMediaType *Type) {
  const BITMAPINFOHEADER *Bitmap = bitmapOf(*Type);
  if (!Bitmap)
    return E_FAIL;
  CAutoLock Guard(&m_InterfaceLock);
  NativeWidth = Bitmap->biWidth;
  // A negative biHeight marks a top-down picture, so -480 is a height of 480.
  NativeHeight = std::labs(Bitmap->biHeight);
  // A type without a usable layout is still accepted here; DoRenderSample then takes its samples
  // without drawing them.
  HaveLayout = layoutOf(*Type, Layout);
  return S_OK;
}

STDMETHODIMP VideoRenderer::Pause() {
  // Read before the base class changes the state. Only the step out of stopped shows the window,
  // so pausing a running graph does not bring back one that was hidden.
  const bool FromStop = m_State == State_Stopped;
  HRESULT Result = CBaseVideoRenderer::Pause();
  CAutoLock Guard(&m_InterfaceLock);
  if (SUCCEEDED(Result) && FromStop && AutoShow == OATRUE && Window)
    ShowWindow(Window, SW_SHOWNA);
  return Result;
}

STDMETHODIMP VideoRenderer::put_Caption(BSTR Caption) {
  CAutoLock Guard(&m_InterfaceLock);
  // A null caption clears the text.
  return SetWindowText(Window, Caption ? Caption : "") ? S_OK : E_FAIL;
}

STDMETHODIMP VideoRenderer::get_Caption(BSTR *Caption) {
  if (!Caption)
    return E_POINTER;
  CAutoLock Guard(&m_InterfaceLock);
  char Text[256] = {};
  GetWindowText(Window, Text, sizeof Text);
  *Caption = SysAllocString(Text);
  return *Caption ? S_OK : E_OUTOFMEMORY;
}

STDMETHODIMP VideoRenderer::put_WindowStyle(LONG Style) {
  // One refused bit refuses the whole value, and the window keeps its style.
  if (Style & kRefusedStyles)
    return E_INVALIDARG;
  CAutoLock Guard(&m_InterfaceLock);
  SetWindowLong(Window, GWL_STYLE, Style);
  return S_OK;
}

STDMETHODIMP VideoRenderer::get_WindowStyle(LONG *Style) {
  if (!Style)
    return E_POINTER;
  CAutoLock Guard(&m_InterfaceLock);
  *Style = GetWindowLong(Window, GWL_STYLE);
  return S_OK;
}

STDMETHODIMP VideoRenderer::put_WindowStyleEx(LONG Style) {
  CAutoLock Guard(&m_InterfaceLock);
  SetWindowLong(Window, GWL_EXSTYLE, Style);
  return S_OK;
}

STDMETHODIMP VideoRenderer::get_WindowStyleEx(LONG *Style) {
  if (!Style)
    return E_POINTER;
  CAutoLock Guard(&m_InterfaceLock);
  *Style = GetWindowLong(Window, GWL_EXSTYLE);
  return S_OK;
}

STDMETHODIMP VideoRenderer::put_AutoShow(LONG Value) {
  // OATRUE is -1, so a plain 1 is refused as well.
  if (Value != OATRUE && Value != OAFALSE)
    return E_INVALIDARG;
  CAutoLock Guard(&m_InterfaceLock);
  AutoShow = Value;
  return S_OK;
}

STDMETHODIMP VideoRenderer::get_AutoShow(LONG *Value) {
  if (!Value)
    return E_POINTER;
  CAutoLock Guard(&m_InterfaceLock);
  *Value = AutoShow;
  return S_OK;
}

STDMETHODIMP VideoRenderer::put_WindowState(LONG State) {
  CAutoLock Guard(&m_InterfaceLock);
  // State is a ShowWindow command and goes through unchanged.
  ShowWindow(Window, int(State));
  return S_OK;
}

STDMETHODIMP VideoRenderer::get_WindowState(LONG *State) {
  if (!State)
    return E_POINTER;
  CAutoLock Guard(&m_InterfaceLock);
  *State = IsWindowVisible(Window) ? SW_SHOW : SW_HIDE;
  return S_OK;
}

STDMETHODIMP VideoRenderer::put_BackgroundPalette(LONG Value) {
  if (Value != OATRUE && Value != OAFALSE)
    return E_INVALIDARG;
  CAutoLock Guard(&m_InterfaceLock);
  Palette = Value;
  return S_OK;
}

STDMETHODIMP VideoRenderer::get_BackgroundPalette(LONG *Value) {
  if (!Value)
    return E_POINTER;
  CAutoLock Guard(&m_InterfaceLock);
  *Value = Palette;
  return S_OK;
}

STDMETHODIMP VideoRenderer::put_Visible(LONG Visible) {
  if (Visible != OATRUE && Visible != OAFALSE)
    return E_INVALIDARG;
  CAutoLock Guard(&m_InterfaceLock);
  ShowWindow(Window, Visible == OATRUE ? SW_SHOWNA : SW_HIDE);
  return S_OK;
}

STDMETHODIMP VideoRenderer::get_Visible(LONG *Visible) {
  if (!Visible)
    return E_POINTER;
  // IsWindowVisible also looks at the parents, so a shown child of a hidden owner reads as
  // OAFALSE.
  CAutoLock Guard(&m_InterfaceLock);
  *Visible = IsWindowVisible(Window) ? OATRUE : OAFALSE;
  return S_OK;
}

void VideoRenderer::applyPosition() {
  // Without a window the new Position is just kept, and the next makeWindow uses it.
  if (Window)
    MoveWindow(Window, Position.left, Position.top, Position.right - Position.left, Position.bottom - Position.top,
               TRUE);
}

STDMETHODIMP VideoRenderer::put_Left(LONG Left) {
  CAutoLock Guard(&m_InterfaceLock);
  // Moves the right edge along so the width stays, and must come before left is overwritten. From
  // left 0 and right 320, a Left of 100 gives right 420 and then left 100.
  Position.right += Left - Position.left;
  Position.left = Left;
  applyPosition();
  return S_OK;
}

STDMETHODIMP VideoRenderer::get_Left(LONG *Left) {
  if (!Left)
    return E_POINTER;
  CAutoLock Guard(&m_InterfaceLock);
  *Left = Position.left;
  return S_OK;
}

STDMETHODIMP VideoRenderer::put_Width(LONG Width) {
  if (Width < 0)
    return E_INVALIDARG;
  CAutoLock Guard(&m_InterfaceLock);
  // The left edge stays put and only the right one moves; a width of 0 is allowed.
  Position.right = Position.left + Width;
  applyPosition();
  return S_OK;
}

STDMETHODIMP VideoRenderer::get_Width(LONG *Width) {
  if (!Width)
    return E_POINTER;
  CAutoLock Guard(&m_InterfaceLock);
  *Width = Position.right - Position.left;
  return S_OK;
}

STDMETHODIMP VideoRenderer::put_Top(LONG Top) {
  CAutoLock Guard(&m_InterfaceLock);
  // As in put_Left, the bottom edge follows while the old top is still known: from 0 and 240, a
  // Top of 10 gives 250 and 10.
  Position.bottom += Top - Position.top;
  Position.top = Top;
  applyPosition();
  return S_OK;
}

STDMETHODIMP VideoRenderer::get_Top(LONG *Top) {
  if (!Top)
    return E_POINTER;
  CAutoLock Guard(&m_InterfaceLock);
  *Top = Position.top;
  return S_OK;
}

STDMETHODIMP VideoRenderer::put_Height(LONG Height) {
  if (Height < 0)
    return E_INVALIDARG;
  CAutoLock Guard(&m_InterfaceLock);
  Position.bottom = Position.top + Height;
  applyPosition();
  return S_OK;
}

STDMETHODIMP VideoRenderer::get_Height(LONG *Height) {
  if (!Height)
    return E_POINTER;
  CAutoLock Guard(&m_InterfaceLock);
  *Height = Position.bottom - Position.top;
  return S_OK;
}

STDMETHODIMP VideoRenderer::put_Owner(OAHWND Value) {
  HWND NewOwner = reinterpret_cast<HWND>(Value);
  // Null passes: it takes the window out of its owner and makes it top-level again.
  if (NewOwner && !IsWindow(NewOwner))
    return E_INVALIDARG;
  CAutoLock Guard(&m_InterfaceLock);
  Owner = NewOwner;
  // The window handle changes here, so one obtained earlier from window() is no longer valid.
  return makeWindow(Owner);
}

STDMETHODIMP VideoRenderer::get_Owner(OAHWND *Value) {
  if (!Value)
    return E_POINTER;
  CAutoLock Guard(&m_InterfaceLock);
  *Value = reinterpret_cast<OAHWND>(Owner);
  return S_OK;
}

STDMETHODIMP VideoRenderer::put_MessageDrain(OAHWND Value) {
  CAutoLock Guard(&m_InterfaceLock);
  // Null turns the forwarding off, and windowProc handles input itself again.
  Drain = reinterpret_cast<HWND>(Value);
  return S_OK;
}

STDMETHODIMP VideoRenderer::get_MessageDrain(OAHWND *Value) {
  if (!Value)
    return E_POINTER;
  CAutoLock Guard(&m_InterfaceLock);
  *Value = reinterpret_cast<OAHWND>(Drain);
  return S_OK;
}

STDMETHODIMP VideoRenderer::get_BorderColor(LONG *Color) {
  if (!Color)
    return E_POINTER;
  CAutoLock Guard(&m_InterfaceLock);
  *Color = Border;
  return S_OK;
}

STDMETHODIMP VideoRenderer::put_BorderColor(LONG Color) {
  CAutoLock Guard(&m_InterfaceLock);
  Border = Color;
  return S_OK;
}

STDMETHODIMP VideoRenderer::get_FullScreenMode(LONG *Mode) {
  if (!Mode)
    return E_POINTER;
  *Mode = OAFALSE;
  return S_OK;
}

// There is no screen to fill yet.
STDMETHODIMP VideoRenderer::put_FullScreenMode(LONG Mode) { return Mode == OAFALSE ? S_OK : E_NOTIMPL; }

STDMETHODIMP VideoRenderer::SetWindowForeground(LONG Focus) {
  if (Focus != OATRUE && Focus != OAFALSE)
    return E_INVALIDARG;
  return S_OK;
}

STDMETHODIMP VideoRenderer::NotifyOwnerMessage(OAHWND, LONG, LONG_PTR, LONG_PTR) { return S_OK; }

STDMETHODIMP VideoRenderer::SetWindowPosition(LONG Left, LONG Top, LONG Width, LONG Height) {
  if (Width < 0 || Height < 0)
    return E_INVALIDARG;
  CAutoLock Guard(&m_InterfaceLock);
  // Position holds edges, not sizes: Left 10 with Width 320 gives a right edge of 330. Setting all
  // four at once moves the window a single time.
  Position = RECT{Left, Top, Left + Width, Top + Height};
  applyPosition();
  return S_OK;
}

STDMETHODIMP VideoRenderer::GetWindowPosition(LONG *Left, LONG *Top, LONG *Width, LONG *Height) {
  // All four pointers are required, and nothing is written if one is missing.
  if (!Left || !Top || !Width || !Height)
    return E_POINTER;
  CAutoLock Guard(&m_InterfaceLock);
  *Left = Position.left;
  *Top = Position.top;
  *Width = Position.right - Position.left;
  *Height = Position.bottom - Position.top;
  return S_OK;
}

STDMETHODIMP VideoRenderer::GetRestorePosition(LONG *Left, LONG *Top, LONG *Width, LONG *Height) {
  // No separate restored rectangle is kept, so this is the current Position.
  return GetWindowPosition(Left, Top, Width, Height);
}

STDMETHODIMP VideoRenderer::GetMinIdealImageSize(LONG *Width, LONG *Height) {
  // The size comes from the last type given to SetMediaType and is 0 x 0 before the first.
  if (!Width || !Height)
    return E_POINTER;
  CAutoLock Guard(&m_InterfaceLock);
  *Width = NativeWidth;
  *Height = NativeHeight;
  return S_OK;
}

STDMETHODIMP VideoRenderer::GetMaxIdealImageSize(LONG *Width, LONG *Height) {
  // Smallest and largest ideal size are the same: the picture's own, unscaled.
  return GetMinIdealImageSize(Width, Height);
}

STDMETHODIMP VideoRenderer::HideCursor(LONG Hide) {
  if (Hide != OATRUE && Hide != OAFALSE)
    return E_INVALIDARG;
  CAutoLock Guard(&m_InterfaceLock);
  CursorHidden = Hide;
  return S_OK;
}

STDMETHODIMP VideoRenderer::IsCursorHidden(LONG *Hidden) {
  if (!Hidden)
    return E_POINTER;
  CAutoLock Guard(&m_InterfaceLock);
  *Hidden = CursorHidden;
  return S_OK;
}

} // namespace tavisk::dshow::render
