// The start-up fault switch: which calls fail for which list, and that a
// failed start leaves the thread without COM.
#include "platform/com/com.h"
#include "platform/com/testing.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <thread>

namespace tavisk::com::test {
namespace {

struct Started {
  HRESULT Co, CoEx, Ole;
  HRESULT Create; // a creation after the three calls
};

// The three start-up calls on a fresh thread, then a creation; each start
// that succeeded is undone.
Started startOnFreshThread() {
  Started S{};
  std::thread([&S] {
    int Undo = 0;
    S.Co = CoInitialize(nullptr);
    Undo += SUCCEEDED(S.Co);
    S.CoEx = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    Undo += SUCCEEDED(S.CoEx);
    S.Ole = OleInitialize(nullptr);
    Undo += SUCCEEDED(S.Ole);
    IUnknown *Object = nullptr;
    S.Create = CoCreateInstance(IID_IUnknown, nullptr, CLSCTX_INPROC_SERVER, IID_IUnknown,
                                reinterpret_cast<void **>(&Object));
    while (Undo-- > 0)
      CoUninitialize();
  }).join();
  return S;
}

TEST(StartupFaults, EachListFailsItsCallsAndLeavesTheThreadWithoutCom) {
  struct Case {
    const char *List;
    bool CoFails, OleFails;
  } Cases[] = {
      {"", false, false},
      {"OleInitialize", false, true},
      {"CoInitialize", true, true},
      {"oleinitialize,CoInitialize", true, true},
      {"CoInit,Ole", false, false}, // whole names only
  };
  for (const Case &C : Cases) {
    SCOPED_TRACE(C.List);
    setStartupFaults(C.List);
    const Started S = startOnFreshThread();
    EXPECT_EQ(S.Co, C.CoFails ? E_OUTOFMEMORY : S_OK);
    EXPECT_EQ(S.CoEx, C.CoFails ? E_OUTOFMEMORY : S_FALSE);
    EXPECT_EQ(S.Ole, C.OleFails ? E_OUTOFMEMORY : S_FALSE);
    if (C.CoFails)
      EXPECT_EQ(S.Create, CO_E_NOTINITIALIZED);
    else
      EXPECT_NE(S.Create, CO_E_NOTINITIALIZED);
  }
  clearStartupFaults();
}

TEST(StartupFaults, TheProcessReadsItsListFromTheEnvironment) {
  clearStartupFaults();
  ::setenv("TAVISK_COM_FAULT", "OleInitialize", 1);
  Started S = startOnFreshThread();
  EXPECT_EQ(S.Co, S_OK);
  EXPECT_EQ(S.Ole, E_OUTOFMEMORY);
  // A test's own list wins over the variable.
  setStartupFaults("");
  S = startOnFreshThread();
  EXPECT_EQ(S.Ole, S_FALSE);
  clearStartupFaults();
  ::unsetenv("TAVISK_COM_FAULT");
  S = startOnFreshThread();
  EXPECT_EQ(S.Ole, S_FALSE);
}

} // namespace
} // namespace tavisk::com::test
