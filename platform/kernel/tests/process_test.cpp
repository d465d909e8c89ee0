// Processes, and kernel objects shared between real processes of one
// machine root. Every child is a helper program (tests/helpers/k1_objects.cpp)
// started through CreateProcess and killed by its guard at the end.
#include "platform/kernel/internal/cmdline.h"
#include "platform/kernel/kernel.h"
#include "support/child.h"
#include "support/temp_root.h"

#include <cstring>
#include <chrono>
#include <fstream>
#include <future>
#include <gtest/gtest.h>
#include <string>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <thread>
#include <unistd.h>
#include <vector>

using namespace tavisk::kernel;
using tavisk::kernel::test::Child;
using tavisk::kernel::test::TempRoot;

namespace {

class ProcessTest : public ::testing::Test {
protected:
  TempRoot Root;

  // Waits until the child that holds object Name has set Name.ready.
  static bool waitReady(const std::string &Name) {
    HANDLE Ready = CreateEvent(nullptr, TRUE, FALSE, (Name + ".ready").c_str());
    DWORD Result = WaitForSingleObject(Ready, 10000);
    CloseHandle(Ready);
    return Result == WAIT_OBJECT_0;
  }

  static std::vector<std::string> readLines(const std::string &Path) {
    std::ifstream In(Path);
    std::vector<std::string> Lines;
    for (std::string Line; std::getline(In, Line);)
      Lines.push_back(Line);
    return Lines;
  }
};

} // namespace

TEST_F(ProcessTest, ExitCodeIsStillActiveUntilTheChildEnds) {
  Child Sleeper("k1_objects", {"sleep"});
  ASSERT_TRUE(Sleeper.started());
  DWORD Code = 0;
  EXPECT_TRUE(GetExitCodeProcess(Sleeper.process(), &Code));
  EXPECT_EQ(Code, STILL_ACTIVE);
  EXPECT_EQ(WaitForSingleObject(Sleeper.process(), 50), static_cast<DWORD>(WAIT_TIMEOUT));
  // It never waits for messages: idle only at the time-out.
  EXPECT_EQ(WaitForInputIdle(Sleeper.process(), 50), static_cast<DWORD>(WAIT_TIMEOUT));
  EXPECT_TRUE(TerminateProcess(Sleeper.process(), 0xC0DE1234u));
  EXPECT_EQ(Sleeper.exitCode(), 0xC0DE1234L);
  // Ended: a second terminate fails.
  EXPECT_FALSE(TerminateProcess(Sleeper.process(), 1));
  EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);

  Child Exits("k1_objects", {"exit", "7"});
  ASSERT_TRUE(Exits.started());
  EXPECT_EQ(Exits.exitCode(), 7);
}

TEST_F(ProcessTest, ProcessHandleJoinsAMultipleWaitWithOtherObjects) {
  HANDLE Event = CreateEvent(nullptr, TRUE, FALSE, nullptr);
  Child Exits("k1_objects", {"exit", "3"});
  ASSERT_TRUE(Exits.started());
  HANDLE Both[2] = {Event, Exits.process()};
  EXPECT_EQ(WaitForMultipleObjects(2, Both, FALSE, 10000), WAIT_OBJECT_0 + 1);
  EXPECT_EQ(Exits.exitCode(0), 3);
  CloseHandle(Event);
}

TEST_F(ProcessTest, MissingProgramIsFileNotFound) {
  PROCESS_INFORMATION Info{};
  STARTUPINFO Startup{};
  char Line[] = "no-such-program-here.exe /x";
  SetLastError(0);
  EXPECT_FALSE(CreateProcess(nullptr, Line, nullptr, nullptr, FALSE, 0, nullptr, nullptr, &Startup, &Info));
  EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);
}

