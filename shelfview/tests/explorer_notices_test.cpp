// The main view's notice coalescing: bursts give one refresh after the last
// notice, capsule changes re-read only the capsules named, our own kind of
// client is not echoed, and a starting timer recording holds the progress
// for its lead time plus five seconds.
#include "shelfview/app/explorer_notices.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

namespace shelfview::test {
namespace {

// Keeps the running timers and what was done to them.
class NoticeTimers : public ExplorerNotices::Host {
public:
  void SetTimer(UINT Id, UINT Ms) override {
    Running[Id] = Ms;
    ++Sets;
  }
  void KillTimer(UINT Id) override { Running.erase(Id); }
  void SetRecordingStart(bool On) override { RecordingStart = On; }
  DWORD CapsuleOfReservation(DWORD Reservation) override { return Reservation == 7 ? 700 : 0; }

  std::map<UINT, UINT> Running;
  int Sets = 0;
  bool RecordingStart = false;
};

class NoticeCoalescingTest : public ::testing::Test {
protected:
  NoticeTimers Timers;
  ExplorerNotices Notices{Timers};
};

TEST_F(NoticeCoalescingTest, FiftyCreatedCapsulesGiveOneRebuildAfterTheLast) {
  for (int I = 0; I < 50; ++I)
    Notices.HandleNotice(2, 1, DWORD(100 + I));
  // One timer, restarted by every notice, 500 ms after the last.
  ASSERT_EQ(Timers.Running.size(), 1u);
  EXPECT_EQ(Timers.Running.at(ExplorerNotices::RefreshTimer), 500u);
  EXPECT_EQ(Timers.Sets, 50);
  const ExplorerNotices::Work W = Notices.OnTimer(ExplorerNotices::RefreshTimer, false);
  EXPECT_TRUE(W.Rebuild);
  EXPECT_TRUE(W.Redraw);
  EXPECT_TRUE(W.Capsules.empty());
  EXPECT_TRUE(Timers.Running.empty());
  EXPECT_FALSE(Notices.AnyFlag());
  // Fired again with nothing new: nothing to do.
  const ExplorerNotices::Work Again = Notices.OnTimer(ExplorerNotices::RefreshTimer, false);
  EXPECT_FALSE(Again.Rebuild || Again.Redraw);
}

TEST_F(NoticeCoalescingTest, CapsuleChangesReReadOnlyTheCapsulesNamedInOrder) {
  struct Case {
    int Type, Code;
    DWORD Value;
    UINT Ms;          // the refresh timer afterwards, 0 for none
    DWORD Pending;    // the capsule appended, 0 for none
  } const Cases[] = {
      {0, 3, 11, 500, 11},   {0, 14, 12, 500, 12},  {2, 35, 13, 3000, 13}, {2, 19, 7, 500, 700},
      {2, 19, 8, 0, 0},      {2, 21, 14, 2000, 14}, {2, 28, 15, 2000, 15}, {0, 21, 16, 0, 0},
      {2, 29, 17, 0, 0},     {2, 15, 18, 0, 0},     {2, 20, 19, 0, 0},     {0, 1, 20, 0, 0},
  };
  for (const Case &C : Cases) {
    SCOPED_TRACE("code " + std::to_string(C.Code) + " from type " + std::to_string(C.Type));
    NoticeTimers T;
    ExplorerNotices N(T);
    N.HandleNotice(C.Type, C.Code, C.Value);
    if (C.Ms)
      EXPECT_EQ(T.Running[ExplorerNotices::RefreshTimer], C.Ms);
    else
      EXPECT_TRUE(T.Running.empty());
    EXPECT_EQ(N.Pending(), C.Pending ? std::vector<DWORD>{C.Pending} : std::vector<DWORD>{});
  }
  Notices.HandleNotice(2, 9, 41);
  Notices.HandleNotice(1, 4, 42);
  Notices.HandleNotice(2, 9, 41);
  const ExplorerNotices::Work W = Notices.OnTimer(ExplorerNotices::RefreshTimer, false);
  EXPECT_TRUE(W.ReloadReservations);
  EXPECT_EQ(W.Capsules, (std::vector<DWORD>{41, 42, 41}));
  EXPECT_FALSE(W.Rebuild);
  EXPECT_TRUE(W.Redraw);
  EXPECT_TRUE(Notices.Pending().empty());
  // With a rebuild coming the capsules are not read one by one.
  Notices.HandleNotice(2, 9, 43);
  Notices.HandleNotice(2, 2, 44);
  const ExplorerNotices::Work Rebuilt = Notices.OnTimer(ExplorerNotices::RefreshTimer, false);
  EXPECT_TRUE(Rebuilt.Capsules.empty());
  EXPECT_TRUE(Rebuilt.Rebuild);
  EXPECT_TRUE(Notices.Pending().empty());
}

TEST_F(NoticeCoalescingTest, NothingIsDoneWhileADroppedTransferRunsAndTheTimerStays) {
  Notices.HandleNotice(2, 1, 5);
  Notices.HandleNotice(2, 18, 6);
  for (UINT Id : {ExplorerNotices::RefreshTimer, ExplorerNotices::ReservationTimer}) {
    const ExplorerNotices::Work W = Notices.OnTimer(Id, true);
    EXPECT_FALSE(W.Rebuild || W.Redraw);
    EXPECT_TRUE(Timers.Running.count(Id)) << Id;
  }
  // The reservation timer does the flags' work and leaves the capsules.
  Notices.HandleNotice(2, 9, 8);
  const ExplorerNotices::Work W = Notices.OnTimer(ExplorerNotices::ReservationTimer, false);
  EXPECT_TRUE(W.Rebuild);
  EXPECT_TRUE(W.Capsules.empty());
  EXPECT_EQ(Notices.Pending(), std::vector<DWORD>{8});
  EXPECT_FALSE(Timers.Running.count(ExplorerNotices::ReservationTimer));
}

TEST_F(NoticeCoalescingTest, ARecordingStartHoldsForItsLeadTimePlusFiveSeconds) {
  Notices.HandleNotice(0, 39, 60);
  EXPECT_TRUE(Timers.RecordingStart);
  EXPECT_EQ(Timers.Running.at(ExplorerNotices::RecordingStartTimer), 65000u);
  EXPECT_FALSE(Notices.AnyFlag());
  // A lead time whose milliseconds pass 32 bits does not wrap to a short hold.
  Notices.HandleNotice(2, 39, 4294967);
  EXPECT_EQ(Timers.Running.at(ExplorerNotices::RecordingStartTimer), 0x7FFFFFFFu);
  Notices.OnTimer(ExplorerNotices::RecordingStartTimer, true);
  EXPECT_FALSE(Timers.RecordingStart);
  EXPECT_FALSE(Timers.Running.count(ExplorerNotices::RecordingStartTimer));
}

TEST_F(NoticeCoalescingTest, AServerRebuiltOrConnectedRebuildsTheIndex) {
  for (int Code : {42, 43, 44, 45})
    EXPECT_TRUE(Notices.HandleServerRebuilt(Code));
  EXPECT_FALSE(Notices.HandleServerRebuilt(46));
  const ExplorerNotices::Work W = Notices.OnTimer(ExplorerNotices::RefreshTimer, false);
  EXPECT_TRUE(W.Rebuild && W.Redraw);
}

} // namespace
} // namespace shelfview::test
