// The advise machinery every reference clock shares, on a clock whose time
// the test sets: one-shot advises fire once their time is reached and not
// before, periodic ones once a period (once only for periods that passed
// unseen), cancelled ones never, and the time never goes back.
#include "platform/dshow/base/advise_clock.h"
#include "platform/kernel/kernel.h"

#include <atomic>
#include <gtest/gtest.h>

namespace tavisk::dshow::test {
namespace {

class SetClock final : public CAdviseClock {
public:
  ~SetClock() override { stopServing(); }
  STDMETHODIMP QueryInterface(REFIID, void **) override { return E_NOINTERFACE; }
  STDMETHODIMP_(ULONG) AddRef() override { return 1; }
  STDMETHODIMP_(ULONG) Release() override { return 1; }
  // Moves the time source to Time, as a steered clock moves.
  void set(REFERENCE_TIME Time) {
    Now = Time;
    timeChanged();
  }

private:
  REFERENCE_TIME sourceTime() const override { return Now.load(); }
  std::atomic<REFERENCE_TIME> Now{1};
};

// A handle closed with the test.
struct Handle {
  HANDLE H;
  ~Handle() { CloseHandle(H); }
  // Signalled within a bound that only a hung serving thread exceeds.
  bool comes() const { return WaitForSingleObject(H, 10000) == WAIT_OBJECT_0; }
  bool set() const { return WaitForSingleObject(H, 0) == WAIT_OBJECT_0; }
};

TEST(AdviseClock, OneShotAdvisesFireAtTheirTimeAndCancelledOnesNever) {
  SetClock Clock;
  Handle Early{CreateEvent(nullptr, TRUE, FALSE, nullptr)}, Late{CreateEvent(nullptr, TRUE, FALSE, nullptr)},
      Cancelled{CreateEvent(nullptr, TRUE, FALSE, nullptr)};
  DWORD_PTR EarlyCookie = 0, LateCookie = 0, CancelledCookie = 0;
  ASSERT_EQ(Clock.AdviseTime(40, 10, Early.H, &EarlyCookie), S_OK); // due at 50
  ASSERT_EQ(Clock.AdviseTime(0, 100, Late.H, &LateCookie), S_OK);
  ASSERT_EQ(Clock.AdviseTime(0, 70, Cancelled.H, &CancelledCookie), S_OK);
  EXPECT_NE(EarlyCookie, LateCookie);
  EXPECT_EQ(Clock.Unadvise(CancelledCookie), S_OK);
  EXPECT_EQ(Clock.Unadvise(CancelledCookie), S_FALSE) << "a cookie is cancelled once";

  // The pass that fires the early one at 60 sees the late one not due.
  Clock.set(60);
  ASSERT_TRUE(Early.comes());
  EXPECT_FALSE(Late.set());
  EXPECT_EQ(Clock.Unadvise(EarlyCookie), S_FALSE) << "a fired advise is gone";

  Clock.set(100);
  ASSERT_TRUE(Late.comes());
  EXPECT_FALSE(Cancelled.set());
}

TEST(AdviseClock, PeriodicAdvisesReleaseOncePerPeriodAndSkipPeriodsMissed) {
  SetClock Clock;
  Handle Ticks{CreateSemaphore(nullptr, 0, 100, nullptr)};
  DWORD_PTR Cookie = 0;
  ASSERT_EQ(Clock.AdvisePeriodic(100, 10, Ticks.H, &Cookie), S_OK);
  Clock.set(100);
  ASSERT_TRUE(Ticks.comes());
  // Three periods pass unseen: one release, the next at 140.
  Clock.set(135);
  ASSERT_TRUE(Ticks.comes());
  EXPECT_FALSE(Ticks.set());
  Clock.set(140);
  ASSERT_TRUE(Ticks.comes());
  EXPECT_EQ(Clock.Unadvise(Cookie), S_OK);
  Clock.set(200);
  // Another advise's firing shows the clock has served the time 200.
  Handle Marker{CreateEvent(nullptr, TRUE, FALSE, nullptr)};
  DWORD_PTR MarkerCookie = 0;
  ASSERT_EQ(Clock.AdviseTime(0, 200, Marker.H, &MarkerCookie), S_OK);
  ASSERT_TRUE(Marker.comes());
  EXPECT_FALSE(Ticks.set()) << "released after Unadvise";
}

TEST(AdviseClock, TheTimeNeverGoesBackAndArgumentsAreChecked) {
  SetClock Clock;
  REFERENCE_TIME Time = 0;
  Clock.set(500);
  EXPECT_EQ(Clock.GetTime(&Time), S_OK);
  EXPECT_EQ(Time, 500);
  EXPECT_EQ(Clock.GetTime(&Time), S_FALSE) << "the time did not move";
  Clock.set(300);
  EXPECT_EQ(Clock.GetTime(&Time), S_FALSE);
  EXPECT_EQ(Time, 500);
  Clock.set(501);
  EXPECT_EQ(Clock.GetTime(&Time), S_OK);
  EXPECT_EQ(Time, 501);

  Handle Event{CreateEvent(nullptr, TRUE, FALSE, nullptr)};
  DWORD_PTR Cookie = 0;
  EXPECT_EQ(Clock.GetTime(nullptr), E_POINTER);
  EXPECT_EQ(Clock.AdviseTime(0, 10, nullptr, &Cookie), E_POINTER);
  EXPECT_EQ(Clock.AdviseTime(0, 10, Event.H, nullptr), E_POINTER);
  EXPECT_EQ(Clock.AdviseTime(100, -1, Event.H, &Cookie), E_INVALIDARG);
  EXPECT_EQ(Clock.AdviseTime(-10, 10, Event.H, &Cookie), E_INVALIDARG);
  EXPECT_EQ(Clock.AdvisePeriodic(0, 10, nullptr, &Cookie), E_POINTER);
  EXPECT_EQ(Clock.AdvisePeriodic(-1, 10, Event.H, &Cookie), E_INVALIDARG);
  EXPECT_EQ(Clock.AdvisePeriodic(0, 0, Event.H, &Cookie), E_INVALIDARG);
}

// A clock goes away with advises pending and its thread serving them.
TEST(AdviseClock, AClockWithPendingAdvisesEnds) {
  Handle Event{CreateEvent(nullptr, TRUE, FALSE, nullptr)}, Ticks{CreateSemaphore(nullptr, 0, 100, nullptr)};
  {
    SetClock Clock;
    DWORD_PTR A = 0, B = 0;
    ASSERT_EQ(Clock.AdviseTime(0, 1000000, Event.H, &A), S_OK);
    ASSERT_EQ(Clock.AdvisePeriodic(10, 10, Ticks.H, &B), S_OK);
    Clock.set(10);
    ASSERT_TRUE(Ticks.comes());
  }
  EXPECT_FALSE(Event.set());
}

} // namespace
} // namespace tavisk::dshow::test
