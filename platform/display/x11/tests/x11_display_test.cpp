// The X display backend on a private Xvfb: windows shown as X windows with
// the pictures the platform renders, moves and input from the X side coming
// back as the platform's messages, and a server that goes away.
#include "platform/gdi/gdi.h"
#include "platform/kernel/kernel.h"
#include "platform/kernel/testing/temp_root.h"
#include "platform/user/display.h"
#include "platform/user/render.h"
#include "platform/user/user.h"
#include "tools/testing/pump.h"
#include "tools/testing/ui/image_compare.h"
#include "platform/display/x11/testing/shared_server.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <vector>
#include <xcb/xcb.h>
#include <xcb/xfixes.h>

namespace {

using tavisk::testing::pumpUntil;
using tavisk::testing::ui::sharedServer;
using tavisk::ui::Image;

const std::string &Root = tavisk::kernel::test::programTempRoot("tavisk-x11");

const bool Shared = tavisk::testing::ui::shareServer(1280, 720);

// The test's own view of the server.
class XView {
public:
  XView() : C(xcb_connect(sharedServer()->display().c_str(), nullptr)) {
    Root = xcb_setup_roots_iterator(xcb_get_setup(C)).data->root;
    NetWmName = atom("_NET_WM_NAME");
  }
  ~XView() { xcb_disconnect(C); }
  xcb_atom_t atom(const char *Name) {
    auto *R = xcb_intern_atom_reply(C, xcb_intern_atom(C, 0, static_cast<uint16_t>(std::strlen(Name)), Name), nullptr);
    xcb_atom_t A = R ? R->atom : 0;
    std::free(R);
    return A;
  }
  std::vector<xcb_window_t> children() {
    std::vector<xcb_window_t> Out;
    auto *R = xcb_query_tree_reply(C, xcb_query_tree(C, Root), nullptr);
    if (!R)
      return Out;
    xcb_window_t *Kids = xcb_query_tree_children(R);
    Out.assign(Kids, Kids + xcb_query_tree_children_length(R));
    std::free(R);
    return Out;
  }
  std::string title(xcb_window_t W) {
    auto *R = xcb_get_property_reply(C, xcb_get_property(C, 0, W, NetWmName, XCB_GET_PROPERTY_TYPE_ANY, 0, 256), nullptr);
    std::string Out = R ? std::string(static_cast<const char *>(xcb_get_property_value(R)),
                                      static_cast<size_t>(xcb_get_property_value_length(R)))
                        : std::string();
    std::free(R);
    return Out;
  }
  // The mapped window with this title, or 0.
  xcb_window_t find(const std::string &Title) {
    for (xcb_window_t W : children()) {
      auto *A = xcb_get_window_attributes_reply(C, xcb_get_window_attributes(C, W), nullptr);
      const bool Viewable = A && A->map_state == XCB_MAP_STATE_VIEWABLE;
      std::free(A);
      if (Viewable && title(W) == Title)
        return W;
    }
    return 0;
  }
  bool overrideRedirect(xcb_window_t W) {
    auto *A = xcb_get_window_attributes_reply(C, xcb_get_window_attributes(C, W), nullptr);
    bool Out = A && A->override_redirect;
    std::free(A);
    return Out;
  }
  RECT geometry(xcb_window_t W) {
    auto *G = xcb_get_geometry_reply(C, xcb_get_geometry(C, W), nullptr);
    RECT Out{};
    if (G)
      Out = RECT{G->x, G->y, G->x + G->width, G->y + G->height};
    std::free(G);
    return Out;
  }
  // All of the window's pixels as 0x00RRGGBB, row by row.
  std::vector<uint32_t> image(xcb_window_t W, int Width, int Height) {
    std::vector<uint32_t> Out;
    auto *R = xcb_get_image_reply(C, xcb_get_image(C, XCB_IMAGE_FORMAT_Z_PIXMAP, W, 0, 0, static_cast<uint16_t>(Width),
                                                   static_cast<uint16_t>(Height), ~0u),
                                  nullptr);
    if (R && xcb_get_image_data_length(R) == Width * Height * 4) {
      Out.resize(static_cast<size_t>(Width) * Height);
      std::memcpy(Out.data(), xcb_get_image_data(R), Out.size() * 4);
      for (uint32_t &P : Out)
        P &= 0x00FFFFFF;
    }
    std::free(R);
    return Out;
  }
  // Asks the server to expose all of W, as an uncovering would.
  void expose(xcb_window_t W) {
    xcb_clear_area(C, 1, W, 0, 0, 0, 0);
    xcb_flush(C);
  }
  xcb_window_t focus() {
    auto *R = xcb_get_input_focus_reply(C, xcb_get_input_focus(C), nullptr);
    xcb_window_t Out = R ? R->focus : 0;
    std::free(R);
    return Out;
  }
  // Whether Upper lies above Lower on the server (which lists the root's
  // children from the bottom of the stack up).
  bool above(xcb_window_t Upper, xcb_window_t Lower) {
    std::vector<xcb_window_t> Stack = children();
    auto U = std::find(Stack.begin(), Stack.end(), Upper), L = std::find(Stack.begin(), Stack.end(), Lower);
    return U != Stack.end() && L != Stack.end() && U > L;
  }
  void sendDelete(xcb_window_t W) {
    xcb_client_message_event_t E{};
    E.response_type = XCB_CLIENT_MESSAGE;
    E.format = 32;
    E.window = W;
    E.type = atom("WM_PROTOCOLS");
    E.data.data32[0] = atom("WM_DELETE_WINDOW");
    xcb_send_event(C, 0, W, XCB_EVENT_MASK_NO_EVENT, reinterpret_cast<const char *>(&E));
    xcb_flush(C);
  }
  xcb_connection_t *C;
  xcb_window_t Root;
  xcb_atom_t NetWmName;
};

// What the test window heard.
struct Heard {
  std::vector<UINT> Messages;
  std::string Typed;
  int Wheel = 0;
  POINT Moved{-1, -1}; // the last WM_MOUSEMOVE's point, client coordinates
  int count(UINT M) const {
    int N = 0;
    for (UINT Each : Messages)
      N += Each == M;
    return N;
  }
};
Heard Log;

LRESULT CALLBACK testProc(HWND W, UINT Message, WPARAM Wp, LPARAM Lp) {
  Log.Messages.push_back(Message);
  switch (Message) {
  case WM_CHAR: {
    // A code point, kept as UTF-8.
    const auto C = static_cast<uint32_t>(Wp);
    if (C < 0x80) {
      Log.Typed += static_cast<char>(C);
    } else if (C < 0x800) {
      Log.Typed += static_cast<char>(0xC0 | (C >> 6));
      Log.Typed += static_cast<char>(0x80 | (C & 0x3F));
    } else {
      Log.Typed += static_cast<char>(0xE0 | (C >> 12));
      Log.Typed += static_cast<char>(0x80 | ((C >> 6) & 0x3F));
      Log.Typed += static_cast<char>(0x80 | (C & 0x3F));
    }
    return 0;
  }
  case WM_MOUSEWHEEL:
    Log.Wheel += static_cast<SHORT>(HIWORD(Wp));
    return 0;
  case WM_MOUSEMOVE:
    Log.Moved = POINT{static_cast<SHORT>(LOWORD(Lp)), static_cast<SHORT>(HIWORD(Lp))};
    return 0;
  case WM_CLOSE:
    return 0; // heard, and the window stays
  case WM_PAINT: {
    PAINTSTRUCT Ps;
    HDC Dc = BeginPaint(W, &Ps);
    RECT R;
    GetClientRect(W, &R);
    HBRUSH Brush = CreateSolidBrush(RGB(40, 90, 160));
    RECT Band{R.left + 10, R.top + 10, R.right - 10, R.top + 40};
    FillRect(Dc, &Band, Brush);
    DeleteObject(Brush);
    SetBkMode(Dc, TRANSPARENT);
    TextOut(Dc, 12, 50, "Tavisk on X", 11);
    EndPaint(W, &Ps);
    return 0;
  }
  default:
    return DefWindowProc(W, Message, Wp, Lp);
  }
}

class X11DisplayTest : public ::testing::Test {
protected:
  void SetUp() override {
    if (!sharedServer())
      GTEST_SKIP() << "Xvfb is not installed or would not start: nothing to show windows on";
    static bool Registered = false;
    if (!Registered) {
      WNDCLASS Class{};
      Class.style = CS_DBLCLKS;
      Class.lpfnWndProc = testProc;
      Class.hCursor = LoadCursor(nullptr, IDC_ARROW);
      Class.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_WINDOW + 1);
      Class.lpszClassName = "X11TestWindow";
      ASSERT_NE(RegisterClass(&Class), 0);
      Registered = true;
    }
    Log = Heard{};
    View = std::make_unique<XView>();
  }

