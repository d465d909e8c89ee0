// Mutexes, events, semaphores, timers and the waits on them, within one
// process (the cross-process cases are in process_test.cpp).
#include "platform/kernel/internal/clock.h"
#include "platform/kernel/internal/shared_table.h"
#include "platform/kernel/internal/wait.h"
#include "platform/kernel/kernel.h"
#include "support/temp_root.h"

#include <atomic>
#include <chrono>
#include <functional>
#include <future>
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <thread>
#include <vector>

using namespace tavisk::kernel;
using tavisk::kernel::test::TempRoot;

namespace {

class SyncTest : public ::testing::Test {
protected:
  // GoogleTest builds a new fixture object for each test, so each body runs between the
  // construction and destruction of its own Root.
  TempRoot Root;
};

// Milliseconds a callable took.
int64_t elapsedMs(const std::function<void()> &Fn) {
  // This is the host's steady clock, not the kernel's, so the result stays real time even while a
  // test stops or speeds up the monotonic clock. Fractions are dropped: 50.9 ms count as 50.
  auto Start = std::chrono::steady_clock::now();
  Fn();
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() -
                                                               Start)
      .count();
}

// Gives create calls with different parameters one shape that takes just the name, so a single
// test body can run over them. Label also becomes part of the object's name, which keeps the kinds
// from clashing with each other.
struct NamedKind {
  const char *Label;
  std::function<HANDLE(const char *)> Create;
};

const NamedKind NamedKinds[] = {
    {"mutex", [](const char *N) { return CreateMutex(nullptr, FALSE, N); }},
    {"event", [](const char *N) { return CreateEvent(nullptr, TRUE, FALSE, N); }},
    {"semaphore", [](const char *N) { return CreateSemaphore(nullptr, 0, 5, N); }},
    {"timer", [](const char *N) { return CreateWaitableTimer(nullptr, TRUE, N); }},
    {"mapping",
     [](const char *N) {
       // INVALID_HANDLE_VALUE asks for a mapping with no file behind it, so the size has to be
       // given: high part 0, low part 4096 bytes.
       return CreateFileMapping(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, 4096, N);
     }},
};

} // namespace

// Follows one name through its life for each kind: created, found again under its other spellings,
// refused to another kind, and free once the last handle is closed.
TEST_F(SyncTest, SecondCreateOfANameReportsAlreadyExistsAndSharesTheObject) {
  for (const NamedKind &Kind : NamedKinds) {
    SCOPED_TRACE(Kind.Label);
    std::string Name = std::string("Global\\obj-") + Kind.Label;
    // A stale value that is not success shows that a create of a new name resets the last error
    // itself, and does not just leave it alone.
    SetLastError(12345);
    HANDLE First = Kind.Create(Name.c_str());
    ASSERT_NE(First, nullptr);
    EXPECT_EQ(GetLastError(), ERROR_SUCCESS);
    // "Local\" and the bare name reach the same object.
    for (std::string Again : {std::string("Local\\obj-") + Kind.Label, std::string("obj-") + Kind.Label}) {
      HANDLE Second = Kind.Create(Again.c_str());
      ASSERT_NE(Second, nullptr);
      EXPECT_EQ(GetLastError(), ERROR_ALREADY_EXISTS);
      // Each create hands out a handle of its own, so closing Second leaves First open and the
      // object alive for the next spelling.
      EXPECT_NE(Second, First);
      EXPECT_TRUE(CloseHandle(Second));
    }
    // Another kind of object cannot take the name.
    SetLastError(0);
    HANDLE Clash = CreateEvent(nullptr, FALSE, FALSE, Name.c_str());
    if (std::string(Kind.Label) != "event") {
      EXPECT_EQ(Clash, nullptr);
      EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
    } else {
      // In the event row the clash is no clash: the call opens the existing event, although it
      // asks for auto-reset and the first was manual-reset. This handle has to be closed as well,
      // or the name would still exist when Fresh is made.
      CloseHandle(Clash);
    }
    EXPECT_TRUE(CloseHandle(First));
    // Every handle closed: the name is new again.
    HANDLE Fresh = Kind.Create(Name.c_str());
    ASSERT_NE(Fresh, nullptr);
    EXPECT_EQ(GetLastError(), ERROR_SUCCESS);
    CloseHandle(Fresh);
  }
}

