// CSliderCtrl, CSpinButtonCtrl and CProgressCtrl: the calls reach their
// controls, and out-of-range values are clamped as the controls do.
#include "platform/mfc/mfc.h"
#include "platform/mfc/range_controls.h"

#include <gtest/gtest.h>

namespace {

class RangeControlsTest : public ::testing::Test {
protected:
  // Parent of the controls under test. They are locals of the test body, so they are gone before
  // TearDown destroys this window.
  CWnd Owner;
  void SetUp() override {
    // A fatal failure in SetUp makes the framework skip the test body, so no control is created
    // without a parent.
    ASSERT_TRUE(Owner.CreateEx(0, nullptr, "owner", WS_OVERLAPPEDWINDOW, 0, 0, 300, 200, nullptr, nullptr));
  }
  void TearDown() override { Owner.DestroyWindow(); }
};

TEST_F(RangeControlsTest, SliderKeepsItsPositionInRange) {
  CSliderCtrl Slider;
  ASSERT_TRUE(Slider.Create(WS_CHILD | WS_VISIBLE | TBS_HORZ, CRect(0, 0, 200, 30), &Owner, 10));
  // A negative lower bound shows that positions are signed: below, 50 is pulled back to 20 and -9
  // up to -5.
  Slider.SetRange(-5, 20);
  int Min = 0, Max = 0;
  Slider.GetRange(Min, Max);
  EXPECT_EQ(Min, -5);
  EXPECT_EQ(Max, 20);
  Slider.SetPos(50);
  EXPECT_EQ(Slider.GetPos(), 20);
  Slider.SetPos(-9);
  EXPECT_EQ(Slider.GetPos(), -5);
  Slider.SetPageSize(4);
  EXPECT_EQ(Slider.GetPageSize(), 4);
}

TEST_F(RangeControlsTest, SpinButtonWritesAndReadsItsBuddy) {
  CEdit Buddy;
  ASSERT_TRUE(Buddy.Create(WS_CHILD | WS_VISIBLE, CRect(0, 0, 80, 20), &Owner, 11));
  CSpinButtonCtrl Spin;
  // UDS_SETBUDDYINT makes the control write its position into the buddy as text.
  ASSERT_TRUE(Spin.Create(WS_CHILD | WS_VISIBLE | UDS_SETBUDDYINT, CRect(80, 0, 96, 20), &Owner, 12));
  Spin.SetBuddy(&Buddy);
  EXPECT_EQ(Spin.GetBuddy(), &Buddy);
  Spin.SetRange32(0, 100);
  Spin.SetPos32(250);
  EXPECT_EQ(Spin.GetPos32(), 100) << "clamped";
  CString Text;
  Buddy.GetWindowText(Text);
  EXPECT_EQ(Text, "100");
  // Changes the text without telling the spin button: the position is read from the buddy, not
  // from a stored value.
  Buddy.SetWindowText("42");
  // Starts as TRUE so that the FALSE below proves the call wrote it.
  BOOL Error = TRUE;
  EXPECT_EQ(Spin.GetPos32(&Error), 42);
  EXPECT_FALSE(Error);
  Buddy.SetWindowText("many");
  Spin.GetPos32(&Error);
  EXPECT_TRUE(Error) << "the buddy holds no number";
}

TEST_F(RangeControlsTest, ProgressStepsAndReportsThePreviousPosition) {
  CProgressCtrl Progress;
  ASSERT_TRUE(Progress.Create(WS_CHILD | WS_VISIBLE, CRect(0, 0, 200, 16), &Owner, 13));
  Progress.SetRange32(0, 50);
  // Moving calls return the position before the move: 10 is set over 0, the step of 15 goes from
  // 10 to 25, and the offset of 5 goes from 25 to 30.
  EXPECT_EQ(Progress.SetPos(10), 0);
  Progress.SetStep(15);
  EXPECT_EQ(Progress.StepIt(), 10);
  EXPECT_EQ(Progress.OffsetPos(5), 25);
  EXPECT_EQ(Progress.GetPos(), 30);
  Progress.SetPos(999);
  EXPECT_EQ(Progress.GetPos(), 50);
  int Low = -1, High = -1;
  Progress.GetRange(Low, High);
  EXPECT_EQ(Low, 0);
  EXPECT_EQ(High, 50);
}

} // namespace