  // A shown, painted window and its X window.
  HWND show(const char *Title, DWORD Style, RECT At, xcb_window_t &X) {
    HWND W = CreateWindowEx(0, "X11TestWindow", Title, Style, At.left, At.top, At.right - At.left,
                            At.bottom - At.top, nullptr, nullptr, nullptr, nullptr);
    EXPECT_TRUE(W);
    ShowWindow(W, SW_SHOW);
    UpdateWindow(W);
    X = 0;
    EXPECT_TRUE(pumpUntil(5000, [&] { return (X = View->find(Title)) != 0; })) << Title;
    return W;
  }

  // Waits until the X window shows what the platform renders; the last
  // screenshot stays in Shot.
  bool showsRender(HWND W, xcb_window_t X, Image &Shot, Image &Render) {
    return pumpUntil(5000, [&] {
      std::optional<Image> R = tavisk::ui::renderWindow(W);
      std::optional<Image> S = tavisk::testing::ui::xwdImage(sharedServer()->display(), X);
      if (!R || !S)
        return false;
      Render = *R;
      Shot = *S;
      return Shot.Width == Render.Width && Shot.Height == Render.Height && Shot.Pixels == Render.Pixels;
    });
  }

  std::unique_ptr<XView> View;
};

TEST_F(X11DisplayTest, AShownWindowIsAnXWindowShowingWhatThePlatformRenders) {
  // The screen is the X screen, from the first look at it.
  EXPECT_EQ(GetSystemMetrics(SM_CXSCREEN), 1280);
  EXPECT_EQ(GetSystemMetrics(SM_CYSCREEN), 720);
  EXPECT_TRUE(tavisk::ui::displayAttached());

  xcb_window_t X;
  HWND W = show("Caption \xE6\x98\xA0\xE5\x83\x8F", WS_OVERLAPPEDWINDOW, RECT{100, 80, 420, 300}, X);
  ASSERT_TRUE(X);
  EXPECT_FALSE(View->overrideRedirect(X));
  RECT G = View->geometry(X);
  EXPECT_EQ(G.left, 100);
  EXPECT_EQ(G.top, 80);
  EXPECT_EQ(G.right, 420);
  EXPECT_EQ(G.bottom, 300);
  HWND Button = CreateWindow("BUTTON", "Check me", WS_CHILD | WS_VISIBLE | BS_AUTOCHECKBOX, 20, 90,
                             120, 20, W, nullptr, nullptr, nullptr);
  ASSERT_TRUE(Button);
  UpdateWindow(W);
  Image Shot, Render;
  EXPECT_TRUE(showsRender(W, X, Shot, Render));
  const std::string Folder = std::string(::testing::TempDir());
  tavisk::testing::ui::savePng(Shot, Folder + "x11-shown-xwd.png");
  tavisk::testing::ui::savePng(Render, Folder + "x11-shown-render.png");

  // A repaint of part of it reaches the screen.
  SetWindowText(Button, "Checked");
  SendMessage(Button, BM_SETCHECK, BST_CHECKED, 0);
  UpdateWindow(W);
  EXPECT_TRUE(showsRender(W, X, Shot, Render));

  // The caption follows the window's text.
  SetWindowText(W, "Renamed");
  EXPECT_TRUE(pumpUntil(5000, [&] { return View->title(X) == "Renamed"; }));

  // A pop-up without a caption places itself.
  xcb_window_t PopupX;
  HWND Popup = show("popup", WS_POPUP | WS_BORDER, RECT{500, 400, 600, 460}, PopupX);
  ASSERT_TRUE(PopupX);
  EXPECT_TRUE(View->overrideRedirect(PopupX));
  EXPECT_TRUE(showsRender(Popup, PopupX, Shot, Render));

  // Hidden, it is gone from the server.
  ShowWindow(Popup, SW_HIDE);
  EXPECT_TRUE(pumpUntil(5000, [&] { return View->find("popup") == 0; }));
  DestroyWindow(Popup);
  DestroyWindow(W);
}