TEST_F(ProcessTest, ChildGetsTheCommandLineTheWorkingFolderAndANewGroup) {
  std::string Out = Root.path() + "/args.txt";
  std::string Program = "Z:" + tavisk::kernel::test::helperPath("k1_objects") + ".exe";
  for (char &C : Program)
    if (C == '/')
      C = '\\';
  std::string Line = "\"" + Program + "\" echo-args \"" + Out + "\" \"two words\" a\\\"b \"\"";
  std::string Folder = "Z:" + Root.path();
  for (char &C : Folder)
    if (C == '/')
      C = '\\';
  PROCESS_INFORMATION Info{};
  STARTUPINFO Startup{};
  // No application name: the first word names the program (".exe" dropped).
  ASSERT_TRUE(CreateProcess(nullptr, Line.data(), nullptr, nullptr, FALSE, CREATE_NEW_PROCESS_GROUP,
                            nullptr, Folder.c_str(), &Startup, &Info))
      << GetLastError();
  EXPECT_EQ(GetProcessId(Info.hProcess), Info.dwProcessId);
  pid_t Group = ::getpgid(static_cast<pid_t>(Info.dwProcessId));
  ASSERT_EQ(WaitForSingleObject(Info.hProcess, 10000), WAIT_OBJECT_0);
  // The group is checked while the child may still be a zombie; only the
  // owner could have made it its own group.
  if (Group >= 0) {
    EXPECT_EQ(Group, static_cast<pid_t>(Info.dwProcessId));
  }
  EXPECT_EQ(WaitForSingleObject(Info.hThread, 0), WAIT_OBJECT_0);
  DWORD ThreadCode = STILL_ACTIVE;
  EXPECT_TRUE(GetExitCodeThread(Info.hThread, &ThreadCode));
  EXPECT_EQ(ThreadCode, 0u);
  CloseHandle(Info.hThread);
  CloseHandle(Info.hProcess);

  std::vector<std::string> Lines = readLines(Out);
  ASSERT_EQ(Lines.size(), 8u);
  EXPECT_EQ(Lines[0], Line);
  EXPECT_EQ(Lines[2], "echo-args");
  EXPECT_EQ(Lines[4], "two words");
  EXPECT_EQ(Lines[5], "a\"b");
  EXPECT_EQ(Lines[6], "");
  char Real[4096];
  ASSERT_NE(::realpath(Root.path().c_str(), Real), nullptr);
  EXPECT_EQ(Lines[7], Real);
}

TEST_F(ProcessTest, ChildInheritsTheEnvironmentOrGetsTheBlockGiven) {
  std::string Out = Root.path() + "/env.txt";
  std::string Program = tavisk::kernel::test::helperPath("k1_objects");
  std::string Line = quoteArgument(Program) + " echo-env " + quoteArgument(Out) + " K1_PROBE";
  ::setenv("K1_PROBE", "inherited", 1);
  for (bool GiveBlock : {false, true}) {
    SCOPED_TRACE(GiveBlock);
    // A block of its own: NAME=value strings, each ended by a NUL, and one
    // more NUL at the end. TAVISK_ROOT travels only if the block has it.
    std::string Block = std::string("K1_PROBE=from block") + '\0' + "TAVISK_ROOT=" + Root.path() + '\0' + '\0';
    PROCESS_INFORMATION Info{};
    STARTUPINFO Startup{};
    std::string Mutable = Line;
    ASSERT_TRUE(CreateProcess(("Z:" + Program).c_str(), Mutable.data(), nullptr, nullptr, FALSE, 0,
                              GiveBlock ? Block.data() : nullptr, nullptr, &Startup, &Info));
    EXPECT_EQ(WaitForSingleObject(Info.hProcess, 10000), WAIT_OBJECT_0);
    CloseHandle(Info.hThread);
    CloseHandle(Info.hProcess);
    EXPECT_EQ(readLines(Out), std::vector<std::string>{GiveBlock ? "from block" : "inherited"});
  }
  ::unsetenv("K1_PROBE");
}

TEST_F(ProcessTest, MutexOfAKilledOwnerReadsAbandonedInAnotherProcess) {
  Child Owner("k1_objects", {"hold-mutex", "Global\\owned"});
  ASSERT_TRUE(Owner.started());
  ASSERT_TRUE(waitReady("owned"));
  HANDLE Mutex = OpenMutex(SYNCHRONIZE, FALSE, "Global\\owned");
  ASSERT_NE(Mutex, nullptr);
  EXPECT_EQ(WaitForSingleObject(Mutex, 50), static_cast<DWORD>(WAIT_TIMEOUT));

  // A waiter in a third process sees the abandonment too.
  Child Waiter("k1_objects", {"wait-mutex", "owned", "10000"});
  ASSERT_TRUE(Waiter.started());
  Owner.kill();
  EXPECT_EQ(Waiter.exitCode(), static_cast<long>(WAIT_ABANDONED));
  // The waiter took it and ended in turn: abandoned again for us.
  EXPECT_EQ(WaitForSingleObject(Mutex, 10000), WAIT_ABANDONED);
  EXPECT_TRUE(ReleaseMutex(Mutex));
  EXPECT_EQ(WaitForSingleObject(Mutex, 0), WAIT_OBJECT_0);
  EXPECT_TRUE(ReleaseMutex(Mutex));
  CloseHandle(Mutex);
}