TEST_F(SyncTest, OpenFindsOnlyExistingObjectsOfItsKind) {
  SetLastError(0);
  EXPECT_EQ(OpenMutex(SYNCHRONIZE, FALSE, "missing"), nullptr);
  EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);
  EXPECT_EQ(OpenEvent(SYNCHRONIZE, FALSE, "missing"), nullptr);
  EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);

  HANDLE Event = CreateEvent(nullptr, TRUE, FALSE, "Local\\flag");
  ASSERT_NE(Event, nullptr);
  // "Local\" and "Global\" meet here because the process is in session 0. In another session this
  // open would not find the event.
  HANDLE Opened = OpenEvent(EVENT_ALL_ACCESS, FALSE, "Global\\flag");
  ASSERT_NE(Opened, nullptr);
  // A name held by another kind gives ERROR_INVALID_HANDLE, where a name that nobody holds gives
  // ERROR_FILE_NOT_FOUND. Callers can tell the two apart.
  EXPECT_EQ(OpenMutex(SYNCHRONIZE, FALSE, "flag"), nullptr);
  EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
  // The opened handle reaches the same state.
  EXPECT_TRUE(SetEvent(Opened));
  EXPECT_EQ(WaitForSingleObject(Event, 0), WAIT_OBJECT_0);
  // Names are case-sensitive.
  EXPECT_EQ(OpenEvent(SYNCHRONIZE, FALSE, "FLAG"), nullptr);
  CloseHandle(Opened);
  CloseHandle(Event);
}

TEST_F(SyncTest, MutexIsRecursiveAndOwnedByItsThread) {
  // TRUE makes the creating thread the owner at once. The wait that follows therefore raises the
  // count from 1 to 2, and two releases are needed.
  HANDLE Mutex = CreateMutex(nullptr, TRUE, nullptr);
  ASSERT_NE(Mutex, nullptr);
  EXPECT_EQ(WaitForSingleObject(Mutex, 0), WAIT_OBJECT_0); // second level

  // The check needs a second thread, since a wait by the owner would succeed and add another
  // level.
  std::thread([&] {
    EXPECT_EQ(WaitForSingleObject(Mutex, 30), static_cast<DWORD>(WAIT_TIMEOUT));
    EXPECT_FALSE(ReleaseMutex(Mutex));
    EXPECT_EQ(GetLastError(), ERROR_NOT_OWNER);
  }).join();

  // The count falls from 2 to 1, so the other thread must still time out. The next release brings
  // it to 0, and the one after that is refused because nobody owns the mutex.
  EXPECT_TRUE(ReleaseMutex(Mutex));
  std::thread([&] { EXPECT_EQ(WaitForSingleObject(Mutex, 30), static_cast<DWORD>(WAIT_TIMEOUT)); })
      .join();
  EXPECT_TRUE(ReleaseMutex(Mutex));
  EXPECT_FALSE(ReleaseMutex(Mutex));
  EXPECT_EQ(GetLastError(), ERROR_NOT_OWNER);

  std::thread([&] {
    EXPECT_EQ(WaitForSingleObject(Mutex, 1000), WAIT_OBJECT_0);
    // The thread releases before it returns; ending while it owned the mutex would leave it
    // abandoned.
    EXPECT_TRUE(ReleaseMutex(Mutex));
  }).join();
  CloseHandle(Mutex);
}

TEST_F(SyncTest, MutexOfAThreadThatEndedIsAbandonedOnce) {
  HANDLE Mutex = CreateMutex(nullptr, FALSE, "Local\\abandoned-in-process");
  // The thread takes the mutex and returns without releasing it, which is what abandons it. join()
  // makes sure that it has ended before the wait below.
  std::thread([&] { EXPECT_EQ(WaitForSingleObject(Mutex, 0), WAIT_OBJECT_0); }).join();
  HANDLE Event = CreateEvent(nullptr, TRUE, FALSE, nullptr);
  HANDLE Both[2] = {Event, Mutex};
  // The event at index 0 is not set, so the mutex at index 1 must end the wait. The result carries
  // both facts, the abandonment and the index, and the wait still grants ownership.
  EXPECT_EQ(WaitForMultipleObjects(2, Both, FALSE, 2000), WAIT_ABANDONED_0 + 1);
  CloseHandle(Event);
  // The caller owns it now, normally.
  EXPECT_EQ(WaitForSingleObject(Mutex, 0), WAIT_OBJECT_0);
  // There are two levels to undo: one from the wait that reported the abandonment and one from the
  // wait just above.
  EXPECT_TRUE(ReleaseMutex(Mutex));
  EXPECT_TRUE(ReleaseMutex(Mutex));
  CloseHandle(Mutex);
}

TEST_F(SyncTest, AutoResetEventReleasesOneWaitManualResetEventReleasesAll) {
  // FALSE selects auto-reset and TRUE starts the event set, so the first wait succeeds without a
  // SetEvent and resets it for the second.
  HANDLE Auto = CreateEvent(nullptr, FALSE, TRUE, nullptr);
  EXPECT_EQ(WaitForSingleObject(Auto, 0), WAIT_OBJECT_0);
  EXPECT_EQ(WaitForSingleObject(Auto, 0), static_cast<DWORD>(WAIT_TIMEOUT));
  EXPECT_TRUE(SetEvent(Auto));
  EXPECT_TRUE(SetEvent(Auto)); // setting twice still releases once
  EXPECT_EQ(WaitForSingleObject(Auto, 0), WAIT_OBJECT_0);
  EXPECT_EQ(WaitForSingleObject(Auto, 0), static_cast<DWORD>(WAIT_TIMEOUT));

  HANDLE Manual = CreateEvent(nullptr, TRUE, FALSE, nullptr);
  std::atomic<int> Released{0};
  std::vector<std::thread> Waiters;
  for (int I = 0; I < 3; ++I)
    Waiters.emplace_back([&] {
      if (WaitForSingleObject(Manual, 10000) == WAIT_OBJECT_0)
        ++Released;
    });
  // It does not matter whether the waiters are already waiting here. A manual-reset event stays
  // set, so a thread that arrives late passes too and the count reaches 3 either way.
  EXPECT_TRUE(SetEvent(Manual));
  for (std::thread &T : Waiters)
    T.join();
  EXPECT_EQ(Released.load(), 3);
  EXPECT_EQ(WaitForSingleObject(Manual, 0), WAIT_OBJECT_0);
  EXPECT_TRUE(ResetEvent(Manual));
  EXPECT_EQ(WaitForSingleObject(Manual, 0), static_cast<DWORD>(WAIT_TIMEOUT));
  CloseHandle(Auto);
  CloseHandle(Manual);
}

