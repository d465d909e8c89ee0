// Calls from any thread: an object serialises its methods, and its client
// window stays with the thread that made it, also when another thread
// releases the object.
#include "dbaccess_fixture.h"

#include "tools/testing/pump.h"

#include <atomic>
#include <future>
#include <thread>

namespace dbaccess::test {
namespace {

using Threads = DbaccessTest;

TEST_F(Threads, ReleaseOnAnotherThreadDestroysTheWindowOnItsOwnThread) {
  std::promise<IQvxserviceRtn4 *> Made;
  std::atomic<DWORD> OwnerThread{0};
  std::atomic<bool> Stop{false};
  std::thread Owner([&] {
    // Makes this thread a single-threaded apartment. The raw pointer then goes to the test thread
    // without marshalling, so its calls run directly there.
    CoInitialize(nullptr);
    OwnerThread = GetCurrentThreadId();
    IQvxserviceRtn4 *Object = nullptr;
    CoCreateInstance(CLSID_QvxserviceRtn4, nullptr, CLSCTX_INPROC_SERVER, IID_IQvxserviceRtn4,
                     reinterpret_cast<void **>(&Object));
    LONG Result = 0;
    if (Object)
      Object->SetRecStartMessage(0, 0, &Result);
    // Set even when creation failed; otherwise get() below would wait forever instead of returning
    // null.
    Made.set_value(Object);
    // Windows lets only the creating thread destroy a window, so the owner must keep handling
    // messages until the test has seen the window go.
    tavisk::testing::pumpUntil(INFINITE, [&] { return Stop.load(); });
    CoUninitialize();
  });
  IQvxserviceRtn4 *Object = Made.get_future().get();
  ASSERT_NE(Object, nullptr);
  HWND Window = FindWindow(nullptr, "Vidmora Database Client Window");
  ASSERT_NE(Window, nullptr);
  EXPECT_EQ(GetWindowThreadProcessId(Window, nullptr), DWORD(OwnerThread));

  // Calls from this thread work on the object of the other.
  DWORD Tape = makeTape("shared", "0123456789");
  LONG Handle = 0, Result = 0;
  EXPECT_EQ(Object->OpenVideoCapsule(LONG(Tape), &Handle, &Result), S_OK);
  EXPECT_EQ(Handle, 1000);

  Object->Release();
  // The window goes on the other thread, possibly after Release has returned, so its end is polled
  // for up to five seconds.
  ULONGLONG Deadline = GetTickCount64() + 5000;
  while (IsWindow(Window) && GetTickCount64() < Deadline)
    Sleep(10);
  EXPECT_FALSE(IsWindow(Window)) << "the owner thread destroyed it";
  EXPECT_EQ(KavoDeleteTape(Me, Tape, 0), 0u) << "the capsule was closed";
  Stop = true;
  Owner.join();
}

TEST_F(Threads, ConcurrentReadsOfOneObjectStayApart) {
  std::string First(300000, 'a'), Second(300000, 'b');
  // Marks every thousandth byte so that a misplaced or swapped block shows: at offset 8000 First
  // holds '8' and Second, counting modulo 7, holds '1'.
  for (size_t I = 0; I < First.size(); I += 1000)
    First[I] = char('0' + I / 1000 % 10), Second[I] = char('0' + I / 1000 % 7);
  DWORD A = makeTape("first", First), B = makeTape("second", Second);
  Ref<IQvxserviceRtn4> Object = make();
  LONG Result = 0, Ha = 0, Hb = 0;
  ASSERT_EQ(Object->OpenVideoCapsule(LONG(A), &Ha, &Result), S_OK);
  ASSERT_EQ(Object->OpenVideoCapsule(LONG(B), &Hb, &Result), S_OK);
  auto readAll = [&](LONG Handle) {
    std::string Got, Block(4096, '\0');
    for (;;) {
      // Count goes in as the room in Block and comes back as the bytes read, so it is set afresh
      // for each call.
      LONG Count = LONG(Block.size()), R = 0;
      if (Object->ReadMovie(Handle, buffer(Block), &Count, &R) != S_OK || Count == 0)
        return Got;
      Got.append(Block, 0, size_t(Count));
    }
  };
  // The async policy forces a second thread; a deferred call would run only at Other.get(), after
  // the first read had ended.
  auto Other = std::async(std::launch::async, readAll, Hb);
  std::string GotA = readAll(Ha);
  EXPECT_EQ(GotA, First);
  EXPECT_EQ(Other.get(), Second);
}

} // namespace
} // namespace dbaccess::test