TEST_F(X11DisplayTest, AMoveOnTheServerMovesThePlatformsWindow) {
  xcb_window_t X;
  HWND W = show("mover", WS_OVERLAPPEDWINDOW, RECT{50, 50, 350, 250}, X);
  ASSERT_TRUE(X);
  Log = Heard{};
  ASSERT_TRUE(tavisk::testing::ui::runXTool(sharedServer()->display(),
                                            {"xdotool", "windowmove", std::to_string(X), "400", "300"}));
  RECT R{};
  EXPECT_TRUE(pumpUntil(5000, [&] {
    GetWindowRect(W, &R);
    return R.left == 400 && R.top == 300;
  })) << R.left << "," << R.top;
  EXPECT_EQ(R.right - R.left, 300);
  EXPECT_EQ(Log.count(WM_WINDOWPOSCHANGING), 1);
  EXPECT_EQ(Log.count(WM_WINDOWPOSCHANGED), 1);
  EXPECT_EQ(Log.count(WM_MOVE), 1);

  // A resize by the server resizes it too.
  Log = Heard{};
  ASSERT_TRUE(tavisk::testing::ui::runXTool(sharedServer()->display(),
                                            {"xdotool", "windowsize", std::to_string(X), "320", "240"}));
  EXPECT_TRUE(pumpUntil(5000, [&] {
    GetWindowRect(W, &R);
    return R.right - R.left == 320 && R.bottom - R.top == 240;
  }));
  EXPECT_EQ(Log.count(WM_SIZE), 1);
  Image Shot, Render;
  EXPECT_TRUE(showsRender(W, X, Shot, Render));

  // The platform's own move moves the X window.
  MoveWindow(W, 10, 20, 320, 240, TRUE);
  EXPECT_TRUE(pumpUntil(5000, [&] {
    RECT G = View->geometry(X);
    return G.left == 10 && G.top == 20;
  }));
  DestroyWindow(W);
}

TEST_F(X11DisplayTest, TheCloseButtonOfTheServerIsWmClose) {
  xcb_window_t X;
  HWND W = show("closer", WS_OVERLAPPEDWINDOW, RECT{50, 50, 350, 250}, X);
  ASSERT_TRUE(X);
  Log = Heard{};
  View->sendDelete(X);
  EXPECT_TRUE(pumpUntil(5000, [&] { return Log.count(WM_CLOSE) == 1; }));
  DestroyWindow(W);
}

TEST_F(X11DisplayTest, KeysAndThePointerOfTheServerReachTheWindow) {
  xcb_window_t X;
  HWND W = show("typist", WS_OVERLAPPEDWINDOW, RECT{100, 100, 500, 400}, X);
  ASSERT_TRUE(X);
  const std::string Id = std::to_string(X);
  const std::string &D = sharedServer()->display();
  ASSERT_TRUE(tavisk::testing::ui::runXTool(D, {"xdotool", "windowfocus", "--sync", Id}));
  EXPECT_TRUE(pumpUntil(5000, [&] { return GetForegroundWindow() == W; }));
  EXPECT_GE(Log.count(WM_ACTIVATE), 1);
  Log = Heard{};
  ASSERT_TRUE(tavisk::testing::ui::runXTool(D, {"xdotool", "type", "--delay", "0", "Pass 9;"}));
  EXPECT_TRUE(pumpUntil(5000, [&] { return Log.Typed == "Pass 9;"; })) << Log.Typed;

  // One wheel notch, one double click, in the client area.
  RECT Client;
  GetClientRect(W, &Client);
  POINT Middle{(Client.right) / 2, (Client.bottom) / 2};
  ClientToScreen(W, &Middle);
  ASSERT_TRUE(tavisk::testing::ui::runXTool(
      D, {"xdotool", "mousemove", "--sync", std::to_string(Middle.x), std::to_string(Middle.y)}));
  Log = Heard{};
  ASSERT_TRUE(tavisk::testing::ui::runXTool(D, {"xdotool", "click", "4"}));
  EXPECT_TRUE(pumpUntil(5000, [&] { return Log.count(WM_MOUSEWHEEL) == 1; }));
  EXPECT_EQ(Log.Wheel, WHEEL_DELTA);
  ASSERT_TRUE(tavisk::testing::ui::runXTool(D, {"xdotool", "click", "--repeat", "2", "--delay", "50", "1"}));
  EXPECT_TRUE(pumpUntil(5000, [&] { return Log.count(WM_LBUTTONUP) == 2; }));
  EXPECT_EQ(Log.count(WM_LBUTTONDOWN), 1);
  EXPECT_EQ(Log.count(WM_LBUTTONDBLCLK), 1);
  EXPECT_EQ(Log.count(WM_MOUSEWHEEL), 1);
  DestroyWindow(W);
}

