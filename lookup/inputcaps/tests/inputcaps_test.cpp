// inputcaps reads the driver setting once, when it is loaded: each case
// sets the registry first, then loads the library into its own process.
#include "lookup/inputcaps/inputcaps.h"

#include "tools/testing/library.h"
#include "tools/testing/temp_machine_root.h"

#include <optional>

namespace {

struct Case {
  const char *Name;
  std::optional<DWORD> IoSupport; // nullopt: no driver key at all
  int Rear, Front, Digital;
};

const Case Cases[] = {
    {"NoKey", std::nullopt, 1, 0, 0},
    {"FrontAndRear", 6, 1, 1, 0},
    {"DigitalOnly", 8, 0, 0, 1},
    {"TunerOnly", 1, 0, 0, 0},
    {"Everything", 0xF, 1, 1, 1},
};

class Inputcaps : public tavisk::testing::TempMachineRoot,
                  public ::testing::WithParamInterface<Case> {};

TEST_P(Inputcaps, FlagsFollowTheDriverSetting) {
  const Case &C = GetParam();
  const char *Driver = "Software\\Corvane Corporation\\Hollin\\VxD";
  // Set-up installs the stand-in card's setting; start from no key at all.
  HKEY Parent;
  ASSERT_EQ(RegOpenKeyEx(HKEY_LOCAL_MACHINE, "Software\\Corvane Corporation\\Hollin", 0,
                         KEY_ALL_ACCESS, &Parent),
            ERROR_SUCCESS);
  RegDeleteValue(Parent, nullptr);
  ASSERT_EQ(RegDeleteKey(Parent, "VxD"), ERROR_SUCCESS);
  RegCloseKey(Parent);
  if (C.IoSupport) {
    std::string Error;
    ASSERT_TRUE(tavisk::setup::setRegDword(HKEY_LOCAL_MACHINE, Driver, "IO Support", *C.IoSupport,
                                           &Error))
        << Error;
  }

  tavisk::testing::Library Lib("inputcaps.dll");
  ASSERT_TRUE(Lib.loaded()) << Lib.loadError();
  EXPECT_EQ(TAVISK_EXPORT_OF(Lib, bHasAnalogRear)(), C.Rear);
  EXPECT_EQ(TAVISK_EXPORT_OF(Lib, bHasAnalogFront)(), C.Front);
  EXPECT_EQ(TAVISK_EXPORT_OF(Lib, bHasDigital)(), C.Digital);

  // Read once: a later change is not seen by this process.
  std::string Error;
  ASSERT_TRUE(tavisk::setup::setRegDword(HKEY_LOCAL_MACHINE, Driver, "IO Support", 0, &Error));
  EXPECT_EQ(TAVISK_EXPORT_OF(Lib, bHasDigital)(), C.Digital);
}

INSTANTIATE_TEST_SUITE_P(IoSupport, Inputcaps, ::testing::ValuesIn(Cases),
                         [](const ::testing::TestParamInfo<Case> &I) { return I.param.Name; });

} // namespace