TEST_F(SyncTest, PulseEventReleasesWaitersAndLeavesTheEventReset) {
  HANDLE Manual = CreateEvent(nullptr, TRUE, FALSE, nullptr);
  // Nobody waiting: the pulse is lost.
  EXPECT_TRUE(PulseEvent(Manual));
  EXPECT_EQ(WaitForSingleObject(Manual, 0), static_cast<DWORD>(WAIT_TIMEOUT));

  std::atomic<bool> Done{false};
  // Result can be a plain variable because this thread reads it only after join(). Done is read
  // while the waiter still runs, so it is atomic.
  DWORD Result = WAIT_FAILED;
  std::thread Waiter([&] {
    // The time-out is finite so that join() returns even if no pulse ever releases the waiter; the
    // check on Result then fails instead of the test hanging.
    Result = WaitForSingleObject(Manual, 20000);
    Done = true;
  });
  // Pulse until the waiter, once inside its wait, is released by one.
  for (int I = 0; I < 1000 && !Done; ++I) {
    EXPECT_TRUE(PulseEvent(Manual));
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  Waiter.join();
  EXPECT_EQ(Result, WAIT_OBJECT_0);
  EXPECT_EQ(WaitForSingleObject(Manual, 0), static_cast<DWORD>(WAIT_TIMEOUT));
  CloseHandle(Manual);

  HANDLE Auto = CreateEvent(nullptr, FALSE, FALSE, nullptr);
  // A pulse with no waiter is not stored in an auto-reset event either, whereas SetEvent would
  // leave it set until a wait took it.
  EXPECT_TRUE(PulseEvent(Auto));
  EXPECT_EQ(WaitForSingleObject(Auto, 0), static_cast<DWORD>(WAIT_TIMEOUT));
  CloseHandle(Auto);
}

TEST_F(SyncTest, SemaphoreCountsAndRefusesToPassItsMaximum) {
  struct Bad {
    LONG Initial, Max;
  };
  // The rows break the rule 0 <= Initial <= Max with Max above 0 in turn: a negative start, a
  // start above the maximum, a zero maximum and a negative one.
  for (Bad B : {Bad{-1, 3}, Bad{4, 3}, Bad{0, 0}, Bad{0, -2}}) {
    SetLastError(0);
    EXPECT_EQ(CreateSemaphore(nullptr, B.Initial, B.Max, nullptr), nullptr);
    EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
  }
  HANDLE Sem = CreateSemaphore(nullptr, 1, 3, nullptr);
  LONG Previous = -1;
  // Previous receives the count from before the release, 1. Adding 2 brings it to 3, exactly the
  // maximum.
  EXPECT_TRUE(ReleaseSemaphore(Sem, 2, &Previous));
  EXPECT_EQ(Previous, 1);
  // 3 + 1 would pass the maximum, so the release fails and adds nothing. The three waits below
  // succeed and the fourth times out, which shows that the count stayed at 3.
  EXPECT_FALSE(ReleaseSemaphore(Sem, 1, &Previous));
  EXPECT_EQ(GetLastError(), ERROR_TOO_MANY_POSTS);
  EXPECT_FALSE(ReleaseSemaphore(Sem, 0, nullptr));
  EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
  for (int I = 0; I < 3; ++I)
    EXPECT_EQ(WaitForSingleObject(Sem, 0), WAIT_OBJECT_0);
  EXPECT_EQ(WaitForSingleObject(Sem, 0), static_cast<DWORD>(WAIT_TIMEOUT));
  EXPECT_TRUE(ReleaseSemaphore(Sem, 1, &Previous));
  EXPECT_EQ(Previous, 0);
  CloseHandle(Sem);
}

TEST_F(SyncTest, WaitForMultipleObjectsAnyTakesTheLowestSignalledIndex) {
  HANDLE Events[3];
  for (HANDLE &E : Events)
    E = CreateEvent(nullptr, FALSE, FALSE, nullptr);
  // The events are set in reverse order, so getting index 1 first shows that the place in the
  // array decides and not the order of setting.
  SetEvent(Events[2]);
  SetEvent(Events[1]);
  EXPECT_EQ(WaitForMultipleObjects(3, Events, FALSE, 0), WAIT_OBJECT_0 + 1);
  // The wait before reset only the event it reported. Index 2 was still set and is found now, and
  // the third wait finds nothing.
  EXPECT_EQ(WaitForMultipleObjects(3, Events, FALSE, 0), WAIT_OBJECT_0 + 2);
  EXPECT_EQ(WaitForMultipleObjects(3, Events, FALSE, 0), static_cast<DWORD>(WAIT_TIMEOUT));
  for (HANDLE E : Events)
    CloseHandle(E);
}

TEST_F(SyncTest, WaitForMultipleObjectsAllTakesNothingUntilEverythingIsSignalled) {
  HANDLE Sem = CreateSemaphore(nullptr, 1, 1, nullptr);
  HANDLE Event = CreateEvent(nullptr, FALSE, FALSE, nullptr);
  HANDLE Both[2] = {Sem, Event};
  EXPECT_EQ(WaitForMultipleObjects(2, Both, TRUE, 20), static_cast<DWORD>(WAIT_TIMEOUT));
  // The semaphore was not taken by the wait that failed.
  LONG Previous = -1;
  // The count is still 1 of at most 1, so one more must be refused. Had the timed-out wait taken
  // the semaphore, this release would succeed.
  EXPECT_FALSE(ReleaseSemaphore(Sem, 1, &Previous));
  std::thread Setter([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    SetEvent(Event);
  });
  // The setter is 50 ms behind, so this wait normally begins with only the semaphore signalled and
  // completes once the event joins it.
  EXPECT_EQ(WaitForMultipleObjects(2, Both, TRUE, 10000), WAIT_OBJECT_0);
  Setter.join();
  // Success with a previous count of 0 shows that the completed wait took the semaphore. The
  // time-out that follows shows that it reset the event as well.
  EXPECT_TRUE(ReleaseSemaphore(Sem, 1, &Previous));
  EXPECT_EQ(Previous, 0);
  EXPECT_EQ(WaitForSingleObject(Event, 0), static_cast<DWORD>(WAIT_TIMEOUT));
  CloseHandle(Sem);
  CloseHandle(Event);
}

TEST_F(SyncTest, WaitRefusesBadArguments) {
  // The event is signalled from the start, so a valid wait on it would succeed at once. The
  // failures below therefore come from the arguments and not from the event's state.
  HANDLE Event = CreateEvent(nullptr, TRUE, TRUE, nullptr);
  HANDLE Twice[2] = {Event, Event};
  EXPECT_EQ(WaitForMultipleObjects(2, Twice, TRUE, 0), WAIT_FAILED);
  EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
  EXPECT_EQ(WaitForMultipleObjects(0, Twice, FALSE, 0), WAIT_FAILED);
  EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
  // One entry more than a wait accepts. The array really has that length, so the call has valid
  // memory to read even if it looks at the entries.
  HANDLE Many[MAXIMUM_WAIT_OBJECTS + 1];
  for (HANDLE &H : Many)
    H = Event;
  EXPECT_EQ(WaitForMultipleObjects(MAXIMUM_WAIT_OBJECTS + 1, Many, FALSE, 0), WAIT_FAILED);
  EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
  EXPECT_EQ(WaitForSingleObject(reinterpret_cast<HANDLE>(0x7777770), 0), WAIT_FAILED);
  EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
  // A mapping is not waitable.
  HANDLE Map = CreateFileMapping(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, 10, nullptr);
  EXPECT_EQ(WaitForSingleObject(Map, 0), WAIT_FAILED);
  EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
  CloseHandle(Map);
  EXPECT_TRUE(CloseHandle(Event));
  // Nothing is created between the two closes, so the handle value cannot have been given to a new
  // object in the meantime.
  EXPECT_FALSE(CloseHandle(Event));
  EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
}

TEST_F(SyncTest, WaitsTimeOutOnTime) {
  HANDLE Event = CreateEvent(nullptr, TRUE, FALSE, nullptr);
  for (DWORD Timeout : {0u, 50u, 300u}) {
    SCOPED_TRACE(Timeout);
    DWORD Result = 0;
    int64_t Ms = elapsedMs([&] { Result = WaitForSingleObject(Event, Timeout); });
    EXPECT_EQ(Result, static_cast<DWORD>(WAIT_TIMEOUT));
    // A wait may not end early, so the lower bound is exact, while the upper one leaves 2 s for a
    // busy machine. For a time-out of 50 the accepted range is 50 to 2049 ms.
    EXPECT_GE(Ms, static_cast<int64_t>(Timeout));
    EXPECT_LT(Ms, static_cast<int64_t>(Timeout) + 2000);
  }
  CloseHandle(Event);
}

TEST_F(SyncTest, WaitableTimersComeDueRelativeAbsoluteAndPeriodic) {
  HANDLE Manual = CreateWaitableTimer(nullptr, TRUE, nullptr);
  EXPECT_EQ(WaitForSingleObject(Manual, 0), static_cast<DWORD>(WAIT_TIMEOUT)); // never set
  LARGE_INTEGER Due;
  // Due times count units of 100 ns, 10000 to the millisecond, and a negative one is relative to
  // the moment of setting.
  Due.QuadPart = -100 * 10000; // 100 ms from now
  ASSERT_TRUE(SetWaitableTimer(Manual, &Due, 0, nullptr, nullptr, FALSE));
  EXPECT_EQ(WaitForSingleObject(Manual, 0), static_cast<DWORD>(WAIT_TIMEOUT));
  int64_t Ms = elapsedMs([&] { EXPECT_EQ(WaitForSingleObject(Manual, 5000), WAIT_OBJECT_0); });
  // The measurement begins a little after the timer was set, so slightly less than the full 100 ms
  // may be seen.
  EXPECT_GE(Ms, 90);
  EXPECT_EQ(WaitForSingleObject(Manual, 0), WAIT_OBJECT_0); // manual: stays signalled

  // Absolute: 150 ms after now on the wall clock.
  Due.QuadPart = currentFileTime() + 150 * 10000;
  ASSERT_TRUE(SetWaitableTimer(Manual, &Due, 0, nullptr, nullptr, FALSE));
  EXPECT_EQ(WaitForSingleObject(Manual, 0), static_cast<DWORD>(WAIT_TIMEOUT)); // setting resets
  Ms = elapsedMs([&] { EXPECT_EQ(WaitForSingleObject(Manual, 5000), WAIT_OBJECT_0); });
  // The 150 ms run from the reading of the wall clock, before the timer was set and checked, so
  // the bound is looser than 150.
  EXPECT_GE(Ms, 100);

  // Cancelled before it is due: never signals.
  Due.QuadPart = -50 * 10000;
  ASSERT_TRUE(SetWaitableTimer(Manual, &Due, 0, nullptr, nullptr, FALSE));
  EXPECT_TRUE(CancelWaitableTimer(Manual));
  // The wait lasts three times the 50 ms due time, long enough for a timer that was still running
  // to show itself.
  EXPECT_EQ(WaitForSingleObject(Manual, 150), static_cast<DWORD>(WAIT_TIMEOUT));

  // Periodic synchronisation timer: signals once per period, each taken once.
  HANDLE Periodic = CreateWaitableTimer(nullptr, FALSE, nullptr);
  Due.QuadPart = -20 * 10000;
  // The period is in milliseconds, unlike the due time: the first signal comes after 20 ms, then
  // one every 40 ms.
  ASSERT_TRUE(SetWaitableTimer(Periodic, &Due, 40, nullptr, nullptr, FALSE));
  Ms = elapsedMs([&] {
    for (int I = 0; I < 4; ++I)
      EXPECT_EQ(WaitForSingleObject(Periodic, 5000), WAIT_OBJECT_0);
  });
  // Four signals need the first 20 ms and three periods of 40, together 140 ms. Ten are allowed
  // for the time between setting the timer and starting to measure, which leaves 130.
  EXPECT_GE(Ms, 20 + 3 * 40 - 10);
  CancelWaitableTimer(Periodic);
  CloseHandle(Periodic);
  CloseHandle(Manual);
}

TEST_F(SyncTest, ExtraConditionEndsAWaitWhenWakeWaitersIsCalled) {
  HANDLE Event = CreateEvent(nullptr, TRUE, FALSE, nullptr);
  std::atomic<bool> Ready{false};
  std::thread Poster([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    // Ready has to be set before the wake-up. A waiter woken first could find the condition still
    // false and go back to waiting.
    Ready = true;
    wakeWaiters();
  });
  DWORD Result = 0;
  // The time-out is long: only the wake-up can end the wait this soon.
  int64_t Ms = elapsedMs([&] { Result = waitForObjects(1, &Event, FALSE, 20000, [&] { return Ready.load(); }); });
  Poster.join();
  // The extra condition is reported as the index after the last object: 1 with one object, and 0
  // when there are none, as further down.
  EXPECT_EQ(Result, WAIT_OBJECT_0 + 1);
  EXPECT_LT(Ms, 5000);
  // A signalled object wins over a true extra condition.
  SetEvent(Event);
  EXPECT_EQ(waitForObjects(1, &Event, FALSE, 0, [] { return true; }), WAIT_OBJECT_0);
  // No objects: waits for the condition alone.
  EXPECT_EQ(waitForObjects(0, nullptr, FALSE, 0, [] { return true; }), WAIT_OBJECT_0);
  // A count of zero is allowed here, although WaitForMultipleObjects refuses it.
  EXPECT_EQ(waitForObjects(0, nullptr, FALSE, 10, [] { return false; }), static_cast<DWORD>(WAIT_TIMEOUT));
  CloseHandle(Event);
}

TEST_F(SyncTest, DuplicatedHandleKeepsANamedObjectAlive) {
  HANDLE Event = CreateEvent(nullptr, TRUE, FALSE, "dup");
  HANDLE Copy = nullptr;
  // DUPLICATE_CLOSE_SOURCE closes Event as part of the call, so Copy is the only handle left and
  // the name has to live on through it.
  ASSERT_TRUE(DuplicateHandle(GetCurrentProcess(), Event, GetCurrentProcess(), &Copy, 0, FALSE,
                              DUPLICATE_SAME_ACCESS | DUPLICATE_CLOSE_SOURCE));
  EXPECT_FALSE(CloseHandle(Event)); // closed by the duplication
  HANDLE Again = CreateEvent(nullptr, TRUE, FALSE, "dup");
  EXPECT_EQ(GetLastError(), ERROR_ALREADY_EXISTS);
  // Setting through one handle and waiting through the other shows that both reach the same
  // object, and not just that the name was taken.
  EXPECT_TRUE(SetEvent(Again));
  EXPECT_EQ(WaitForSingleObject(Copy, 0), WAIT_OBJECT_0);
  CloseHandle(Again);
  CloseHandle(Copy);
}

// A library may keep handles in statics while a test program gives each case
// a fresh machine root. Such a handle keeps naming its object in the root it
// was made in; the new root's objects, which may sit in the same slots with
// the same serials, are never touched through it.
TEST_F(SyncTest, NamedHandlesKeepTheirObjectsAfterTheProcessMovesToAnotherRoot) {
  // This second root takes over from the fixture's until the reset() below, so the three objects
  // made in between belong to it.
  auto Earlier = std::make_unique<TempRoot>("tavisk-earlier-root");
  HANDLE Mutex = CreateMutex(nullptr, FALSE, "Global\\kept-mutex");
  HANDLE Event = CreateEvent(nullptr, TRUE, FALSE, "Global\\kept-event");
  HANDLE Mapping = CreateFileMapping(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, 4096,
                                     "Global\\kept-mapping");
  ASSERT_TRUE(Mutex && Event && Mapping);
  Earlier.reset(); // back in the fixture's root; the earlier one's folder is gone

  HANDLE Here = CreateEvent(nullptr, TRUE, FALSE, "Global\\here-event");
  ASSERT_NE(Here, nullptr);
  SetLastError(0);
  // The mutex is still open through its handle, yet its name is not found: a lookup by name uses
  // the current root, a handle the root it was made in.
  EXPECT_EQ(OpenMutex(SYNCHRONIZE, FALSE, "Global\\kept-mutex"), nullptr);
  EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);

  EXPECT_EQ(WaitForSingleObject(Mutex, 0), WAIT_OBJECT_0);
  EXPECT_TRUE(ReleaseMutex(Mutex));
  EXPECT_TRUE(SetEvent(Event));
  // One wait covers objects of two roots. Only Event was set, so index 1 must come back, and the
  // check after it shows that Here was not set along with it.
  const HANDLE Both[] = {Here, Event};
  EXPECT_EQ(WaitForMultipleObjects(2, Both, FALSE, 0), WAIT_OBJECT_0 + 1);
  EXPECT_EQ(WaitForSingleObject(Here, 0), WAIT_TIMEOUT);

  HANDLE Copy = nullptr;
  ASSERT_TRUE(DuplicateHandle(GetCurrentProcess(), Mutex, GetCurrentProcess(), &Copy, 0, FALSE,
                              DUPLICATE_SAME_ACCESS));
  EXPECT_EQ(WaitForSingleObject(Copy, 0), WAIT_OBJECT_0);
  EXPECT_TRUE(ReleaseMutex(Copy));
  // A size of 0 maps everything from the offset to the end, here all 4096 bytes. The write then
  // shows that the memory is still usable from the new root.
  auto *View = static_cast<char *>(MapViewOfFile(Mapping, FILE_MAP_WRITE, 0, 0, 0));
  ASSERT_NE(View, nullptr);
  View[0] = 'k';
  EXPECT_TRUE(UnmapViewOfFile(View));

  // These are four handles to three objects, as Copy shares the mutex. The slot count below is
  // that of the current root, where Here is the one named object.
  for (HANDLE Kept : {Mutex, Copy, Event, Mapping})
    EXPECT_TRUE(CloseHandle(Kept));
  // Closing the earlier root's handles dropped nothing of this root's.
  EXPECT_EQ(usedSlotCount(), 1u);
  EXPECT_TRUE(SetEvent(Here));
  EXPECT_EQ(WaitForSingleObject(Here, 0), WAIT_OBJECT_0);
  CloseHandle(Here);
  EXPECT_EQ(usedSlotCount(), 0u);
}