TEST_F(ProcessTest, NamedObjectLivesWhileAnyProcessHoldsItAndIsNewOnceAllAreGone) {
  {
    Child Holder("k1_objects", {"hold", "first-client"});
    ASSERT_TRUE(Holder.started());
    ASSERT_TRUE(waitReady("first-client"));
    HANDLE Mine = OpenMutex(SYNCHRONIZE, FALSE, "first-client");
    ASSERT_NE(Mine, nullptr);
    Holder.kill();
    // The creator was killed; this process still holds the name.
    Child Probe("k1_objects", {"is-new", "first-client"});
    EXPECT_EQ(Probe.exitCode(), 1);
    CloseHandle(Mine);
    Child After("k1_objects", {"is-new", "first-client"});
    EXPECT_EQ(After.exitCode(), 0);
  }
  // Every holder killed: the next creator is the first client again.
  Child Holder("k1_objects", {"hold", "killed-only"});
  ASSERT_TRUE(waitReady("killed-only"));
  Holder.kill();
  HANDLE Fresh = CreateMutex(nullptr, FALSE, "killed-only");
  ASSERT_NE(Fresh, nullptr);
  EXPECT_EQ(GetLastError(), ERROR_SUCCESS);
  CloseHandle(Fresh);
}

TEST_F(ProcessTest, EventsAndSemaphoresAreSignalledAcrossProcesses) {
  HANDLE Event = CreateEvent(nullptr, FALSE, FALSE, "Global\\cross-event");
  HANDLE Sem = CreateSemaphore(nullptr, 0, 10, "Global\\cross-sem");
  Child Setter("k1_objects", {"set-event", "Global\\cross-event"});
  EXPECT_EQ(WaitForSingleObject(Event, 10000), WAIT_OBJECT_0);
  EXPECT_EQ(Setter.exitCode(), 0);
  Child Releaser("k1_objects", {"release-sem", "Local\\cross-sem", "2"});
  HANDLE Both[2] = {Event, Sem};
  EXPECT_EQ(WaitForMultipleObjects(2, Both, FALSE, 10000), WAIT_OBJECT_0 + 1);
  EXPECT_EQ(Releaser.exitCode(), 0);
  EXPECT_EQ(WaitForSingleObject(Sem, 0), WAIT_OBJECT_0);
  EXPECT_EQ(WaitForSingleObject(Sem, 0), static_cast<DWORD>(WAIT_TIMEOUT));
  CloseHandle(Sem);
  CloseHandle(Event);
}

TEST_F(ProcessTest, ProcessKilledInsideTheObjectTableDoesNotLockOthersOut) {
  HANDLE Event = CreateEvent(nullptr, TRUE, FALSE, "before");
  std::string Flag = Root.path() + "/locked";
  Child Holder("k1_objects", {"hold-table", Flag});
  ASSERT_TRUE(Holder.started());
  for (int I = 0; I < 1000 && ::access(Flag.c_str(), F_OK) != 0; ++I)
    ::usleep(10000);
  ASSERT_EQ(::access(Flag.c_str(), F_OK), 0);
  Holder.kill();
  // The lock passes on to the next process that takes it, and the objects
  // made before are intact.
  auto Done = std::async(std::launch::async, [] {
    HANDLE Again = CreateEvent(nullptr, TRUE, FALSE, "before");
    bool Existed = GetLastError() == ERROR_ALREADY_EXISTS;
    CloseHandle(Again);
    return Existed;
  });
  ASSERT_EQ(Done.wait_for(std::chrono::seconds(20)), std::future_status::ready);
  EXPECT_TRUE(Done.get());
  CloseHandle(Event);
}

TEST_F(ProcessTest, MappingWrittenByOneProcessIsReadByAnother) {
  HANDLE Map = CreateFileMapping(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, 100000, "Global\\table");
  ASSERT_NE(Map, nullptr);
  EXPECT_EQ(GetLastError(), ERROR_SUCCESS);
  auto *View = static_cast<char *>(MapViewOfFile(Map, FILE_MAP_ALL_ACCESS, 0, 0, 0));
  ASSERT_NE(View, nullptr);
  // Zero-filled when first made.
  for (size_t I = 0; I < 100000; I += 4093)
    EXPECT_EQ(View[I], 0);

  Child Writer("k1_objects", {"write-map", "Global\\table", "written by the child"});
  EXPECT_EQ(Writer.exitCode(), 0);
  EXPECT_EQ(std::string(View, 20), "written by the child");

  std::memcpy(View, "parent", 6);
  Child Reader("k1_objects", {"read-map", "table", "parent"});
  EXPECT_EQ(Reader.exitCode(), 0);
  EXPECT_TRUE(UnmapViewOfFile(View));
  CloseHandle(Map);
}

