// Shared by the tab control, property sheet and wizard tests: the pages'
// resource library, an owner window, and a log of what pages heard.
#pragma once

#include "platform/comctl/comctl.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace comctl_test {

constexpr int IDD_GENERAL = 101, IDD_DETAILS = 102, IDD_EXTRA = 103, IDD_WIZ_MODE = 201,
              IDD_WIZ_TIME = 202, IDD_WIZ_CONFIRM = 203, IDS_EXTRA_TITLE = 7;
constexpr int IDC_NAME = 1001, IDC_LOUD = 1002, IDC_COUNT = 1003, IDC_NEW = 1004, IDC_CHANGE = 1005,
              IDC_START = 1007, IDC_LENGTH = 1008, IDC_SUMMARY = 1009;

// "General:setactive", "Details:apply(1)"...: the page's title (its
// lParam's text) and the notification.
std::vector<std::string> &events();
std::string codeName(UINT Code);

// A page that logs every notification and answers as the test tells it.
struct PageScript {
  std::string Name;
  LRESULT OnSetActive = 0;
  LRESULT OnKillActive = 0;
  LRESULT OnApply = PSNRET_NOERROR;
  LRESULT OnWizNext = 0;
  LRESULT OnWizBack = 0;
  LRESULT OnWizFinish = 0;
  LRESULT OnQueryCancel = 0;
  LRESULT OnQuerySiblings = 0;
  DWORD WizardButtons = 0; // set on PSN_SETACTIVE when not 0
};

INT_PTR CALLBACK loggingPageProc(HWND Page, UINT Message, WPARAM W, LPARAM L);

// A PROPSHEETPAGE from template Id of the test library, run by Script.
PROPSHEETPAGE pageFor(HMODULE Module, int Id, PageScript &Script);

class PropertyFixture : public ::testing::Test {
protected:
  HMODULE Module = nullptr;
  HWND Owner = nullptr;
  void SetUp() override;
  void TearDown() override;
};

} // namespace comctl_test