// Characters come from the server's layout: on the German one Y and Z
// change places, the umlauts and sharp s sit where the US layout has
// punctuation, and '@' is AltGr+Q; each reaches the window once, as the
// character the server's layout makes.
TEST_F(X11DisplayTest, TypedCharactersFollowTheServersLayout) {
  const std::string &D = sharedServer()->display();
  if (!tavisk::testing::ui::runXTool(D, {"setxkbmap", "-display", D, "de"}))
    GTEST_SKIP() << "setxkbmap cannot set another layout on the server";
  struct Restore {
    const std::string &D;
    ~Restore() { tavisk::testing::ui::runXTool(D, {"setxkbmap", "-display", D, "us"}); }
  } Back{D};
  xcb_window_t X;
  HWND W = show("layout", WS_OVERLAPPEDWINDOW, RECT{100, 100, 500, 400}, X);
  ASSERT_TRUE(X);
  ASSERT_TRUE(tavisk::testing::ui::runXTool(D, {"xdotool", "windowfocus", "--sync", std::to_string(X)}));
  EXPECT_TRUE(pumpUntil(5000, [&] { return GetForegroundWindow() == W; }));
  Log = Heard{};
  const std::string Text = "z\xC3\xBCy@\xC3\x9F\xC3\x84";
  ASSERT_TRUE(tavisk::testing::ui::runXTool(D, {"xdotool", "type", "--delay", "20", Text}));
  EXPECT_TRUE(pumpUntil(5000, [&] { return Log.Typed == Text; })) << Log.Typed;
  EXPECT_EQ(Log.count(WM_SYSCHAR), 0) << "AltGr made a system key";
  DestroyWindow(W);
}

// A window that captured the mouse hears the pointer wherever it goes on the
// server, a button held or not; once it lets go, the pointer outside it is
// the server's again.
TEST_F(X11DisplayTest, TheCapturedWindowHearsThePointerOutsideIt) {
  xcb_window_t X;
  HWND W = show("captor", WS_POPUP | WS_BORDER, RECT{100, 100, 400, 300}, X);
  ASSERT_TRUE(X);
  const std::string &D = sharedServer()->display();
  auto moveTo = [&](int Px, int Py) {
    return tavisk::testing::ui::runXTool(
        D, {"xdotool", "mousemove", "--sync", std::to_string(Px), std::to_string(Py)});
  };
  ASSERT_TRUE(moveTo(200, 200));
  EXPECT_TRUE(pumpUntil(5000, [&] { return Log.count(WM_MOUSEMOVE) > 0; }));
  SetCapture(W);
  Log = Heard{};
  ASSERT_TRUE(moveTo(700, 500));
  POINT Outside{700, 500};
  ScreenToClient(W, &Outside);
  EXPECT_TRUE(pumpUntil(5000, [&] { return Log.Moved.x == Outside.x && Log.Moved.y == Outside.y; }))
      << "last heard at " << Log.Moved.x << "," << Log.Moved.y;

  ReleaseCapture();
  ASSERT_TRUE(moveTo(200, 200)); // back inside, then out again
  EXPECT_TRUE(pumpUntil(5000, [&] { return Log.Moved.x == 100 - 1 && Log.Moved.y == 100 - 1; }))
      << "last heard at " << Log.Moved.x << "," << Log.Moved.y;
  Log = Heard{};
  ASSERT_TRUE(moveTo(800, 600));
  pumpUntil(300, [] { return false; });
  EXPECT_EQ(Log.count(WM_MOUSEMOVE), 0) << "the pointer outside still came after the capture ended";
  DestroyWindow(W);
}

// The cursor the server shows now (XFixes), as size, hot spot and pixels.
std::vector<uint32_t> shownCursor(xcb_connection_t *C) {
  auto *R = xcb_xfixes_get_cursor_image_reply(C, xcb_xfixes_get_cursor_image(C), nullptr);
  if (!R)
    return {};
  std::vector<uint32_t> Out{R->width, R->height, R->xhot, R->yhot};
  const uint32_t *Pixels = xcb_xfixes_get_cursor_image_cursor_image(R);
  Out.insert(Out.end(), Pixels, Pixels + xcb_xfixes_get_cursor_image_cursor_image_length(R));
  std::free(R);
  return Out;
}