TEST_F(ProcessTest, WaitAllOverNamedAndUnnamedObjectsWakesOnAnotherProcessesSignal) {
  HANDLE Named = CreateEvent(nullptr, FALSE, FALSE, "mixed-named");
  HANDLE Unnamed = CreateEvent(nullptr, TRUE, FALSE, nullptr);
  HANDLE Sem = CreateSemaphore(nullptr, 0, 2, "mixed-sem");
  ASSERT_TRUE(Named && Unnamed && Sem);
  HANDLE All[3] = {Unnamed, Named, Sem};
  std::future<DWORD> Waiter =
      std::async(std::launch::async, [&] { return WaitForMultipleObjects(3, All, TRUE, 20000); });
  ASSERT_TRUE(SetEvent(Unnamed));
  Child Setter("k1_objects", {"set-event", "mixed-named"});
  EXPECT_EQ(Setter.exitCode(), 0);
  // Two of three: nothing is taken yet.
  EXPECT_EQ(Waiter.wait_for(std::chrono::milliseconds(100)), std::future_status::timeout);
  Child Releaser("k1_objects", {"release-sem", "mixed-sem", "1"});
  EXPECT_EQ(Releaser.exitCode(), 0);
  ASSERT_EQ(Waiter.wait_for(std::chrono::seconds(20)), std::future_status::ready);
  EXPECT_EQ(Waiter.get(), WAIT_OBJECT_0);
  // The auto-reset event and the semaphore were taken, the manual event stays.
  EXPECT_EQ(WaitForSingleObject(Named, 0), static_cast<DWORD>(WAIT_TIMEOUT));
  EXPECT_EQ(WaitForSingleObject(Sem, 0), static_cast<DWORD>(WAIT_TIMEOUT));
  EXPECT_EQ(WaitForSingleObject(Unnamed, 0), WAIT_OBJECT_0);
  CloseHandle(Sem);
  CloseHandle(Unnamed);
  CloseHandle(Named);
}

// A thread's relative priority moves its host nice value in steps of five
// and comes back; only the calling thread's own can be changed.
TEST(ThreadPriority, TheCallingThreadGoesDownAndBackAndNoOtherIsTouched) {
  std::thread([] {
    const id_t Tid = static_cast<id_t>(::syscall(SYS_gettid));
    const int Base = ::getpriority(PRIO_PROCESS, Tid);
    EXPECT_EQ(GetThreadPriority(GetCurrentThread()), THREAD_PRIORITY_NORMAL);
    ASSERT_TRUE(SetThreadPriority(GetCurrentThread(), THREAD_PRIORITY_LOWEST));
    EXPECT_EQ(GetThreadPriority(GetCurrentThread()), THREAD_PRIORITY_LOWEST);
    EXPECT_EQ(::getpriority(PRIO_PROCESS, Tid), std::min(Base + 10, 19));
    if (::geteuid() == 0) {
      // Coming back needs the host's leave, which a user without it does not
      // get: then the lowering itself is refused (not tested here).
      ASSERT_TRUE(SetThreadPriority(GetCurrentThread(), THREAD_PRIORITY_NORMAL));
      EXPECT_EQ(::getpriority(PRIO_PROCESS, Tid), Base);
    }
    SetLastError(0);
    EXPECT_FALSE(SetThreadPriority(GetCurrentThread(), 7));
    EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_PARAMETER));
  }).join();

  HANDLE Other = CreateThread(nullptr, 0, [](LPVOID) -> DWORD { return 0; }, nullptr, CREATE_SUSPENDED, nullptr);
  ASSERT_NE(Other, nullptr);
  EXPECT_FALSE(SetThreadPriority(Other, THREAD_PRIORITY_LOWEST));
  EXPECT_EQ(GetLastError(), DWORD(ERROR_ACCESS_DENIED));
  EXPECT_EQ(GetThreadPriority(Other), THREAD_PRIORITY_ERROR_RETURN);
  ResumeThread(Other);
  WaitForSingleObject(Other, INFINITE);
  CloseHandle(Other);
}