TEST_F(SyncTest, ThreadHandlesAreSignalledWhenTheThreadReturns) {
  std::atomic<bool> Go{false};
  DWORD Tid = 0;
  // CreateThread takes a plain function, so the lambda captures nothing and receives Go through
  // its argument. Go lives in this stack frame, which is why the test waits for the thread before
  // it returns.
  HANDLE Thread = CreateThread(
      nullptr, 0,
      [](LPVOID Arg) -> DWORD {
        auto *Flag = static_cast<std::atomic<bool> *>(Arg);
        // The thread stays in this loop until Go is set near the end, so the checks in between see
        // a running thread.
        while (!*Flag)
          std::this_thread::sleep_for(std::chrono::milliseconds(1));
        return 17;
      },
      &Go, 0, &Tid);
  ASSERT_NE(Thread, nullptr);
  EXPECT_NE(Tid, 0u);
  EXPECT_NE(Tid, GetCurrentThreadId());
  DWORD Code = 0;
  EXPECT_TRUE(GetExitCodeThread(Thread, &Code));
  EXPECT_EQ(Code, STILL_ACTIVE);
  EXPECT_EQ(WaitForSingleObject(Thread, 20), static_cast<DWORD>(WAIT_TIMEOUT));
  // A real handle a thread makes to itself is signalled when it ends too.
  HANDLE Self = nullptr;
  std::thread([&Self] {
    // GetCurrentThread() gives a pseudo handle that means whichever thread uses it. Duplicating it
    // makes a real handle to this thread, which the main thread can then wait on.
    EXPECT_TRUE(DuplicateHandle(GetCurrentProcess(), GetCurrentThread(), GetCurrentProcess(), &Self, 0,
                                FALSE, DUPLICATE_SAME_ACCESS));
    EXPECT_EQ(WaitForSingleObject(Self, 0), static_cast<DWORD>(WAIT_TIMEOUT));
  }).join();
  EXPECT_EQ(WaitForSingleObject(Self, 10000), WAIT_OBJECT_0);
  CloseHandle(Self);
  HANDLE Me = nullptr;
  // The pseudo handle of the process is turned into a real one in the same way, and the process id
  // confirms what it refers to.
  EXPECT_TRUE(DuplicateHandle(GetCurrentProcess(), GetCurrentProcess(), GetCurrentProcess(), &Me, 0,
                              FALSE, DUPLICATE_SAME_ACCESS));
  EXPECT_EQ(GetProcessId(Me), GetCurrentProcessId());
  EXPECT_TRUE(GetExitCodeProcess(Me, &Code));
  EXPECT_EQ(Code, STILL_ACTIVE);
  CloseHandle(Me);

  Go = true;
  EXPECT_EQ(WaitForSingleObject(Thread, 10000), WAIT_OBJECT_0);
  EXPECT_TRUE(GetExitCodeThread(Thread, &Code));
  EXPECT_EQ(Code, 17u);
  CloseHandle(Thread);
}

