// Device contexts and drawing objects through the class library: painting
// in OnPaint, reading back through a client DC, and the colour messages.
#include "platform/mfc/dc.h"
#include "platform/mfc/mfc.h"

#include <gtest/gtest.h>

namespace {

// Paints a window through the device-context classes and reads pixels back, then sends a colour
// message by hand and checks what the handler saw and returned. PaintedWnd's handlers leave their
// arguments in its fields, which the tests read once the message has been handled. The two colours
// differ so that a pixel tells which drawing step wrote it.
const COLORREF Green = RGB(10, 200, 30);
const COLORREF Red = RGB(255, 0, 0);

class PaintedWnd : public CWnd {
public:
  int Paints = 0;
  // A member, because the brush handle returned from OnCtlColor is used after the handler has
  // ended.
  CBrush Background{RGB(1, 2, 3)};
  HDC SeenDc = nullptr;
  int SeenId = 0;
  // Starts at a value that is no CTLCOLOR kind, so a handler that never ran is noticed.
  UINT SeenKind = 99;

protected:
  afx_msg void OnPaint() {
    // Its constructor begins the paint and its destructor ends it, which validates the window;
    // otherwise WM_PAINT would keep coming.
    CPaintDC Dc(this);
    CRect Client;
    GetClientRect(&Client);
    Dc.FillSolidRect(&Client, Green);
    CPen Pen(PS_SOLID, 1, Red);
    CPen *Old = Dc.SelectObject(&Pen);
    Dc.MoveTo(0, 5);
    Dc.LineTo(20, 5);
    // Pen is destroyed before Dc, and a pen should not be deleted while selected, so the old one
    // goes back first.
    Dc.SelectObject(Old);
    ++Paints;
  }
  afx_msg HBRUSH OnCtlColor(CDC *pDC, CWnd *pWnd, UINT nCtlColor) {
    SeenDc = pDC->GetSafeHdc();
    SeenId = pWnd->GetDlgCtrlID();
    SeenKind = nCtlColor;
    pDC->SetTextColor(Red);
    return Background;
  }
  DECLARE_MESSAGE_MAP()
};

BEGIN_MESSAGE_MAP(PaintedWnd, CWnd)
  ON_WM_PAINT()
  ON_WM_CTLCOLOR()
END_MESSAGE_MAP()

TEST(DrawingTest, OnPaintDrawsThroughThePaintDCAndAClientDCReadsItBack) {
  PaintedWnd Window;
  ASSERT_TRUE(Window.CreateEx(0, nullptr, "painted", WS_POPUP | WS_VISIBLE, 0, 0, 40, 30,
                              nullptr, nullptr));
  Window.Invalidate();
  // Delivers WM_PAINT directly, so no message loop is needed.
  Window.UpdateWindow();
  EXPECT_GE(Window.Paints, 1);
  CClientDC Dc(&Window);
  ASSERT_NE(Dc.GetSafeHdc(), nullptr);
  EXPECT_EQ(Dc.GetPixel(10, 20), Green);
  // (10, 5) lies on the line from (0, 5) to (20, 5); (10, 20) is below it and keeps the fill.
  EXPECT_EQ(Dc.GetPixel(10, 5), Red);
  CSize Extent = Dc.GetTextExtent("Tuner");
  EXPECT_GT(Extent.cx, 0);
  EXPECT_GT(Extent.cy, 0);
}

TEST(DrawingTest, ColourMessagesReachOneHandlerWithTheirKind) {
  PaintedWnd Window;
  ASSERT_TRUE(Window.CreateEx(0, nullptr, "colours", WS_POPUP, 0, 0, 40, 30, nullptr, nullptr));
  CStatic Label;
  ASSERT_TRUE(Label.Create("label", WS_VISIBLE, CRect(0, 0, 30, 10), &Window, 321));
  CDC Memory;
  ASSERT_TRUE(Memory.CreateCompatibleDC(nullptr));
  const LRESULT Brush = Window.SendMessage(WM_CTLCOLORSTATIC,
                                           reinterpret_cast<WPARAM>(Memory.GetSafeHdc()),
                                           reinterpret_cast<LPARAM>(Label.m_hWnd));
  EXPECT_EQ(reinterpret_cast<HBRUSH>(Brush), static_cast<HBRUSH>(Window.Background));
  EXPECT_EQ(Window.SeenDc, Memory.GetSafeHdc());
  EXPECT_EQ(Window.SeenId, 321);
  EXPECT_EQ(Window.SeenKind, static_cast<UINT>(CTLCOLOR_STATIC));
  EXPECT_EQ(Memory.GetTextColor(), Red) << "the handler's DC is the message's";
  AfxDeleteTempObjects();
  EXPECT_NE(GetObjectType(Memory.GetSafeHdc()), 0u) << "a temporary DC never deletes its DC";
}

} // namespace
