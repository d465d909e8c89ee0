// The program's windows in the test's own process: a machine of its own,
// the suite's resource library as the class library's resources, the
// progress bar's class and COM; and the clicks the tests make.
#pragma once

#include "setup/common/area_keys.h"
#include "setup/common/reg_values.h"

#include "lookup/qualtab/qualtab.h"
#include "platform/com/com.h"
#include "platform/mfc/mfc.h"
#include "tools/testing/temp_machine_root.h"

#include <string>

namespace areasetup::test {

class AreaSetupUi : public tavisk::testing::TempMachineRoot {
protected:
  void SetUp() override {
    TempMachineRoot::SetUp();
    if (HasFatalFailure())
      return;
    const std::string ResourcePath =
        areatables::readRegString(areatables::SuiteKey, "RESOURCEPATH", MAX_PATH).value_or("");
    Resources = LoadLibrary(ResourcePath.c_str());
    ASSERT_NE(Resources, nullptr) << ResourcePath;
    AfxSetResourceHandle(Resources);
    INITCOMMONCONTROLSEX Controls{sizeof Controls, ICC_PROGRESS_CLASS};
    InitCommonControlsEx(&Controls);
    ASSERT_TRUE(SUCCEEDED(CoInitialize(nullptr)));
  }
  void TearDown() override {
    CoUninitialize();
    AfxSetResourceHandle(nullptr);
    if (Resources)
      FreeLibrary(Resources);
    TempMachineRoot::TearDown();
  }

  static HWND page(HWND Sheet) { return reinterpret_cast<HWND>(SendMessage(Sheet, PSM_GETCURRENTPAGEHWND, 0, 0)); }
  static void click(HWND Dialog, int Id) {
    SendMessage(Dialog, WM_COMMAND, MAKEWPARAM(Id, BN_CLICKED), reinterpret_cast<LPARAM>(GetDlgItem(Dialog, Id)));
  }
  // Takes the capture component's class off this machine, so a scan's start fails.
  static void removeCaptureComponent() {
    GUID Class{};
    ASSERT_EQ(QualtabGetQvxcomGUID(&Class), 0);
    char Braced[40];
    StringFromGUID2(Class, Braced, sizeof Braced);
    RegDeleteKey(HKEY_CLASSES_ROOT, (std::string("CLSID\\") + Braced + "\\InprocServer32").c_str());
  }

  HMODULE Resources = nullptr;
};

} // namespace areasetup::test