// Each standard cursor the program sets shows on the server as the cursor
// font's glyph of that shape: the server shows the same picture when the
// test puts the glyph on the window itself.
TEST_F(X11DisplayTest, EachStandardCursorShowsItsShapeOnTheServer) {
  xcb_window_t X;
  HWND W = show("cursors", WS_POPUP | WS_BORDER, RECT{100, 100, 400, 300}, X);
  ASSERT_TRUE(X);
  xcb_connection_t *C = View->C;
  auto *Version = xcb_xfixes_query_version_reply(C, xcb_xfixes_query_version(C, 4, 0), nullptr);
  if (!Version)
    GTEST_SKIP() << "the server has no XFixes: its cursor cannot be read";
  std::free(Version);
  ASSERT_TRUE(tavisk::testing::ui::runXTool(sharedServer()->display(),
                                            {"xdotool", "mousemove", "--sync", "250", "200"}));
  EXPECT_TRUE(pumpUntil(5000, [&] { return Log.count(WM_MOUSEMOVE) > 0; }));
  struct Shape {
    LPCSTR Cursor;
    uint16_t Glyph; // in the X cursor font
    const char *Name;
  };
  const xcb_font_t Font = xcb_generate_id(C);
  xcb_open_font(C, Font, 6, "cursor");
  std::vector<uint32_t> Before;
  for (const Shape &S : {Shape{IDC_IBEAM, 152, "xterm"}, Shape{IDC_WAIT, 150, "watch"},
                         Shape{IDC_SIZEWE, 108, "sb_h_double_arrow"}, Shape{IDC_SIZENS, 116, "sb_v_double_arrow"},
                         Shape{IDC_HAND, 60, "hand2"}, Shape{IDC_ARROW, 68, "left_ptr"}}) {
    SCOPED_TRACE(S.Name);
    // The glyph put on the window by the test: what the shape looks like
    // on this server (read after the change, on the same connection).
    const xcb_cursor_t Glyph = xcb_generate_id(C);
    xcb_create_glyph_cursor(C, Glyph, Font, Font, S.Glyph, static_cast<uint16_t>(S.Glyph + 1), 0, 0, 0, 0xFFFF,
                            0xFFFF, 0xFFFF);
    xcb_change_window_attributes(C, X, XCB_CW_CURSOR, &Glyph);
    const std::vector<uint32_t> Expected = shownCursor(C);
    ASSERT_FALSE(Expected.empty());
    EXPECT_NE(Expected, Before) << "two shapes look alike";
    Before = Expected;
    // Then the program's own.
    SetCursor(nullptr);
    std::vector<uint32_t> Shown;
    EXPECT_TRUE(pumpUntil(2000, [&] { return (Shown = shownCursor(C)) != Expected; }));
    SetCursor(LoadCursor(nullptr, S.Cursor));
    EXPECT_TRUE(pumpUntil(2000, [&] { return (Shown = shownCursor(C)) == Expected; }))
        << "the server shows a " << (Shown.size() > 1 ? Shown[0] : 0) << "x" << (Shown.size() > 1 ? Shown[1] : 0)
        << " cursor, not the " << S.Name << " glyph";
    xcb_free_cursor(C, Glyph);
  }
  xcb_close_font(C, Font);
  DestroyWindow(W);
}

TEST_F(X11DisplayTest, ShowingAndDestroyingManyWindowsLeavesNothingOnTheServer) {
  const size_t Before = View->children().size();
  for (int I = 0; I < 200; ++I) {
    HWND W = CreateWindow("X11TestWindow", "many", WS_OVERLAPPEDWINDOW, 10 + I, 10, 200, 100,
                          nullptr, nullptr, nullptr, nullptr);
    ASSERT_TRUE(W);
    ShowWindow(W, SW_SHOW);
    UpdateWindow(W);
    tavisk::testing::pumpWaiting();
    DestroyWindow(W);
  }
  tavisk::testing::pumpWaiting();
  EXPECT_TRUE(pumpUntil(5000, [&] { return View->children().size() == Before; }))
      << View->children().size() << " windows against " << Before;
}

TEST_F(X11DisplayTest, AServerThatGoesAwayLeavesTheProcessHeadless) {
  xcb_window_t X;
  HWND W = show("survivor", WS_OVERLAPPEDWINDOW, RECT{50, 50, 350, 250}, X);
  ASSERT_TRUE(X);
  View.reset();
  sharedServer()->kill();
  EXPECT_TRUE(pumpUntil(5000, [] { return !tavisk::ui::displayAttached(); }));
  // The window goes on as before: it moves, paints and renders.
  MoveWindow(W, 60, 60, 300, 200, TRUE);
  InvalidateRect(W, nullptr, TRUE);
  UpdateWindow(W);
  std::optional<Image> Picture = tavisk::ui::renderWindow(W);
  ASSERT_TRUE(Picture);
  EXPECT_EQ(Picture->Width, 300);
  HWND Other = CreateWindow("X11TestWindow", "after", WS_OVERLAPPEDWINDOW, 0, 0, 100, 100, nullptr,
                            nullptr, nullptr, nullptr);
  ShowWindow(Other, SW_SHOW);
  UpdateWindow(Other);
  EXPECT_TRUE(IsWindowVisible(Other));
  DestroyWindow(Other);
  DestroyWindow(W);
}

} // namespace