TEST_F(SyncTest, UnnamedObjectsLiveInTheProcessAndTakeNoSharedSlot) {
  // The later counts are compared with this one, so slots already in use do not matter.
  const uint32_t Before = usedSlotCount();
  std::vector<HANDLE> Made;
  for (int I = 0; I < 5000; ++I) {
    HANDLE H = I % 4 == 0   ? CreateEvent(nullptr, FALSE, FALSE, nullptr)
               : I % 4 == 1 ? CreateMutex(nullptr, FALSE, nullptr)
               : I % 4 == 2 ? CreateSemaphore(nullptr, 0, 1, nullptr)
                            : CreateWaitableTimer(nullptr, TRUE, nullptr);
    ASSERT_TRUE(H) << I;
    Made.push_back(H);
  }
  EXPECT_EQ(usedSlotCount(), Before);
  HANDLE Named = CreateEvent(nullptr, FALSE, FALSE, "one-named");
  EXPECT_EQ(usedSlotCount(), Before + 1);
  // A duplicate of an unnamed object is the same object.
  HANDLE Copy = nullptr;
  // Made[0] comes from I = 0 and is therefore an auto-reset event, so SetEvent applies to its
  // duplicate.
  ASSERT_TRUE(DuplicateHandle(GetCurrentProcess(), Made[0], GetCurrentProcess(), &Copy, 0, FALSE,
                              DUPLICATE_SAME_ACCESS));
  ASSERT_TRUE(SetEvent(Copy));
  EXPECT_EQ(WaitForSingleObject(Made[0], 0), WAIT_OBJECT_0);
  // Waiting on every handle twice over is refused as before.
  HANDLE Twice[2] = {Made[0], Copy};
  // The two handle values differ but reach one event, so the check for duplicates has to compare
  // objects and not handles.
  EXPECT_EQ(WaitForMultipleObjects(2, Twice, TRUE, 0), WAIT_FAILED);
  CloseHandle(Copy);
  CloseHandle(Named);
  for (HANDLE H : Made)
    CloseHandle(H);
}

