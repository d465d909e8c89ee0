// The X backend's window-thread side: connecting, making and moving the X
// windows of shown top-level windows, and presenting what was painted.
#include "platform/display/x11/x11_display.h"

#include "platform/gdi/gdi.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sys/ipc.h>
#include <sys/shm.h>
#include <unistd.h>
#include <vector>
#include <xcb/shape.h>
#include <xcb/shm.h>

namespace tavisk::x11 {

namespace {

xcb_atom_t intern(xcb_connection_t *C, const char *Name) {
  xcb_intern_atom_reply_t *R =
      xcb_intern_atom_reply(C, xcb_intern_atom(C, 0, static_cast<uint16_t>(std::strlen(Name)), Name), nullptr);
  xcb_atom_t Atom = R ? R->atom : static_cast<xcb_atom_t>(XCB_ATOM_NONE);
  std::free(R);
  return Atom;
}

LONG width(const RECT &R) { return R.right - R.left; }
LONG height(const RECT &R) { return R.bottom - R.top; }
bool sameRect(const RECT &A, const RECT &B) {
  return A.left == B.left && A.top == B.top && A.right == B.right && A.bottom == B.bottom;
}

// The window's X geometry: X has no empty windows.
uint16_t side(LONG V) { return static_cast<uint16_t>(std::clamp<LONG>(V, 1, 32767)); }

// The cursor font's glyphs for the standard cursors.
int glyphOf(uintptr_t Id) {
  switch (Id) {
  case 32513: return 152; // I-beam: xterm
  case 32514: return 150; // wait: watch
  case 32515: return 34;  // cross: crosshair
  case 32516: return 114; // up arrow: sb_up_arrow
  case 32642: return 14;  // size NW-SE: bottom_right_corner
  case 32643: return 12;  // size NE-SW: bottom_left_corner
  case 32644: return 108; // size W-E: sb_h_double_arrow
  case 32645: return 116; // size N-S: sb_v_double_arrow
  case 32646: return 52;  // size all: fleur
  case 32648: return 88;  // no: pirate
  case 32649: return 60;  // hand: hand2
  case 32650: return 150; // working in the background: watch
  default: return 68;     // arrow: left_ptr
  }
}

} // namespace

X11Display *X11Display::open(bool Verbose) {
  auto *D = new X11Display;
  if (!D->connect(Verbose)) {
    delete D;
    return nullptr;
  }
  // Characters come from the server's layout; the backend lives until the
  // process ends.
  ui::setKeyboardLayout([D](unsigned Scan, bool Shift, bool Caps, bool AltGr) {
    return D->characterOf(Scan, Shift, Caps, AltGr);
  });
  return D;
}

bool X11Display::connect(bool Verbose) {
  int ScreenNumber = 0;
  Connection = xcb_connect(nullptr, &ScreenNumber);
  if (xcb_connection_has_error(Connection)) {
    if (Verbose)
      std::fprintf(stderr, "tavisk: no X server answers on DISPLAY=%s: headless\n",
                   std::getenv("DISPLAY") ? std::getenv("DISPLAY") : "");
    xcb_disconnect(Connection);
    Connection = nullptr;
    return false;
  }
  xcb_screen_iterator_t It = xcb_setup_roots_iterator(xcb_get_setup(Connection));
  for (int I = 0; I < ScreenNumber && It.rem; ++I)
    xcb_screen_next(&It);
  Screen = It.data;
  if (!Screen || Screen->root_depth != 24) {
    // The windows' pixels are 0x00RRGGBB words: a 24-bit TrueColor screen.
    if (Verbose)
      std::fprintf(stderr, "tavisk: the X screen is not 24-bit colour: headless\n");
    xcb_disconnect(Connection);
    Connection = nullptr;
    return false;
  }
  MaxRequestBytes = xcb_get_maximum_request_length(Connection) * 4;
  const char *Names[] = {"WM_PROTOCOLS", "WM_DELETE_WINDOW", "WM_STATE", "WM_CHANGE_STATE",
                         "_NET_WM_NAME", "UTF8_STRING", "_NET_WM_PID", "_NET_WM_WINDOW_TYPE",
                         "_NET_WM_WINDOW_TYPE_NORMAL", "_NET_WM_WINDOW_TYPE_DIALOG",
                         "_NET_WM_WINDOW_TYPE_POPUP_MENU", "_NET_WM_WINDOW_TYPE_TOOLTIP",
                         "_MOTIF_WM_HINTS", "_NET_WORKAREA", "_NET_ACTIVE_WINDOW",
                         "_NET_SUPPORTING_WM_CHECK"};
  xcb_atom_t *Slots[] = {&A.WmProtocols, &A.WmDeleteWindow, &A.WmState, &A.WmChangeState,
                         &A.NetWmName, &A.Utf8String, &A.NetWmPid, &A.NetWmWindowType,
                         &A.TypeNormal, &A.TypeDialog, &A.TypePopupMenu, &A.TypeTooltip,
                         &A.MotifWmHints, &A.NetWorkarea, &A.NetActiveWindow,
                         &A.NetSupportingWmCheck};
  for (size_t I = 0; I < std::size(Names); ++I)
    *Slots[I] = intern(Connection, Names[I]);

  // A 32-bit visual shows a layered window's alpha where a compositor runs.
  for (xcb_depth_iterator_t Depth = xcb_screen_allowed_depths_iterator(Screen); Depth.rem;
       xcb_depth_next(&Depth)) {
    if (Depth.data->depth != 32)
      continue;
    for (xcb_visualtype_iterator_t V = xcb_depth_visuals_iterator(Depth.data); V.rem;
         xcb_visualtype_next(&V))
      if (V.data->_class == XCB_VISUAL_CLASS_TRUE_COLOR && V.data->red_mask == 0xFF0000) {
        ArgbVisual = V.data->visual_id;
        break;
      }
  }
  if (ArgbVisual) {
    ArgbColormap = xcb_generate_id(Connection);
    xcb_create_colormap(Connection, XCB_COLORMAP_ALLOC_NONE, ArgbColormap, Screen->root, ArgbVisual);
  }
  // Without it a layered window's colour key is cut out of its shape.
  const xcb_query_extension_reply_t *Shape = xcb_get_extension_data(Connection, &xcb_shape_id);
  HasShape = Shape && Shape->present;
  readScreen();
  setUpSharedMemory();
  if (!setUpKeyboard()) {
    if (Verbose)
      std::fprintf(stderr, "tavisk: the X server has no usable keyboard extension: headless\n");
    xcb_disconnect(Connection);
    Connection = nullptr;
    return false;
  }
  Reader = std::thread([this] { readLoop(); });
  return true;
}

// The screen's size and work area (the window manager's, where one says).
void X11Display::readScreen() {
  const int W = Screen->width_in_pixels, H = Screen->height_in_pixels;
  RECT Work{0, 0, W, H};
  xcb_get_property_reply_t *R = xcb_get_property_reply(
      Connection,
      xcb_get_property(Connection, 0, Screen->root, A.NetWorkarea, XCB_ATOM_CARDINAL, 0, 4),
      nullptr);
  if (R && R->format == 32 && xcb_get_property_value_length(R) >= 16) {
    const auto *V = static_cast<const uint32_t *>(xcb_get_property_value(R));
    if (V[2] > 0 && V[3] > 0)
      Work = RECT{static_cast<LONG>(V[0]), static_cast<LONG>(V[1]), static_cast<LONG>(V[0] + V[2]),
                  static_cast<LONG>(V[1] + V[3])};
  }
  std::free(R);
  xcb_get_property_reply_t *Wm = xcb_get_property_reply(
      Connection,
      xcb_get_property(Connection, 0, Screen->root, A.NetSupportingWmCheck, XCB_ATOM_WINDOW, 0, 1),
      nullptr);
  HasWindowManager = Wm && xcb_get_property_value_length(Wm) >= 4;
  std::free(Wm);
  ui::setHostScreen(W, H, Work);
}

void X11Display::setTitle(xcb_window_t Id, HWND Window) {
  char Text[1024] = {};
  GetWindowText(Window, Text, sizeof Text);
  const auto Length = static_cast<uint32_t>(std::strlen(Text));
  xcb_change_property(Connection, XCB_PROP_MODE_REPLACE, Id, A.NetWmName, A.Utf8String, 8, Length, Text);
  xcb_change_property(Connection, XCB_PROP_MODE_REPLACE, Id, XCB_ATOM_WM_NAME, XCB_ATOM_STRING, 8,
                      Length, Text);
}

void X11Display::createWindow(HWND Window, const RECT &At, Shown &Out) {
  const auto Style = static_cast<uint32_t>(GetWindowLong(Window, GWL_STYLE));
  const auto Ex = static_cast<uint32_t>(GetWindowLong(Window, GWL_EXSTYLE));
  const bool Layered = Ex & WS_EX_LAYERED;
  // Menus, drop-down lists, tooltips and the like place themselves: a
  // window manager must neither frame nor move them.
  const bool Popup = (Style & WS_POPUP) && (Style & WS_CAPTION) != WS_CAPTION;
  Out.OverrideRedirect = Popup || Layered;
  Out.Depth = Layered && ArgbVisual ? 32 : 24;
  Out.KeyCut = Layered && !ArgbVisual && HasShape;
  Out.Rect = At;
  Out.Id = xcb_generate_id(Connection);
  const uint32_t Events = XCB_EVENT_MASK_EXPOSURE | XCB_EVENT_MASK_STRUCTURE_NOTIFY |
                          XCB_EVENT_MASK_FOCUS_CHANGE | XCB_EVENT_MASK_KEY_PRESS |
                          XCB_EVENT_MASK_KEY_RELEASE | XCB_EVENT_MASK_BUTTON_PRESS |
                          XCB_EVENT_MASK_BUTTON_RELEASE | XCB_EVENT_MASK_POINTER_MOTION |
                          XCB_EVENT_MASK_PROPERTY_CHANGE;
  // Values in the order of their mask bits; no background, so the server
  // never clears what was presented before an expose repaints it.
  std::vector<uint32_t> Values;
  uint32_t Mask = XCB_CW_BACK_PIXMAP | XCB_CW_BORDER_PIXEL | XCB_CW_OVERRIDE_REDIRECT | XCB_CW_EVENT_MASK;
  Values = {XCB_BACK_PIXMAP_NONE, 0, Out.OverrideRedirect ? 1u : 0u, Events};
  if (Current) {
    Mask |= XCB_CW_CURSOR;
    Values.push_back(Current);
  }
  if (Out.Depth == 32) {
    Mask |= XCB_CW_COLORMAP;
    Values.insert(Values.end() - (Current ? 1 : 0), ArgbColormap);
  }
  xcb_create_window(Connection, static_cast<uint8_t>(Out.Depth), Out.Id, Screen->root,
                    static_cast<int16_t>(At.left), static_cast<int16_t>(At.top), side(width(At)),
                    side(height(At)), 0, XCB_WINDOW_CLASS_INPUT_OUTPUT,
                    Out.Depth == 32 ? ArgbVisual : Screen->root_visual, Mask, Values.data());
  Out.Gc = xcb_generate_id(Connection);
  const uint32_t NoExposures = 0;
  xcb_create_gc(Connection, Out.Gc, Out.Id, XCB_GC_GRAPHICS_EXPOSURES, &NoExposures);

  setTitle(Out.Id, Window);
  xcb_change_property(Connection, XCB_PROP_MODE_REPLACE, Out.Id, A.WmProtocols, XCB_ATOM_ATOM, 32, 1,
                      &A.WmDeleteWindow);
  const uint32_t Pid = static_cast<uint32_t>(::getpid());
  xcb_change_property(Connection, XCB_PROP_MODE_REPLACE, Out.Id, A.NetWmPid, XCB_ATOM_CARDINAL, 32, 1, &Pid);
  static const char Class[] = "tavisk\0Tavisk";
  xcb_change_property(Connection, XCB_PROP_MODE_REPLACE, Out.Id, XCB_ATOM_WM_CLASS, XCB_ATOM_STRING, 8,
                      sizeof Class, Class);
  // WM_NORMAL_HINTS: the program chose the position and size.
  uint32_t Hints[18] = {};
  Hints[0] = 1 | 2 | 4 | 8; // USPosition, USSize, PPosition, PSize
  Hints[1] = static_cast<uint32_t>(At.left);
  Hints[2] = static_cast<uint32_t>(At.top);
  Hints[3] = side(width(At));
  Hints[4] = side(height(At));
  xcb_change_property(Connection, XCB_PROP_MODE_REPLACE, Out.Id, XCB_ATOM_WM_NORMAL_HINTS,
                      XCB_ATOM_WM_SIZE_HINTS, 32, 18, Hints);
  // The platform draws its own frame and caption: a window manager adds none.
  const uint32_t Motif[5] = {2, 0, 0, 0, 0};
  xcb_change_property(Connection, XCB_PROP_MODE_REPLACE, Out.Id, A.MotifWmHints, A.MotifWmHints, 32, 5, Motif);
  const bool Tooltip = Ex & WS_EX_TOOLWINDOW;
  xcb_atom_t Type = !Popup ? ((Style & WS_POPUP) ? A.TypeDialog : A.TypeNormal)
                    : Tooltip ? A.TypeTooltip : A.TypePopupMenu;
  xcb_change_property(Connection, XCB_PROP_MODE_REPLACE, Out.Id, A.NetWmWindowType, XCB_ATOM_ATOM, 32, 1, &Type);
  // An owned window stays with its owner.
  if (HWND Owner = GetWindow(Window, GW_OWNER)) {
    std::lock_guard<std::mutex> Guard(Lock);
    auto It = Windows.find(Owner);
    if (It != Windows.end())
      xcb_change_property(Connection, XCB_PROP_MODE_REPLACE, Out.Id, XCB_ATOM_WM_TRANSIENT_FOR,
                          XCB_ATOM_WINDOW, 32, 1, &It->second.Id);
  }
}

void X11Display::windowShown(HWND Window, const RECT &At) {
  if (lost())
    return;
  const bool Iconic = IsIconic(Window);
  xcb_window_t Id;
  {
    std::lock_guard<std::mutex> Guard(Lock);
    auto It = Windows.find(Window);
    if (It != Windows.end()) {
      if (!Iconic)
        xcb_map_window(Connection, It->second.Id);
      xcb_flush(Connection);
      return;
    }
  }
  Shown S;
  createWindow(Window, At, S);
  S.Iconic = Iconic;
  Id = S.Id;
  {
    std::lock_guard<std::mutex> Guard(Lock);
    Windows[Window] = S;
    ByX[Id] = Window;
  }
  // Stacked before it shows: a new X window lands on top of all others,
  // wherever the platform put its window.
  restack();
  // A minimised window shows nothing of itself on the host.
  if (!Iconic)
    xcb_map_window(Connection, Id);
  xcb_flush(Connection);
}

void X11Display::windowMoved(HWND Window, const RECT &At) {
  if (lost())
    return;
  const bool Iconic = IsIconic(Window);
  std::lock_guard<std::mutex> Guard(Lock);
  auto It = Windows.find(Window);
  if (It == Windows.end())
    return;
  Shown &S = It->second;
  if (Iconic != S.Iconic) {
    S.Iconic = Iconic;
    if (Iconic && HasWindowManager) {
      // Asked of the window manager, which unmaps it.
      xcb_client_message_event_t Event{};
      Event.response_type = XCB_CLIENT_MESSAGE;
      Event.format = 32;
      Event.window = S.Id;
      Event.type = A.WmChangeState;
      Event.data.data32[0] = 3; // IconicState
      xcb_send_event(Connection, 0, Screen->root,
                     XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                     reinterpret_cast<const char *>(&Event));
    } else if (Iconic) {
      xcb_unmap_window(Connection, S.Id);
    } else {
      xcb_map_window(Connection, S.Id);
    }
  }
  if (!Iconic && !sameRect(S.Rect, At)) {
    S.Rect = At;
    const uint32_t Values[] = {static_cast<uint32_t>(At.left), static_cast<uint32_t>(At.top),
                               side(width(At)), side(height(At))};
    S.LastConfigure = xcb_configure_window(Connection, S.Id,
                                           XCB_CONFIG_WINDOW_X | XCB_CONFIG_WINDOW_Y |
                                               XCB_CONFIG_WINDOW_WIDTH | XCB_CONFIG_WINDOW_HEIGHT,
                                           Values)
                          .sequence;
  }
  xcb_flush(Connection);
}

void X11Display::windowRepainted(HWND Window, const RECT &Dirty) {
  if (lost())
    return;
  xcb_window_t Id;
  xcb_gcontext_t Gc;
  uint32_t Depth;
  bool KeyCut;
  {
    std::lock_guard<std::mutex> Guard(Lock);
    auto It = Windows.find(Window);
    if (It == Windows.end() || It->second.Iconic)
      return;
    Id = It->second.Id;
    Gc = It->second.Gc;
    Depth = It->second.Depth;
    KeyCut = It->second.KeyCut;
  }
  present(Window, Id, Gc, Depth, Dirty);
  if (KeyCut)
    cutOutKey(Window, Id);
  xcb_flush(Connection);
}

// A layered window's pixels as the ARGB visual takes them: premultiplied
// alpha, the colour key clear, the constant alpha weighing the rest.
void X11Display::layer(HWND Window, uint32_t *Pixels, size_t Count) {
  COLORREF Key = 0;
  BYTE Alpha = 255;
  DWORD Flags = 0;
  GetLayeredWindowAttributes(Window, &Key, &Alpha, &Flags);
  const uint32_t KeyRgb = (static_cast<uint32_t>(GetRValue(Key)) << 16) |
                          (static_cast<uint32_t>(GetGValue(Key)) << 8) | GetBValue(Key);
  const unsigned Weight = (Flags & LWA_ALPHA) ? Alpha : 255;
  for (size_t I = 0; I < Count; ++I) {
    uint32_t &P = Pixels[I];
    if ((Flags & LWA_COLORKEY) && P == KeyRgb) {
      P = 0;
      continue;
    }
    uint32_t Out = Weight << 24;
    for (int Shift = 0; Shift <= 16; Shift += 8)
      Out |= ((((P >> Shift) & 0xFF) * Weight + 127) / 255) << Shift;
    P = Out;
  }
}

// Area (window coordinates) of the window's picture into its X window.
void X11Display::present(HWND Window, xcb_window_t Id, xcb_gcontext_t Gc, uint32_t Depth, RECT Area) {
  std::lock_guard<std::mutex> Guard(PresentLock);
  if (SharedMemory && presentShared(Window, Id, Gc, Depth, Area))
    return;
  // Kept from one call to the next: a fresh buffer of a video frame's size
  // every frame costs more in page faults than the copy itself.
  thread_local ui::Image Picture;
  if (!ui::windowPicture(Window, Area, Picture))
    return;
  if (Depth == 32)
    layer(Window, Picture.Pixels.data(), Picture.Pixels.size());
  putImage(Id, Gc, Depth, Area.left, Area.top, Picture.Width, Picture.Height, Picture.Pixels.data());
}

void X11Display::setUpSharedMemory() {
  xcb_shm_query_version_reply_t *R =
      xcb_shm_query_version_reply(Connection, xcb_shm_query_version(Connection), nullptr);
  SharedMemory = R != nullptr;
  std::free(R);
  // A first segment shows whether the server can reach our memory at all
  // (a server elsewhere cannot).
  if (SharedMemory && !growSegment(256 * 1024))
    SharedMemory = false;
}

// A segment of at least Bytes, attached on both sides; called with
// PresentLock held or before the reader starts.
bool X11Display::growSegment(size_t Bytes) {
  if (Bytes <= SegmentBytes)
    return true;
  if (SegmentData) {
    xcb_shm_detach(Connection, Segment);
    ::shmdt(SegmentData);
    SegmentData = nullptr;
    SegmentBytes = 0;
  }
  const int Id = ::shmget(IPC_PRIVATE, Bytes, IPC_CREAT | 0600);
  if (Id < 0)
    return false;
  void *Data = ::shmat(Id, nullptr, 0);
  if (Data == reinterpret_cast<void *>(-1)) {
    ::shmctl(Id, IPC_RMID, nullptr);
    return false;
  }
  Segment = xcb_generate_id(Connection);
  xcb_generic_error_t *Error =
      xcb_request_check(Connection, xcb_shm_attach_checked(Connection, Segment, static_cast<uint32_t>(Id), 1));
  // Marked for removal once attached: it goes when both sides let go,
  // however the process ends.
  ::shmctl(Id, IPC_RMID, nullptr);
  if (Error) {
    std::free(Error);
    ::shmdt(Data);
    return false;
  }
  SegmentData = static_cast<uint32_t *>(Data);
  SegmentBytes = Bytes;
  return true;
}

// With PresentLock held.
bool X11Display::presentShared(HWND Window, xcb_window_t Id, xcb_gcontext_t Gc, uint32_t Depth, RECT Area) {
  if (SegmentBusy) {
    // The server has taken the last picture once it answers a question
    // asked after it.
    std::free(xcb_get_input_focus_reply(Connection, xcb_get_input_focus(Connection), nullptr));
    SegmentBusy = false;
  }
  RECT Clipped = Area;
  const size_t Room = static_cast<size_t>(std::max<LONG>(Area.right - std::max<LONG>(Area.left, 0), 1)) *
                      static_cast<size_t>(std::max<LONG>(Area.bottom - std::max<LONG>(Area.top, 0), 1));
  if (!growSegment(Room * 4))
    return false;
  if (!ui::windowPictureInto(Window, Clipped, SegmentData, SegmentBytes / 4))
    return true; // nothing of the window there
  const auto Width = static_cast<uint16_t>(Clipped.right - Clipped.left);
  const auto Height = static_cast<uint16_t>(Clipped.bottom - Clipped.top);
  if (Depth == 32)
    layer(Window, SegmentData, static_cast<size_t>(Width) * Height);
  xcb_shm_put_image(Connection, Id, Gc, Width, Height, 0, 0, Width, Height,
                    static_cast<int16_t>(Clipped.left), static_cast<int16_t>(Clipped.top),
                    static_cast<uint8_t>(Depth), XCB_IMAGE_FORMAT_Z_PIXMAP, 0, Segment, 0);
  SegmentBusy = true;
  return true;
}

// Rows in as few requests as the server's request size allows.
void X11Display::putImage(xcb_window_t Id, xcb_gcontext_t Gc, uint32_t Depth, int X, int Y, int Width,
                          int Height, const uint32_t *Pixels) {
  const size_t RowBytes = static_cast<size_t>(Width) * 4;
  const size_t Room = MaxRequestBytes > 64 ? MaxRequestBytes - 64 : 0;
  const int Rows = std::max<int>(1, static_cast<int>(Room / std::max<size_t>(RowBytes, 1)));
  for (int Row = 0; Row < Height; Row += Rows) {
    const int Count = std::min(Rows, Height - Row);
    xcb_put_image(Connection, XCB_IMAGE_FORMAT_Z_PIXMAP, Id, Gc, static_cast<uint16_t>(Width),
                  static_cast<uint16_t>(Count), static_cast<int16_t>(X), static_cast<int16_t>(Y + Row), 0,
                  static_cast<uint8_t>(Depth), static_cast<uint32_t>(RowBytes * Count),
                  reinterpret_cast<const uint8_t *>(Pixels + static_cast<size_t>(Row) * Width));
  }
}

void X11Display::destroyShown(const Shown &S) {
  // The server ends a grab whose window goes.
  if (S.Id == Grabbed)
    Grabbed = 0;
  xcb_free_gc(Connection, S.Gc);
  xcb_destroy_window(Connection, S.Id);
}

void X11Display::windowHidden(HWND Window) {
  if (lost())
    return;
  // Hidden or destroyed alike: the X window goes, and a window shown again
  // gets a new one.
  std::lock_guard<std::mutex> Guard(Lock);
  auto It = Windows.find(Window);
  if (It == Windows.end())
    return;
  destroyShown(It->second);
  ByX.erase(It->second.Id);
  Windows.erase(It);
  xcb_flush(Connection);
}

void X11Display::windowRetitled(HWND Window) {
  if (lost())
    return;
  xcb_window_t Id;
  {
    std::lock_guard<std::mutex> Guard(Lock);
    auto It = Windows.find(Window);
    if (It == Windows.end())
      return;
    Id = It->second.Id;
  }
  setTitle(Id, Window);
  xcb_flush(Connection);
}

void X11Display::windowActivated(HWND Window) {
  if (lost())
    return;
  xcb_window_t Id = 0;
  {
    std::lock_guard<std::mutex> Guard(Lock);
    auto It = Windows.find(Window);
    if (It == Windows.end())
      return;
    if (It->second.Mapped)
      Id = It->second.Id;
    else
      It->second.WantsFocus = true; // the keyboard follows once the server maps it
  }
  // The foreground brings this process's windows above the others', in
  // the platform's order among themselves: a window activated below one
  // of its own stays below it, as the platform still hands that one the
  // clicks where both lie.
  restack();
  if (Id)
    focus(Id);
  xcb_flush(Connection);
}

void X11Display::windowRestacked(HWND) {
  if (lost())
    return;
  restack();
  xcb_flush(Connection);
}

void X11Display::focus(xcb_window_t Id) {
  LastFocus = xcb_set_input_focus(Connection, XCB_INPUT_FOCUS_PARENT, Id, XCB_CURRENT_TIME).sequence;
}

// Stacks the X windows of this process as the platform stacks their
// windows (an X window is made on top of the others, and maps wherever it
// stands). Only the top one is raised above other programs' windows, and
// only while the foreground window is one of ours.
void X11Display::restack() {
  std::lock_guard<std::mutex> Order(RestackLock);
  std::vector<HWND> Top;
  EnumWindows(
      [](HWND Each, LPARAM List) -> BOOL {
        reinterpret_cast<std::vector<HWND> *>(List)->push_back(Each);
        return TRUE;
      },
      reinterpret_cast<LPARAM>(&Top));
  const HWND Foreground = GetForegroundWindow();
  std::vector<xcb_window_t> Ids;
  bool HoldsForeground = false;
  {
    std::lock_guard<std::mutex> Guard(Lock);
    for (HWND Each : Top) {
      auto It = Windows.find(Each);
      if (It == Windows.end())
        continue;
      Ids.push_back(It->second.Id);
      HoldsForeground = HoldsForeground || Each == Foreground;
    }
  }
  if (Ids.empty())
    return;
  if (HoldsForeground) {
    const uint32_t Above = XCB_STACK_MODE_ABOVE;
    xcb_configure_window(Connection, Ids.front(), XCB_CONFIG_WINDOW_STACK_MODE, &Above);
  }
  for (size_t I = 1; I < Ids.size(); ++I) {
    const uint32_t Below[] = {Ids[I - 1], XCB_STACK_MODE_BELOW};
    xcb_configure_window(Connection, Ids[I], XCB_CONFIG_WINDOW_SIBLING | XCB_CONFIG_WINDOW_STACK_MODE, Below);
  }
}

xcb_cursor_t X11Display::cursorFor(uintptr_t StandardId) {
  auto It = Cursors.find(StandardId);
  if (It != Cursors.end())
    return It->second;
  xcb_font_t Font = xcb_generate_id(Connection);
  xcb_open_font(Connection, Font, 6, "cursor");
  xcb_cursor_t Cursor = xcb_generate_id(Connection);
  const auto Glyph = static_cast<uint16_t>(glyphOf(StandardId));
  xcb_create_glyph_cursor(Connection, Cursor, Font, Font, Glyph, static_cast<uint16_t>(Glyph + 1), 0, 0,
                          0, 0xFFFF, 0xFFFF, 0xFFFF);
  xcb_close_font(Connection, Font);
  Cursors[StandardId] = Cursor;
  return Cursor;
}

void X11Display::cursorChanged(HCURSOR Cursor) {
  if (lost())
    return;
  // A cursor of the program's own shows as the arrow.
  const uintptr_t Id = Cursor ? std::max<uintptr_t>(ui::standardCursorId(Cursor), 32512) : 0;
  std::lock_guard<std::mutex> Guard(Lock);
  Current = Id ? cursorFor(Id) : 0;
  for (const auto &[Handle, S] : Windows)
    xcb_change_window_attributes(Connection, S.Id, XCB_CW_CURSOR, &Current);
  xcb_flush(Connection);
}

// The server's pointer grabbed for the captured window's X window: a drag
// that leaves it (or a capture taken without a button held, which the
// server's own grab of a press does not cover) keeps coming to it, and the
// platform routes it to the capture. Other windows of the process still
// get their own events.
void X11Display::captureChanged(HWND Window) {
  if (lost())
    return;
  HWND Top = Window ? GetAncestor(Window, GA_ROOT) : nullptr;
  std::lock_guard<std::mutex> Guard(Lock);
  xcb_window_t Id = 0;
  if (auto Found = Windows.find(Top); Top && Found != Windows.end())
    Id = Found->second.Id;
  if (Id == Grabbed)
    return;
  if (Grabbed)
    xcb_ungrab_pointer(Connection, XCB_CURRENT_TIME);
  Grabbed = Id;
  if (Id) {
    const auto Events = static_cast<uint16_t>(XCB_EVENT_MASK_BUTTON_PRESS | XCB_EVENT_MASK_BUTTON_RELEASE |
                                              XCB_EVENT_MASK_POINTER_MOTION);
    const xcb_grab_pointer_cookie_t Asked =
        xcb_grab_pointer(Connection, 1, Id, Events, XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC, XCB_NONE,
                         Current ? Current : XCB_NONE, XCB_CURRENT_TIME);
    // Nobody waits for the answer: a grab the server refuses (another
    // client holds one) leaves the drag as the server's own grab has it.
    xcb_discard_reply(Connection, Asked.sequence);
  }
  xcb_flush(Connection);
}

void X11Display::stop() {
  if (!Reader.joinable())
    return;
  Stopping = true;
  // The reader waits in xcb for the next event: a message sent to a window
  // nobody sees goes to its maker, this process, and wakes it.
  const xcb_window_t Wake = xcb_generate_id(Connection);
  xcb_create_window(Connection, XCB_COPY_FROM_PARENT, Wake, Screen->root, -1, -1, 1, 1, 0,
                    XCB_WINDOW_CLASS_INPUT_ONLY, XCB_COPY_FROM_PARENT, 0, nullptr);
  xcb_client_message_event_t Message{};
  Message.response_type = XCB_CLIENT_MESSAGE;
  Message.format = 32;
  Message.window = Wake;
  xcb_send_event(Connection, 0, Wake, XCB_EVENT_MASK_NO_EVENT, reinterpret_cast<const char *>(&Message));
  xcb_flush(Connection);
  Reader.join();
}

} // namespace tavisk::x11

namespace {
tavisk::x11::X11Display *Opened = nullptr;
void stopAtExit() {
  if (Opened)
    Opened->stop();
}
} // namespace

// The entry the user family looks up. The backend lives as long as the
// process: windows of any thread may still call it while it goes headless.
extern "C" TAVISK_PLATFORM_API tavisk::ui::DisplayBackend *taviskOpenX11Display(bool Verbose) {
  if (Opened)
    return Opened;
  Opened = tavisk::x11::X11Display::open(Verbose);
  if (Opened)
    std::atexit(stopAtExit);
  return Opened;
}