namespace {

int paints(const Heard &H) { return H.count(WM_PAINT); }

TEST_F(X11DisplayTest, MinimiseAndRestoreFollowShowWindow) {
  xcb_window_t X;
  HWND W = show("shrinker", WS_OVERLAPPEDWINDOW, RECT{100, 100, 400, 300}, X);
  ASSERT_TRUE(X);
  ShowWindow(W, SW_MINIMIZE);
  // No window manager keeps an icon: the window leaves the screen.
  EXPECT_TRUE(pumpUntil(5000, [&] { return View->find("shrinker") == 0; }));
  ShowWindow(W, SW_RESTORE);
  EXPECT_TRUE(pumpUntil(5000, [&] { return (X = View->find("shrinker")) != 0; }));
  RECT G = View->geometry(X);
  EXPECT_EQ(G.left, 100);
  EXPECT_EQ(G.right, 400);
  Image Shot, Render;
  EXPECT_TRUE(showsRender(W, X, Shot, Render));
  DestroyWindow(W);
}

TEST_F(X11DisplayTest, FocusOnTheServerActivatesAndMovesTheKeyboard) {
  xcb_window_t XA, XB;
  HWND A = show("first", WS_OVERLAPPEDWINDOW, RECT{0, 0, 300, 200}, XA);
  HWND B = show("second", WS_OVERLAPPEDWINDOW, RECT{400, 0, 700, 200}, XB);
  ASSERT_TRUE(XA && XB);
  const std::string &D = sharedServer()->display();
  ASSERT_TRUE(tavisk::testing::ui::runXTool(D, {"xdotool", "windowfocus", "--sync", std::to_string(XA)}));
  EXPECT_TRUE(pumpUntil(5000, [&] { return GetForegroundWindow() == A && GetFocus() == A; }));
  Log = Heard{};
  ASSERT_TRUE(tavisk::testing::ui::runXTool(D, {"xdotool", "windowfocus", "--sync", std::to_string(XB)}));
  EXPECT_TRUE(pumpUntil(5000, [&] { return GetForegroundWindow() == B && GetFocus() == B; }));
  EXPECT_EQ(Log.count(WM_ACTIVATE), 2); // A inactive, B active
  EXPECT_EQ(Log.count(WM_KILLFOCUS), 1);
  EXPECT_EQ(Log.count(WM_SETFOCUS), 1);
  DestroyWindow(A);
  DestroyWindow(B);
}

TEST_F(X11DisplayTest, AnAcceleratorTypedOnTheServerReachesItsCommandOnce) {
  xcb_window_t X;
  HWND W = show("accelerated", WS_OVERLAPPEDWINDOW, RECT{100, 100, 400, 300}, X);
  ASSERT_TRUE(X);
  ACCEL Keys[] = {{FVIRTKEY | FCONTROL, 'O', 4001}};
  HACCEL Table = CreateAcceleratorTable(Keys, 1);
  ASSERT_TRUE(Table);
  ASSERT_TRUE(tavisk::testing::ui::runXTool(sharedServer()->display(), {"xdotool", "windowfocus", "--sync", std::to_string(X)}));
  ASSERT_TRUE(pumpUntil(5000, [&] { return GetForegroundWindow() == W; }));
  int Commands = 0;
  Log = Heard{};
  ASSERT_TRUE(tavisk::testing::ui::runXTool(sharedServer()->display(), {"xdotool", "key", "ctrl+o"}));
  auto Translate = [&](MSG &Msg) {
    if (!TranslateAccelerator(W, Table, &Msg))
      return false;
    return true;
  };
  EXPECT_TRUE(tavisk::testing::pumpUntil(
      5000,
      [&] {
        Commands = 0;
        for (size_t I = 0; I < Log.Messages.size(); ++I)
          Commands += Log.Messages[I] == WM_COMMAND;
        return Commands >= 1 && Log.count(WM_KEYUP) >= 2;
      },
      Translate));
  EXPECT_EQ(Commands, 1);
  EXPECT_TRUE(Log.Typed.empty()) << "an accelerator types nothing";
  DestroyAcceleratorTable(Table);
  DestroyWindow(W);
}

TEST_F(X11DisplayTest, AWindowUncoveredOrBackFromOffTheScreenRepaintsFromItsSurface) {
  xcb_window_t XBelow, XAbove;
  HWND Below = show("below", WS_OVERLAPPEDWINDOW, RECT{100, 100, 400, 300}, XBelow);
  HWND Above = show("above", WS_POPUP | WS_BORDER, RECT{150, 150, 350, 250}, XAbove);
  ASSERT_TRUE(XBelow && XAbove);
  const int Before = paints(Log);
  ShowWindow(Above, SW_HIDE);
  Image Shot, Render;
  EXPECT_TRUE(showsRender(Below, XBelow, Shot, Render));
  // Far off the screen and back: whole again.
  const std::string &D = sharedServer()->display();
  ASSERT_TRUE(tavisk::testing::ui::runXTool(D, {"xdotool", "windowmove", std::to_string(XBelow), "5000", "5000"}));
  EXPECT_TRUE(pumpUntil(5000, [&] {
    RECT R;
    GetWindowRect(Below, &R);
    return R.left == 5000;
  }));
  ASSERT_TRUE(tavisk::testing::ui::runXTool(D, {"xdotool", "windowmove", std::to_string(XBelow), "100", "100"}));
  EXPECT_TRUE(pumpUntil(5000, [&] {
    RECT R;
    GetWindowRect(Below, &R);
    return R.left == 100;
  }));
  EXPECT_TRUE(showsRender(Below, XBelow, Shot, Render));
  // A top-level window that only moved keeps its surface: the exposes were
  // answered from it, without a paint.
  EXPECT_EQ(paints(Log), Before);
  DestroyWindow(Above);
  DestroyWindow(Below);
}

TEST_F(X11DisplayTest, ALayeredWindowShowsWhatTheRenderShows) {
  HWND W = CreateWindowEx(WS_EX_LAYERED, "X11TestWindow", "layered", WS_POPUP, 200, 200, 200, 120,
                          nullptr, nullptr, nullptr, nullptr);
  ASSERT_TRUE(W);
  // The band is the key: where it is painted nothing shows.
  ASSERT_TRUE(SetLayeredWindowAttributes(W, RGB(40, 90, 160), 200, LWA_COLORKEY | LWA_ALPHA));
  ShowWindow(W, SW_SHOW);
  UpdateWindow(W);
  xcb_window_t X = 0;
  ASSERT_TRUE(pumpUntil(5000, [&] { return (X = View->find("layered")) != 0; }));
  EXPECT_TRUE(View->overrideRedirect(X));
  Image Shot, Render;
  EXPECT_TRUE(showsRender(W, X, Shot, Render));
  tavisk::testing::ui::savePng(Shot, std::string(::testing::TempDir()) + "x11-layered-xwd.png");
  DestroyWindow(W);
}

} // namespace