TEST_F(SyncTest, MonotonicClockStopsStepsAndRunsFasterForWaitsSleepsAndTimers) {
  // At rate 0 the clock stands still, and from here on time passes only through the steps below.
  setMonotonicClockRate(0);
  const DWORD Ticks = GetTickCount();
  EXPECT_EQ(GetTickCount(), Ticks);
  HANDLE Event = CreateEvent(nullptr, TRUE, FALSE, nullptr);
  HANDLE Timer = CreateWaitableTimer(nullptr, TRUE, nullptr);
  LARGE_INTEGER Due;
  Due.QuadPart = -30LL * 10000000; // 30 s
  ASSERT_TRUE(SetWaitableTimer(Timer, &Due, 0, nullptr, nullptr, FALSE));

  // Sleepers and timed waits stand still with the clock, and the step that
  // passes their time ends them at once.
  std::future<DWORD> Waiter =
      std::async(std::launch::async, [&] { return WaitForSingleObject(Event, 20000); });
  // With INFINITE only the timer can end this wait. The destructor of a future from std::async
  // blocks until its thread is done, so each wait started here has to end before the test can.
  std::future<DWORD> TimerWaiter =
      std::async(std::launch::async, [&] { return WaitForSingleObject(Timer, INFINITE); });
  std::future<void> Sleeper = std::async(std::launch::async, [] { Sleep(25000); });
  // These 50 ms are real time and also let the three threads begin their waits before the step.
  // One that began after it would count its time from the later clock value.
  EXPECT_EQ(Waiter.wait_for(std::chrono::milliseconds(50)), std::future_status::timeout);
  // Steps are in nanoseconds, so this is 20 s. It completes the 20 s wait, while the 25 s sleep
  // and the 30 s timer are still to come.
  stepMonotonicClock(20000LL * 1000000);
  EXPECT_EQ(GetTickCount() - Ticks, 20000u);
  // The future's own wait runs in real time. Asserting that it is ready keeps get() from blocking
  // if the step failed to end the wait.
  ASSERT_EQ(Waiter.wait_for(std::chrono::seconds(10)), std::future_status::ready);
  EXPECT_EQ(Waiter.get(), static_cast<DWORD>(WAIT_TIMEOUT));
  EXPECT_EQ(Sleeper.wait_for(std::chrono::milliseconds(20)), std::future_status::timeout);
  EXPECT_EQ(TimerWaiter.wait_for(std::chrono::milliseconds(0)), std::future_status::timeout);
  // The steps now add up to 30 s, past the end of the sleep and just at the timer's due time.
  stepMonotonicClock(10000LL * 1000000);
  ASSERT_EQ(Sleeper.wait_for(std::chrono::seconds(10)), std::future_status::ready);
  ASSERT_EQ(TimerWaiter.wait_for(std::chrono::seconds(10)), std::future_status::ready);
  EXPECT_EQ(TimerWaiter.get(), WAIT_OBJECT_0);

  // A thousand times as fast: a 60-second time-out passes in well under one.
  setMonotonicClockRate(1000);
  // 60000 ms at a thousand times the speed are about 60 ms of real time, and the bound of 5 s
  // leaves room for a slow machine.
  int64_t Ms = elapsedMs([&] { EXPECT_EQ(WaitForSingleObject(Event, 60000), static_cast<DWORD>(WAIT_TIMEOUT)); });
  EXPECT_LT(Ms, 5000);
  clearTestMonotonicClock();
  // Both readings are taken after the clear, so the ordinary clock is compared with itself and not
  // with the faster one.
  const int64_t Now = monotonicNs();
  EXPECT_GE(monotonicNs(), Now); // never goes back
  CloseHandle(Timer);
  CloseHandle(Event);
}

