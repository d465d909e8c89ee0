// Registering component files: the result codes, the error mode left in
// force, and the real source filter registered into a machine that lacks it.
#include "roamview/graph/component_registration.h"

#include "netsrcfilt/netsrcfilt.h"

#include "platform/com/com.h"
#include "platform/com/testing.h"
#include "platform/dshow/dshow.h"
#include "platform/kernel/kernel.h"
#include "platform/kernel/testing/temp_root.h"

#include <gtest/gtest.h>

namespace roamview {
namespace {

// The suite path of a file of the build (the whole host is drive Z:).
std::string suitePath(std::string Host) {
  for (char &C : Host)
    if (C == '/')
      C = '\\';
  return "Z:" + Host;
}

class ComponentRegistrationTest : public ::testing::Test {
protected:
  void TearDown() override { tavisk::com::clearStartupFaults(); }
  tavisk::kernel::test::TempRoot Root{"roamview-reg"};
};

TEST_F(ComponentRegistrationTest, ResultCodesSayWhatHappened) {
  ASSERT_TRUE(CreateDirectory("C:\\Player", nullptr));
  HANDLE Data = CreateFile("C:\\Player\\data.dll", GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
  ASSERT_NE(Data, INVALID_HANDLE_VALUE);
  DWORD Put = 0;
  WriteFile(Data, "not a library", 13, &Put, nullptr);
  CloseHandle(Data);

  struct Case {
    const char *Name;
    std::string Path;
    int Register, Result;
  } const Cases[] = {
      {"registers", suitePath(ENTRIES_MODULE), 1, ComponentRegistered},
      {"unregistration fails", suitePath(ENTRIES_MODULE), 0, ComponentEntryFailed},
      {"no entry point", suitePath(PLAIN_MODULE), 1, ComponentNoEntryPoint},
      {"missing file", "C:\\Player\\missing.dll", 1, ComponentNotLoaded},
      {"data file", "C:\\Player\\data.dll", 1, ComponentNotLoaded},
  };
  for (const Case &C : Cases)
    EXPECT_EQ(RegisterComponentFile(C.Path, C.Register), C.Result) << C.Name;
  // Critical errors stay silenced for the rest of the process.
  EXPECT_EQ(GetErrorMode() & SEM_FAILCRITICALERRORS, SEM_FAILCRITICALERRORS);
}

TEST_F(ComponentRegistrationTest, OleThatCannotStartGivesTwo) {
  tavisk::com::setStartupFaults("OleInitialize");
  EXPECT_EQ(RegisterComponentFile(suitePath(ENTRIES_MODULE), 1), ComponentOleFailed);
}

TEST_F(ComponentRegistrationTest, TheSourceFilterRegisteredFromItsFileCanBeCreated) {
  ASSERT_EQ(CoInitialize(nullptr), S_OK);
  IBaseFilter *Filter = nullptr;
  ASSERT_NE(CoCreateInstance(CLSID_NetSourceFilter, nullptr, CLSCTX_INPROC_SERVER, IID_IBaseFilter,
                             reinterpret_cast<void **>(&Filter)),
            S_OK);
  ASSERT_EQ(RegisterComponentFile(suitePath(NETSRCFILT_MODULE), 1), ComponentRegistered);
  ASSERT_EQ(CoCreateInstance(CLSID_NetSourceFilter, nullptr, CLSCTX_INPROC_SERVER, IID_IBaseFilter,
                             reinterpret_cast<void **>(&Filter)),
            S_OK);
  Filter->Release();
  CoFreeUnusedLibraries();
  CoUninitialize();
}

} // namespace
} // namespace roamview
