// The start-up's probe of the filter classes, in machines where none of
// them is registered.
#include "roamview/graph/component_probe.h"

#include "filters/madecfilt/madecfilt.h"
#include "mvdecfilt/mvdecfilt.h"
#include "netsrcfilt/netsrcfilt.h"

#include "platform/com/com.h"
#include "platform/dshow/dshow.h"
#include "platform/kernel/testing/temp_root.h"

#include <gtest/gtest.h>

namespace roamview {
namespace {

// Turns a host path into one the suite can open, the host's root being drive Z: here, so
// "/out/bin" becomes "Z:\out\bin".
std::string suiteFolder(std::string Host) {
  for (char &C : Host)
    if (C == '/')
      C = '\\';
  return "Z:" + Host;
}

bool creatable(REFCLSID Class) {
  IBaseFilter *Filter = nullptr;
  if (CoCreateInstance(Class, nullptr, CLSCTX_INPROC_SERVER, IID_IBaseFilter,
                       reinterpret_cast<void **>(&Filter)) != S_OK)
    return false;
  Filter->Release();
  return true;
}

bool sourceFilterCreatable() { return creatable(CLSID_NetSourceFilter); }

class ComponentProbeTest : public ::testing::Test {
protected:
  void SetUp() override { ASSERT_EQ(CoInitialize(nullptr), S_OK); }
  void TearDown() override {
    // Unloads the filter files the test had created objects from, while COM is still up to do it.
    CoFreeUnusedLibraries();
    CoUninitialize();
  }
  tavisk::kernel::test::TempRoot Root{"roamview-probe"};
};

TEST_F(ComponentProbeTest, MissingClassIsRegisteredFromTheProgramFolder) {
  // These must fail first, or the checks after the probe would prove nothing about registration.
  ASSERT_FALSE(sourceFilterCreatable());
  ASSERT_FALSE(creatable(CLSID_MpegVideoDecoder));
  ASSERT_FALSE(creatable(CLSID_MadecFilter));
  // The added backslash also covers a program folder given with one at its end.
  EXPECT_EQ(ProbeComponents(suiteFolder(BIN_FOLDER) + "\\"), 1);
  EXPECT_TRUE(sourceFilterCreatable());
  // The decoders from the player's own copies of their files.
  EXPECT_TRUE(creatable(CLSID_MpegVideoDecoder));
  EXPECT_TRUE(creatable(CLSID_MadecFilter));
}

TEST_F(ComponentProbeTest, ARefusedRegistrationFailsTheProbe) {
  // Only an entry point that was called and reported failure gives 0, so the files here must load
  // and export it.
  EXPECT_EQ(ProbeComponents(suiteFolder(FAILING_FOLDER)), 0);
  EXPECT_FALSE(sourceFilterCreatable());
}

TEST_F(ComponentProbeTest, AnEmptyFolderDoesNotFailTheProbe) {
  // Nothing can be loaded from the new, empty folder. Each missing class ends as
  // ComponentNotLoaded, which leaves the result at 1.
  ASSERT_TRUE(CreateDirectory("C:\\Player", nullptr));
  EXPECT_EQ(ProbeComponents("C:\\Player"), 1);
}

} // namespace
} // namespace roamview
