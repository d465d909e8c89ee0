// The fake HID backend: what a driver sees of devices described in the
// machine root, read and written through the seam.
#include "platform/hid/hid.h"
#include "platform/hid/testing.h"
#include "platform/kernel/errors.h"
#include "platform/kernel/testing/temp_root.h"
#include "platform/shell/system_events.h"
#include "platform/user/user.h"

#include <gtest/gtest.h>
#include <thread>

namespace {

using namespace tavisk::hid;
namespace fake = tavisk::hid::testing;

// Both lengths of 6 count the report ID byte and five data bytes, which is why the reports in
// these tests are six bytes long. Path stays empty: plugDevice derives it from the device's name.
DeviceInfo receiver(uint16_t Product) {
  DeviceInfo Info;
  Info.VendorId = 0x1234;
  Info.ProductId = Product;
  Info.Version = 0x0100;
  Info.UsagePage = 0xFF;
  Info.Usage = 0;
  Info.InputReportLength = 6;
  Info.OutputReportLength = 6;
  Info.ReportId = 1;
  return Info;
}

// The root is a member, so it is set up before each test body and torn down after it.
class HidFake : public ::testing::Test {
protected:
  tavisk::kernel::test::TempRoot Root{"hid-fake"};
};

// No fake device is plugged first, so this pins the empty answer: an empty list and a null handle.
TEST_F(HidFake, RootWithoutFakeFolderHasNoDevices) {
  EXPECT_TRUE(enumerateDevices().empty());
  EXPECT_EQ(openDevice("fake:a"), nullptr);
}

// "b" is plugged before "a", so a list in order of plugging would fail here.
TEST_F(HidFake, EnumerationGivesEveryIdentityInNameOrder) {
  fake::plugDevice("b", receiver(0x00D4), false);
  fake::plugDevice("a", receiver(0x0020), false);
  const auto Devices = enumerateDevices();
  // Asserted, not expected: the lines below index two elements.
  ASSERT_EQ(Devices.size(), 2u);
  EXPECT_EQ(Devices[0].Path, "fake:a");
  EXPECT_EQ(Devices[0].ProductId, 0x0020);
  const DeviceInfo &D = Devices[1];
  EXPECT_EQ(D.Path, "fake:b");
  EXPECT_EQ(D.VendorId, 0x1234);
  EXPECT_EQ(D.ProductId, 0x00D4);
  EXPECT_EQ(D.Version, 0x0100);
  EXPECT_EQ(D.UsagePage, 0xFF);
  EXPECT_EQ(D.Usage, 0);
  EXPECT_EQ(D.InputReportLength, 6);
  EXPECT_EQ(D.OutputReportLength, 6);
  EXPECT_EQ(D.ReportId, 1);
}

// The two reports differ only in their third byte, 0x1A then 0x9A, so Buf[2] tells which of them a
// read delivered.
TEST_F(HidFake, ReadsTheScriptInOrderAndWritesToTheLog) {
  fake::plugDevice("r", receiver(0x0020), false);
  fake::feedInput("r", {0x01, 0x00, 0x1A, 0x1A, 0xB2, 0x00});
  fake::feedInput("r", {0x01, 0x00, 0x9A, 0x1A, 0xB2, 0x00});
  auto Dev = openDevice("fake:r");
  ASSERT_NE(Dev, nullptr);
  uint8_t Buf[8] = {};
  ASSERT_EQ(Dev->read(Buf, 6), 6);
  EXPECT_EQ(Buf[2], 0x1A);
  ASSERT_EQ(Dev->read(Buf, 6), 6);
  EXPECT_EQ(Buf[2], 0x9A);
  const uint8_t Out[6] = {1, 7, 1, 0xAC, 0x1A, 0x33};
  EXPECT_EQ(Dev->write(Out, 6), 6);
  EXPECT_EQ(fake::writtenReports("r"),
            (std::vector<std::vector<uint8_t>>{{1, 7, 1, 0xAC, 0x1A, 0x33}}));
}

// A read waiting for a report ends when another thread cancels it, when the
// device goes away, or when a report arrives.
TEST_F(HidFake, BlockedReadEndsOnCancelUnplugOrReport) {
  fake::plugDevice("r", receiver(0x0020), false);
  auto Dev = openDevice("fake:r");
  ASSERT_NE(Dev, nullptr);
  uint8_t Buf[6];
  long Result = 0;
  DWORD Error = 0;
  // The thread fetches the last error itself, since that value belongs to the thread that failed.
  // Result and Error are plain variables: look at them only after the join.
  auto readInThread = [&] {
    std::thread Reader([&] {
      Result = Dev->read(Buf, 6);
      Error = GetLastError();
    });
    return Reader;
  };

  std::thread Reader = readInThread();
  // The cancel may run before the thread has reached its read. The test passes in both orders only
  // if a cancel is remembered until resetCancel.
  Dev->cancelRead();
  Reader.join();
  EXPECT_EQ(Result, -1);
  EXPECT_EQ(Error, static_cast<DWORD>(ERROR_OPERATION_ABORTED));

  // Without this the next read would still find the earlier cancel.
  Dev->resetCancel();
  Reader = readInThread();
  fake::feedInput("r", {1, 0, 5, 0x1A, 0xB2, 0});
  Reader.join();
  EXPECT_EQ(Result, 6);
  EXPECT_EQ(Buf[2], 5);

  // The one report fed was consumed above, so nothing is left in the script and the unplug alone
  // decides how this read ends.
  Reader = readInThread();
  fake::unplugDevice("r", false);
  Reader.join();
  EXPECT_EQ(Result, -1);
  EXPECT_EQ(Error, static_cast<DWORD>(ERROR_DEVICE_NOT_CONNECTED));
  EXPECT_EQ(Dev->write(Buf, 6), -1);
  EXPECT_TRUE(enumerateDevices().empty());

  // Unplugging does not close a handle. It counts as open until its owner lets it go.
  EXPECT_EQ(fake::openHandleCount(), 1);
  Dev.reset();
  EXPECT_EQ(fake::openHandleCount(), 0);
}

TEST_F(HidFake, PlugAndUnplugReachTopLevelWindowsAsDeviceChange) {
  WNDCLASSA Class = {};
  Class.lpfnWndProc = DefWindowProcA;
  Class.lpszClassName = "HidFakeTestWindow";
  RegisterClassA(&Class);
  // The window has no parent, which makes it top-level, and it must exist before the plug, as the
  // notices go to the windows present at that moment.
  HWND Window = CreateWindowExA(0, "HidFakeTestWindow", "", WS_OVERLAPPED, 0, 0, 10, 10, nullptr,
                                nullptr, nullptr, nullptr);
  ASSERT_NE(Window, nullptr);
  fake::plugDevice("r", receiver(0x0020));
  fake::unplugDevice("r");
  std::vector<WPARAM> Events;
  MSG Msg;
  // The filter leaves other messages of the window out of the list. Posted messages keep their
  // order, so arrival must come before removal.
  while (PeekMessageA(&Msg, Window, WM_DEVICECHANGE, WM_DEVICECHANGE, PM_REMOVE))
    Events.push_back(Msg.wParam);
  EXPECT_EQ(Events, (std::vector<WPARAM>{DBT_DEVICEARRIVAL, DBT_DEVICEREMOVECOMPLETE}));
  DestroyWindow(Window);
}

} // namespace
