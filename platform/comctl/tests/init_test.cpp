/*
 * Checks that InitCommonControlsEx refuses a null pointer or a wrong dwSize, the latter with
 * ERROR_INVALID_PARAMETER, and accepts the exact size.
 */
#include "platform/comctl/comctl.h"

#include <gtest/gtest.h>

TEST(CommonControls, InitRefusesAStructureOfAnotherSize) {
  INITCOMMONCONTROLSEX Init{sizeof(INITCOMMONCONTROLSEX) + 4, ICC_WIN95_CLASSES};
  EXPECT_FALSE(InitCommonControlsEx(&Init));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
  EXPECT_FALSE(InitCommonControlsEx(nullptr));
  Init.dwSize = sizeof(INITCOMMONCONTROLSEX);
  EXPECT_TRUE(InitCommonControlsEx(&Init));
  InitCommonControls();
}