TEST_F(SyncTest, AFullObjectTableRefusesANewNameClearlyAndTakesOneAgainWhenASlotFrees) {
  std::vector<HANDLE> Made;
  HANDLE Refused = nullptr;
  // The loop tries one name more than the table has slots, so a refusal must come even if the
  // table was empty at the start.
  for (uint32_t I = 0; I <= SharedTableSlots; ++I) {
    std::string Name = "fill-" + std::to_string(I);
    HANDLE H = CreateEvent(nullptr, FALSE, FALSE, Name.c_str());
    if (!H) {
      Refused = H;
      break;
    }
    Made.push_back(H);
  }
  EXPECT_EQ(Refused, nullptr);
  // The loop stops at the first failure and calls nothing in the kernel after it, so this is still
  // the error of the refused create.
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NOT_ENOUGH_MEMORY));
  // Up to 16 slots may already be in use. The bound below it, at most SharedTableSlots events
  // made, shows that the loop ended by a refusal and not by running out of names.
  EXPECT_GE(Made.size() + 16, static_cast<size_t>(SharedTableSlots)); // the root's own few
  EXPECT_LT(Made.size(), static_cast<size_t>(SharedTableSlots) + 1);
  // Unnamed objects never needed the table.
  HANDLE Unnamed = CreateEvent(nullptr, FALSE, FALSE, nullptr);
  EXPECT_TRUE(Unnamed);
  CloseHandle(Made.back());
  // The closed handle leaves the vector as well, so the loop at the end does not close it a second
  // time.
  Made.pop_back();
  // The name differs from the one just closed, so the freed slot has to serve a new name and not
  // only its former one.
  HANDLE Again = CreateEvent(nullptr, FALSE, FALSE, "one-more");
  EXPECT_TRUE(Again);
  CloseHandle(Again);
  CloseHandle(Unnamed);
  for (HANDLE H : Made)
    CloseHandle(H);
}