namespace {

// A window that paints all of its client area in one colour.
LRESULT CALLBACK fillerProc(HWND W, UINT Message, WPARAM Wp, LPARAM Lp) {
  if (Message != WM_PAINT)
    return DefWindowProc(W, Message, Wp, Lp);
  PAINTSTRUCT Ps;
  HDC Dc = BeginPaint(W, &Ps);
  RECT R;
  GetClientRect(W, &R);
  HBRUSH Brush = CreateSolidBrush(RGB(30, 120, 60));
  FillRect(Dc, &R, Brush);
  DeleteObject(Brush);
  EndPaint(W, &Ps);
  return 0;
}

// An expose is answered on the reader thread while the window's thread
// paints its children one after another, each paint presented at once:
// whichever presents last, the screen ends with what was painted last, never
// with pixels the expose read before a child's paint.
TEST_F(X11DisplayTest, AnExposeAnsweredDuringPaintsNeverLeavesAPictureFromBeforeThem) {
  WNDCLASS Class{};
  Class.lpfnWndProc = fillerProc;
  Class.lpszClassName = "X11FillerWindow";
  ASSERT_NE(RegisterClass(&Class), 0);
  HWND W = CreateWindow("X11FillerWindow", "filler", WS_POPUP, 0, 0, 1280, 720, nullptr, nullptr,
                        nullptr, nullptr);
  ASSERT_TRUE(W);
  std::vector<HWND> Labels;
  for (int Row = 0; Row < 6; ++Row)
    for (int Column = 0; Column < 6; ++Column) {
      Labels.push_back(CreateWindow("STATIC", "", WS_CHILD | WS_VISIBLE, 20 + 200 * Column, 20 + 110 * Row, 180,
                                    90, W, nullptr, nullptr, nullptr));
      ASSERT_TRUE(Labels.back());
    }
  ShowWindow(W, SW_SHOW);
  UpdateWindow(W);
  xcb_window_t X = 0;
  ASSERT_TRUE(pumpUntil(5000, [&] { return (X = View->find("filler")) != 0; }));
  for (int Round = 1; Round <= 100; ++Round) {
    View->expose(X);
    for (HWND Label : Labels) {
      SetWindowText(Label, ("round " + std::to_string(Round)).c_str());
      UpdateWindow(Label);
    }
    std::optional<Image> Render = tavisk::ui::renderWindow(W);
    ASSERT_TRUE(Render);
    EXPECT_TRUE(pumpUntil(5000, [&] { return View->image(X, 1280, 720) == Render->Pixels; })) << "round " << Round;
    if (HasFailure())
      break;
  }
  DestroyWindow(W);
}

} // namespace

// A program that shows its dialog before its main window: the main window,
// mapped last, would land above the dialog on the server, hiding it and
// taking its clicks, while the platform keeps the dialog above its owner.
TEST_F(X11DisplayTest, AnOwnerShownAfterItsDialogStaysBelowIt) {
  HWND Owner = CreateWindowEx(0, "X11TestWindow", "late owner", WS_OVERLAPPEDWINDOW, 0, 0, 400, 200, nullptr,
                              nullptr, nullptr, nullptr);
  ASSERT_TRUE(Owner);
  HWND Dialog = CreateWindowEx(0, "X11TestWindow", "early dialog", WS_POPUP | WS_CAPTION, 20, 20, 300, 150, Owner,
                               nullptr, nullptr, nullptr);
  ASSERT_TRUE(Dialog);
  ShowWindow(Dialog, SW_SHOW);
  UpdateWindow(Dialog);
  xcb_window_t DialogX = 0, OwnerX = 0;
  ASSERT_TRUE(pumpUntil(5000, [&] { return (DialogX = View->find("early dialog")) != 0; }));
  ShowWindow(Owner, SW_SHOWNOACTIVATE);
  UpdateWindow(Owner);
  ASSERT_TRUE(pumpUntil(5000, [&] { return (OwnerX = View->find("late owner")) != 0; }));
  // The server lists the root's children from the bottom of the stack up.
  auto dialogAbove = [&] {
    std::vector<xcb_window_t> Stack = View->children();
    auto D = std::find(Stack.begin(), Stack.end(), DialogX), O = std::find(Stack.begin(), Stack.end(), OwnerX);
    return D != Stack.end() && O != Stack.end() && D > O;
  };
  EXPECT_TRUE(pumpUntil(5000, dialogAbove)) << "the owner covers its dialog on the server";
  DestroyWindow(Dialog);
  DestroyWindow(Owner);
}

// Top-level windows of this process, top of the platform's stack first.
std::vector<HWND> platformStack(std::initializer_list<HWND> Of) {
  std::vector<HWND> All, Out;
  EnumWindows(
      [](HWND W, LPARAM List) -> BOOL {
        reinterpret_cast<std::vector<HWND> *>(List)->push_back(W);
        return TRUE;
      },
      reinterpret_cast<LPARAM>(&All));
  for (HWND W : All)
    if (std::find(Of.begin(), Of.end(), W) != Of.end())
      Out.push_back(W);
  return Out;
}

