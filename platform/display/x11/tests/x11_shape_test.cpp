// A layered window on a server without a 32-bit visual (no compositor's
// ARGB visual: Xvfb without the Composite extension): what it paints in its
// colour key is cut out of the X window's shape, so the desktop behind it
// shows there and takes the clicks.
#include "platform/display/x11/testing/shared_server.h"
#include "platform/gdi/gdi.h"
#include "platform/kernel/testing/temp_root.h"
#include "platform/user/display.h"
#include "platform/user/user.h"
#include "tools/testing/pump.h"

#include <cstdlib>
#include <cstring>
#include <gtest/gtest.h>
#include <string>
#include <vector>
#include <xcb/shape.h>
#include <xcb/xcb.h>

namespace {

using tavisk::testing::pumpUntil;
using tavisk::testing::ui::sharedServer;

const std::string &Root = tavisk::kernel::test::programTempRoot("tavisk-x11-shape");

const bool Shared = tavisk::testing::ui::shareServer(800, 600, {"-extension", "Composite"});

constexpr COLORREF Key = RGB(255, 0, 255);
constexpr RECT Solid{20, 30, 120, 90}; // painted; the rest is the key

LRESULT CALLBACK keyedProc(HWND W, UINT Message, WPARAM Wp, LPARAM Lp) {
  if (Message != WM_PAINT)
    return DefWindowProc(W, Message, Wp, Lp);
  PAINTSTRUCT Ps;
  HDC Dc = BeginPaint(W, &Ps);
  RECT All;
  GetClientRect(W, &All);
  HBRUSH Keyed = CreateSolidBrush(Key), Blue = CreateSolidBrush(RGB(40, 90, 160));
  FillRect(Dc, &All, Keyed);
  FillRect(Dc, &Solid, Blue);
  DeleteObject(Keyed);
  DeleteObject(Blue);
  EndPaint(W, &Ps);
  return 0;
}

// The X window titled Title among the root's children, or 0.
xcb_window_t findTitled(xcb_connection_t *C, const std::string &Title) {
  const xcb_window_t RootWindow = xcb_setup_roots_iterator(xcb_get_setup(C)).data->root;
  auto *Tree = xcb_query_tree_reply(C, xcb_query_tree(C, RootWindow), nullptr);
  if (!Tree)
    return 0;
  xcb_window_t Found = 0;
  const xcb_window_t *Kids = xcb_query_tree_children(Tree);
  for (int I = 0; I < xcb_query_tree_children_length(Tree) && !Found; ++I) {
    auto *Name = xcb_get_property_reply(
        C, xcb_get_property(C, 0, Kids[I], XCB_ATOM_WM_NAME, XCB_GET_PROPERTY_TYPE_ANY, 0, 256), nullptr);
    if (Name && std::string(static_cast<const char *>(xcb_get_property_value(Name)),
                            static_cast<size_t>(xcb_get_property_value_length(Name))) == Title)
      Found = Kids[I];
    std::free(Name);
  }
  std::free(Tree);
  return Found;
}

// The window's bounding shape, as rectangles.
std::vector<xcb_rectangle_t> boundingShape(xcb_connection_t *C, xcb_window_t W) {
  auto *R = xcb_shape_get_rectangles_reply(C, xcb_shape_get_rectangles(C, W, XCB_SHAPE_SK_BOUNDING), nullptr);
  if (!R)
    return {};
  const xcb_rectangle_t *Rects = xcb_shape_get_rectangles_rectangles(R);
  std::vector<xcb_rectangle_t> Out(Rects, Rects + xcb_shape_get_rectangles_rectangles_length(R));
  std::free(R);
  return Out;
}

TEST(X11ShapeTest, TheColourKeyIsCutOutWhereTheServerHasNoArgbVisual) {
  if (!sharedServer())
    GTEST_SKIP() << "Xvfb is not installed or would not start: nothing to show windows on";
  xcb_connection_t *C = xcb_connect(sharedServer()->display().c_str(), nullptr);
  ASSERT_FALSE(xcb_connection_has_error(C));
  // The server really has no 32-bit visual.
  for (xcb_depth_iterator_t D = xcb_screen_allowed_depths_iterator(xcb_setup_roots_iterator(xcb_get_setup(C)).data);
       D.rem; xcb_depth_next(&D))
    if (D.data->depth == 32) {
      ASSERT_EQ(xcb_depth_visuals_length(D.data), 0) << "this server has a 32-bit visual";
    }

  WNDCLASS Class{};
  Class.lpfnWndProc = keyedProc;
  Class.lpszClassName = "X11ShapeTestWindow";
  ASSERT_NE(RegisterClass(&Class), 0);
  HWND W = CreateWindowEx(WS_EX_LAYERED, Class.lpszClassName, "keyed", WS_POPUP, 100, 100, 200, 150, nullptr,
                          nullptr, nullptr, nullptr);
  ASSERT_TRUE(W);
  ASSERT_TRUE(SetLayeredWindowAttributes(W, Key, 255, LWA_COLORKEY));
  ShowWindow(W, SW_SHOW);
  UpdateWindow(W);
  xcb_window_t X = 0;
  ASSERT_TRUE(pumpUntil(5000, [&] { return (X = findTitled(C, "keyed")) != 0; }));

  // Only the painted rectangle is left of the window.
  std::vector<xcb_rectangle_t> Shape;
  EXPECT_TRUE(pumpUntil(5000, [&] {
    Shape = boundingShape(C, X);
    return Shape.size() == 1;
  })) << Shape.size() << " rectangles";
  ASSERT_FALSE(Shape.empty());
  EXPECT_EQ(Shape[0].x, Solid.left);
  EXPECT_EQ(Shape[0].y, Solid.top);
  EXPECT_EQ(Shape[0].width, Solid.right - Solid.left);
  EXPECT_EQ(Shape[0].height, Solid.bottom - Solid.top);

  // Without the key the whole window shows again.
  ASSERT_TRUE(SetLayeredWindowAttributes(W, 0, 200, LWA_ALPHA));
  InvalidateRect(W, nullptr, TRUE);
  UpdateWindow(W);
  EXPECT_TRUE(pumpUntil(5000, [&] {
    Shape = boundingShape(C, X);
    return Shape.size() == 1 && Shape[0].width == 200 && Shape[0].height == 150;
  }));
  DestroyWindow(W);
  xcb_disconnect(C);
}

} // namespace
