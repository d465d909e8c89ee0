// The library's start: it loads only while "RESOURCEPATH" names the
// resource library; an entry that cannot show its dialog says why at once.
#include "platform/com/com.h"
#include "setup/tunerprefs/tunerprefs.h"
#include "tools/testing/library.h"
#include "tools/testing/temp_machine_root.h"

namespace {
class TunerPrefsModule : public tavisk::testing::TempMachineRoot {};
} // namespace

TEST_F(TunerPrefsModule, LoadsWithTheResourcePathAndRefusesWithoutIt) {
  {
    tavisk::testing::Library Prefs("tunerprefs.dll");
    ASSERT_TRUE(Prefs.loaded()) << Prefs.loadError();
    // Without a channel table, or without a tuner, nothing is shown.
    EXPECT_EQ(TAVISK_EXPORT_OF(Prefs, TunerPrefs)(nullptr, nullptr, nullptr, nullptr), E_FAIL);
    EXPECT_EQ(TAVISK_EXPORT_OF(Prefs, VideoConfig)(nullptr, nullptr, nullptr, nullptr), E_POINTER);
  }
  HKEY Suite;
  ASSERT_EQ(RegOpenKeyEx(HKEY_LOCAL_MACHINE, tavisk::setup::SuiteKey, 0, KEY_ALL_ACCESS, &Suite), ERROR_SUCCESS);
  ASSERT_EQ(RegDeleteValue(Suite, "RESOURCEPATH"), ERROR_SUCCESS);
  RegCloseKey(Suite);
  tavisk::testing::Library Refused("tunerprefs.dll");
  EXPECT_FALSE(Refused.loaded());
  EXPECT_EQ(Refused.loadError(), DWORD(ERROR_DLL_INIT_FAILED));
  EXPECT_EQ(GetModuleHandle("tunerprefs.dll"), nullptr);
}
