// An explorer killed in the middle of a copy into a cabinet: the source
// capsule stays as it was and the database opens for the next client.
#include "worker_machine.h"

#include "lookup/qualtab/qualtab.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <thread>

namespace shelfview::test {
namespace {

class KilledCopyTest : public WorkerMachine {};

TEST_F(KilledCopyTest, AKilledCopyLeavesTheSourceAndTheDatabaseUsable) {
  const WorkerBytes Movie = pattern(12 * 65536, 12);
  const DWORD Source = makeCapsule("Source", Movie, indexData(3), DWORD(QualtabGetDefaultTapeQuality()));
  const WorkerBytes Index = indexOf(Source);
  const DWORD Other = makeCabinet("Other");
  const std::string Marker = rootHostPath() + "/stalled";
  std::string Program = "Z:" + std::string(SHELFVIEW_COPY_HELPER);
  std::string Line = "shelfview_copy_helper " + std::to_string(Source) + " " + std::to_string(Other) + " " + Marker;
  STARTUPINFO Startup{};
  Startup.cb = sizeof Startup;
  PROCESS_INFORMATION Info{};
  ASSERT_TRUE(CreateProcess(Program.c_str(), Line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &Startup, &Info));
  for (int Tries = 0; Tries < 2000 && !std::filesystem::exists(Marker); ++Tries)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  const bool Stalled = std::filesystem::exists(Marker);
  TerminateProcess(Info.hProcess, 9);
  WaitForSingleObject(Info.hProcess, 10000);
  CloseHandle(Info.hThread);
  CloseHandle(Info.hProcess);
  ASSERT_TRUE(Stalled) << "the copy never reached its third block";

  // A new client opens the database, and the source reads back whole.
  HWND Next = CreateWindowEx(0, "STATIC", "next client", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
  SetProp(Next, KAVO_CLIENT_PROPERTY, reinterpret_cast<HANDLE>(1));
  EXPECT_EQ(KavoDBInitialize(Next, KAVO_CLIENT_VIEWER), 0u);
  EXPECT_EQ(movieOf(Source), Movie);
  EXPECT_EQ(indexOf(Source), Index);
  Api->RebuildIndex();
  EXPECT_TRUE(Api->HasCapsule(Source));
  // What the database keeps of the half-made capsule: reported, not judged.
  DWORD Half = 0;
  KavoQueryTapeName(client(), &Half, "Half", Other);
  TapeInfo *Left = nullptr;
  if (Half && KavoGetTapeInfoLight(client(), Half, &Left) == 0 && Left) {
    std::printf("half-made capsule %u: status %u, movie %lld bytes, index %lld bytes\n", unsigned(Half),
                unsigned(Left->Status), static_cast<long long>(Left->MovieSize),
                static_cast<long long>(Left->IndexInfoSize));
    KavoFreeTape(client(), Left);
  } else {
    std::printf("no half-made capsule is left\n");
  }
  KavoDBClose(Next);
  DestroyWindow(Next);
}

} // namespace
} // namespace shelfview::test