// Activation leaves the platform's stacking order as it is, and the
// platform hands a click to the window on top of its order: the server
// stacks the windows the same way, so what a person sees on top is what
// takes the click, and its picture is the window's own.
TEST_F(X11DisplayTest, TheServerStacksTheWindowsAsThePlatformDoes) {
  xcb_window_t LowerX, UpperX;
  HWND Lower = show("lower", WS_OVERLAPPEDWINDOW, RECT{100, 100, 400, 300}, LowerX);
  HWND Upper = show("upper", WS_OVERLAPPEDWINDOW, RECT{200, 150, 500, 350}, UpperX);
  ASSERT_TRUE(LowerX && UpperX);
  ASSERT_EQ(platformStack({Lower, Upper}), (std::vector<HWND>{Upper, Lower}));
  EXPECT_TRUE(pumpUntil(5000, [&] { return View->above(UpperX, LowerX); }));

  SetForegroundWindow(Lower);
  ASSERT_EQ(platformStack({Lower, Upper}), (std::vector<HWND>{Upper, Lower}));
  EXPECT_TRUE(pumpUntil(5000, [&] { return View->focus() == LowerX; }));
  EXPECT_TRUE(View->above(UpperX, LowerX)) << "the activated window covers the one the platform keeps above it";
  Image Shot, Render;
  EXPECT_TRUE(showsRender(Upper, UpperX, Shot, Render));

  // A move in the platform's order alone moves it on the server.
  SetWindowPos(Lower, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
  ASSERT_EQ(platformStack({Lower, Upper}), (std::vector<HWND>{Lower, Upper}));
  EXPECT_TRUE(pumpUntil(5000, [&] { return View->above(LowerX, UpperX); }));
  DestroyWindow(Upper);
  DestroyWindow(Lower);
}

// Two activations in a row: the server's notice of the first focus comes
// after the platform has moved on to the second, and must not take the
// foreground back (which the second's notice would answer in turn).
TEST_F(X11DisplayTest, AnOldFocusNoticeOfTheServerLeavesTheForegroundAlone) {
  xcb_window_t FirstX, SecondX;
  HWND First = show("first", WS_OVERLAPPEDWINDOW, RECT{100, 100, 400, 300}, FirstX);
  HWND Second = show("second", WS_OVERLAPPEDWINDOW, RECT{500, 100, 800, 300}, SecondX);
  ASSERT_TRUE(FirstX && SecondX);
  Log = Heard{};
  SetForegroundWindow(First);
  SetForegroundWindow(Second);
  const int Activations = Log.count(WM_ACTIVATE);
  ASSERT_TRUE(pumpUntil(5000, [&] { return View->focus() == SecondX; }));
  // The server tells of events in order: once a later one arrives, the
  // focus notices before it have been handled.
  View->sendDelete(SecondX);
  ASSERT_TRUE(pumpUntil(5000, [&] { return Log.count(WM_CLOSE) == 1; }));
  EXPECT_EQ(GetForegroundWindow(), Second);
  EXPECT_EQ(Log.count(WM_ACTIVATE), Activations) << "the server's notices activated the windows again";
  DestroyWindow(Second);
  DestroyWindow(First);
}

// While the window's thread waits for the server's answer to a request
// (each present after the first does), it reads whatever events come
// before the answer into the connection's queue: those still reach their
// window at once, not when the server next says something.
TEST_F(X11DisplayTest, AnEventReadWhileAWindowWaitsForTheServerArrivesAtOnce) {
  xcb_window_t X;
  HWND W = show("busy", WS_OVERLAPPEDWINDOW, RECT{100, 100, 400, 300}, X);
  ASSERT_TRUE(X);
  for (int Round = 0; Round < 100; ++Round) {
    Log = Heard{};
    View->sendDelete(X);
    for (int Present = 0; Present < 20; ++Present) {
      InvalidateRect(W, nullptr, FALSE);
      UpdateWindow(W);
    }
    // Nothing more comes from the server now.
    ASSERT_TRUE(pumpUntil(3000, [&] { return Log.count(WM_CLOSE) == 1; })) << "round " << Round;
  }
  DestroyWindow(W);
}

// The server numbers the events by the last request it took, in 16 bits: a
// window that presented some 30000 pictures since the platform last moved
// it still follows a move on the server, which is no older than that move.
TEST_F(X11DisplayTest, AMoveOnTheServerAfterManyPresentsStillMovesTheWindow) {
  xcb_window_t X;
  HWND W = show("presenter", WS_OVERLAPPEDWINDOW, RECT{50, 50, 250, 150}, X);
  ASSERT_TRUE(X);
  MoveWindow(W, 60, 60, 200, 100, TRUE);
  ASSERT_TRUE(pumpUntil(5000, [&] { return View->geometry(X).left == 60; }));
  RECT Corner{0, 0, 4, 4};
  for (int Present = 0; Present < 24000; ++Present) {
    InvalidateRect(W, &Corner, FALSE);
    UpdateWindow(W);
  }
  ASSERT_TRUE(tavisk::testing::ui::runXTool(sharedServer()->display(),
                                            {"xdotool", "windowmove", std::to_string(X), "400", "300"}));
  RECT R{};
  EXPECT_TRUE(pumpUntil(5000, [&] {
    GetWindowRect(W, &R);
    return R.left == 400 && R.top == 300;
  })) << "the platform keeps it at (" << R.left << "," << R.top << ")";
  DestroyWindow(W);
}
